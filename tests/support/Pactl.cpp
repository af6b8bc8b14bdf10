/*
 * Runs pactl to its end; a failed start, a time-out and a nonzero exit code all take the same
 * failure path, which returns an empty text.
 */
#include "support/Pactl.h"

#include <QProcess>
#include <gtest/gtest.h>

QString Pactl(const QStringList& arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) {
        ADD_FAILURE() << "pactl " << arguments.join(' ').toStdString()
                      << " failed: " << pactl.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}
