// The command server as the player window runs it: built on the pairing port, its events turned
// into lines of LBMain through a queue, and the request count in the window's caption.
#include "data/Tfmodule.h"
#include "platform/LogListBox.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"
#include "remote/ServerLogTexts.h"
#include "shared/Failure.h"
#include "wire/MessageServer.h"

#include <QSpinBox>

void Tfplayer::KonekPortOrPipe()
{
    LoggedStep(QStringLiteral("Pipe KOnektor "), [&] {
        const int port = Sys_Port->value();
        // The room stays reachable on the port it already listens on, with its connections.
        if (FIMCServer && FIMCServer->Listening() && FIMCServer->Port() == port)
            return;
        StopCommandServer();
        FIMCServer = std::make_unique<MessageServer>();
        FIMCServer->OnServerError = [this](const QString& client, int code, const QString& text) {
            QueueServerLog(ClientErrorText(client, code, text));
        };
        FIMCServer->OnClientConnect = [this](const QString& client) {
            QueueServerLog(ClientConnectedText(client));
        };
        FIMCServer->OnExecuteRequest = [this](const QString&, const Message& request,
                                              Message& response) {
            OnExecuteRequest(request, response);
        };
        FIMCServer->OnClientDisconnect = [this](const QString& client) {
            QueueServerLog(ClientDisconnectedText(client));
        };
        FIMCServer->KeyText = module.CommandKey;
        FIMCServer->ReadTimeoutMs = ServerReadTimeoutMs;
        FIMCServer->MaxConnections = module.MaxConnections;
        FIMCServer->DefaultPort = quint16(port);
        if (port <= 0 || port > 65535)
            throw Failure(QStringLiteral("Invalid port %1").arg(port));
        FIMCServer->Start();
    });
}

void Tfplayer::StopCommandServer()
{
    if (!FIMCServer)
        return;
    // Requests waiting for this thread give up while it waits for them to end.
    const bool closing = WindowThreadClosing();
    SetWindowThreadClosing(true);
    FIMCServer->Stop();
    SetWindowThreadClosing(closing);
    FIMCServer.reset();
}

void Tfplayer::QueueServerLog(const QString& text)
{
    {
        std::lock_guard guard(messageQueueLock_);
        FMessageQueue.push_back(text);
    }
    postToWindowThread(this, [this] { WMServerLog(); });
}

void Tfplayer::WMServerLog()
{
    std::deque<QString> texts;
    {
        std::lock_guard guard(messageQueueLock_);
        texts.swap(FMessageQueue);
    }
    for (const QString& text : texts)
        LBMain->AppendLine(text);
}

void Tfplayer::WMRequestCount()
{
    setWindowTitle(QStringLiteral("%1 requests processed").arg(FRequestCount.load()));
}
