#include "shared/LogLine.h"

QString FormatLogLine(const QTime& time, const QString& message)
{
    return QLatin1Char('*') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" =>") +
           message;
}

QString SizeText(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    if (bytes < kMiB)
        return QStringLiteral("%1 KiB").arg((bytes + 1023) / 1024);
    if (bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 MiB").arg(double(bytes) / kMiB, 0, 'f', 1);
}
