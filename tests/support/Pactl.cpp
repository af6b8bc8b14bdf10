/*
 * Runs the pactl command and picks numbers out of what it prints. SinkPercent goes through Pactl,
 * so a failed command is reported there and arrives here as an empty text.
 */
#include "support/Pactl.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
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

int SinkPercent(const QString& sink)
{
    const QString text = Pactl({QStringLiteral("get-sink-volume"), sink});
    // Stays -1 when no percentage matches; channels at 40% and 55% give 55.
    int loudest = -1;
    auto matches = QRegularExpression(QStringLiteral("(\\d+)%")).globalMatch(text);
    while (matches.hasNext())
        loudest = std::max(loudest, matches.next().captured(1).toInt());
    return loudest;
}
