#include "roomweb/ActionLog.h"

#include "shared/Failure.h"
#include "shared/PeerText.h"

#include <QDateTime>
#include <cstdio>

ActionLog::ActionLog(const QString& path)
{
    if (path.isEmpty()) {
        if (!file_.open(stderr, QIODevice::WriteOnly | QIODevice::Append))
            throw Failure(QStringLiteral("Cannot write the action log to the error stream"));
        return;
    }
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw Failure(
            QStringLiteral("Cannot open the action log %1: %2").arg(path, file_.errorString()));
}

void ActionLog::Write(const QString& account, int roomId, const QString& roomName,
                      const QString& action, const QString& outcome)
{
    Append(QStringLiteral("%1 room %2 \"%3\": %4: %5")
               .arg(PeerText(account))
               .arg(roomId)
               .arg(PeerText(roomName), action, outcome));
}

void ActionLog::Note(const QString& text)
{
    Append(text);
}

void ActionLog::Append(const QString& line)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    file_.write((stamp + u' ' + OneLine(line) + u'\n').toUtf8());
    file_.flush();
}
