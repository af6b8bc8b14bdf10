#pragma once

#include <QString>

// The lines the command server's events leave in the window's server log.
QString ClientConnectedText(const QString& clientId);    // "Client %s connected"
QString ClientDisconnectedText(const QString& clientId); // "Client %s disconnected"
QString ClientErrorText(const QString& clientId, int code,
                        const QString& description); // "Client %s error: %d - %s"
