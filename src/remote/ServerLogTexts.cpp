/*
 * Builds the server log lines by filling the caller's values into fixed texts.
 */
#include "remote/ServerLogTexts.h"

QString ClientConnectedText(const QString& clientId)
{
    return QStringLiteral("Client %1 connected").arg(clientId);
}

QString ClientDisconnectedText(const QString& clientId)
{
    return QStringLiteral("Client %1 disconnected").arg(clientId);
}

QString ClientErrorText(const QString& clientId, int code, const QString& description)
{
    // Filled in one call, so a "%1" inside the description stays as it is.
    return QStringLiteral("Client %1 error: %2 - %3")
        .arg(clientId, QString::number(code), description);
}
