#pragma once

#include "remote/RoomControls.h"
#include "remote/StatusSnapshot.h"
#include "shared/BatchQueue.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class AudioProcessor;
class LineLog;
class MessageServer;
class QObject;
struct Message;

// Who may connect to the command server and how many connections it serves (setting.ini
// [CommandServer]).
struct CommandServerAccess {
    int maxConnections = 256;
    int maxConnectionsPerPeer = 32;
    QString allowFrom; // addresses and networks, comma-separated; empty: anyone
};

// The room as its controllers reach it: the command server, its log queue and the count of
// requests, the frame every request goes through and the two code tables, and the status that
// the commands which only read answer from. A request runs on its connection's thread; whatever
// it does to the room runs on the window thread (the thread of `window`), through the room's
// controls, either waited for or queued as a deferred step. Every such hand-over is made here,
// in the code table's case that needs it.
class RoomRemote {
public:
    RoomRemote(RoomControls& room, AudioProcessor& audio, LineLog& log, QObject& window);
    ~RoomRemote(); // stops the command server
    RoomRemote(const RoomRemote&) = delete;
    RoomRemote& operator=(const RoomRemote&) = delete;

    // The command server, from the window thread. Listen serves the port with the key, to the
    // peers and within the bounds of `access`; the server already listening there stays, with its
    // connections. Raises when the port is out of range or cannot be taken. Connections refused
    // for their address, and AllowFrom entries that let no one in, go to the activity log.
    void Listen(int port, const QString& key, const CommandServerAccess& access);
    void StopCommandServer(); // requests waiting for the window thread give up meanwhile
    void DropServerLog();     // the server lines not shown yet
    const MessageServer* CommandServer() const { return FIMCServer.get(); }
    int ServerReadTimeoutMs = 60000; // for servers started from now on

    // One controller request, on its connection's thread: fills the response and never raises.
    void OnExecuteRequest(const Message& request, Message& response);
    void QueueServerLog(const QString& text); // safe from any thread
    int RequestCount() const { return FRequestCount.load(); }
    // Queues a deferred step of a request; `ended` runs once the step ran and the window thread
    // published what it left (or once the closing window dropped it). While any step is queued,
    // the commands that only read wait for the window thread as the others do, so they never
    // answer from before such a step.
    void PostRequestStep(std::function<void()> step, std::function<void()> ended = {});

    // The status the reading commands answer from, pushed by the window thread at the end of
    // each of its steps, so that they need not wait for it.
    void PublishStatus(const PlaybackStatus& status) { status_.Publish(status); }

private:
    // What one request carries through its steps: with its split, shown by the request's first
    // hand-over, or with its end when it has none.
    struct CommandRequest {
        QString argument;
        QString answer;
        QString logText;
        QStringList split;
        bool splitShown = false;
    };

    // The hand-overs of a request, each with the split when it was not shown yet. Waited runs
    // `work` on the window thread and waits for it; Queued queues `step` (see PostRequestStep).
    void Waited(CommandRequest& r, const std::function<void()>& work);
    void Queued(CommandRequest& r, std::function<void()> step, std::function<void()> ended = {});
    // The status as the window thread left it: the published one, or behind queued steps the one
    // read there once they have run (a waited hand-over).
    PlaybackStatus CurrentStatus(CommandRequest& r);

    bool RunCommand(const QString& code, CommandRequest& r); // true: the request ends at once
    bool RunSearchSoundCommand(int code, CommandRequest& r); // false: not one of these codes
    void ActivateRoom(CommandRequest& r); // waits on the request's thread for the record
    // On the window thread, once the record is applied: the search and the audio processor's
    // start, and the answer.
    QString ApplyActivation(const RoomActivation& activation);
    void PutRoomOnStandby(CommandRequest& r);
    void PlayOrResume(CommandRequest& r);
    void StopFromController(CommandRequest& r);
    void NextIfPromo(CommandRequest& r);

    // The window thread's side of the server log and of the requests' ends.
    void WMServerLog();
    void WMRequestCount();
    // A request's end on the window thread: its split shown when no step of its own showed it
    // (`shownParts` not empty), its history line and, when asked, the caption's count. Requests
    // that end before the window thread gets to them share one hand-over.
    void QueueRequestEnd(const QString& historyLine, bool refreshCount,
                         const QStringList& shownParts);
    void WMRequestEnd();

    RoomControls& room_;
    AudioProcessor& audio_;
    LineLog& log_;
    QObject& window_;

    std::unique_ptr<MessageServer> FIMCServer;
    BatchQueue<QString> FMessageQueue;
    std::atomic<int> FRequestCount{0};
    BatchQueue<RequestEnd> pendingRequestEnds_;
    std::atomic<bool> countRefreshWanted_{false};
    StatusSnapshot status_;
    std::atomic<int> queuedRequestSteps_{0};
    // The standbys run ("GI#"), on the window thread: a record read before one is not applied.
    int standbys_ = 0;
};
