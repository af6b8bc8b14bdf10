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
    // A queue that was not empty has its hand-over posted already; it takes this text too.
    if (FMessageQueue.Push(text))
        PostToWindowThread(this, [this] { WMServerLog(); });
}

void Tfplayer::WMServerLog()
{
    for (const QString& text : FMessageQueue.TakeAll())
        LBMain->AppendLine(text);
}

void Tfplayer::WMRequestCount()
{
    setWindowTitle(QStringLiteral("%1 requests processed").arg(FRequestCount.load()));
}

void Tfplayer::QueueRequestEnd(const QString& historyLine, bool refreshCount,
                               const QStringList& shownParts)
{
    if (refreshCount)
        countRefreshWanted_ = true;
    if (pendingRequestEnds_.Push({shownParts, historyLine}))
        PostToWindowThread(this, [this] { WMRequestEnd(); });
}

void Tfplayer::WMRequestEnd()
{
    const std::deque<RequestEnd> ends = pendingRequestEnds_.TakeAll();
    if (countRefreshWanted_.exchange(false))
        WMRequestCount();
    // The server lines queued so far (the requests' own command texts among them) come before
    // the parts that replace them.
    WMServerLog();
    for (const RequestEnd& end : ends) {
        if (!end.shownParts.isEmpty())
            LBMain->ReplaceLines(end.shownParts);
        LbHistory->PrependLine(end.historyLine);
    }
    // A shown split's code and argument would go to LB0 and LB1 here, to be emptied at once.
    LB0->clear();
    LB1->clear();
}
