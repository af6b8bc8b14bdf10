// The controllers' side of the room: the command server, the frame every request goes through,
// room activation and standby, the playback codes and the search, sound and page codes. A request
// runs on its connection's thread; what it does to the room runs on the window thread, either
// waited for (Waited) or queued (Queued), and each case of the code tables makes its own
// hand-overs, the request's split shown in the first of them. The commands that only read answer
// from the status the window thread published at the end of its last step (CurrentStatus), and
// wait for it only behind queued steps. The fixed waits that give a queued step time to run are
// waits of the connection thread, which end as soon as the step has run.
#include "remote/RoomRemote.h"

#include "platform/UnhandledFailure.h"
#include "platform/WindowThread.h"
#include "remote/AudioProcessor.h"
#include "remote/CommandArguments.h"
#include "remote/ServerLogTexts.h"
#include "shared/Failure.h"
#include "shared/LineLog.h"
#include "shared/LogLine.h"
#include "shared/ParseDelimited.h"
#include "shared/PeerText.h"
#include "wire/Message.h"
#include "wire/MessageServer.h"

#include <QObject>
#include <QThread>
#include <QTime>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Whole seconds: the fraction cut off toward zero.
QString WholeSeconds(double seconds)
{
    return QString::number(qint64(std::trunc(seconds)));
}

// "7#" position "#" length, in whole seconds.
QString PositionAnswer(const PlaybackPosition& at)
{
    return QStringLiteral("7#") + WholeSeconds(at.position) + QLatin1Char('#') +
           WholeSeconds(at.duration);
}

// The parts of a command as the diagnostic lists show them, each as a peer's text.
QStringList ShownParts(const QStringList& parts)
{
    QStringList shown;
    shown.reserve(parts.size());
    for (const QString& part : parts)
        shown.append(PeerText(part));
    return shown;
}

// The connection thread's wait for a step that the window thread finishes later (the window
// thread never waits for it): until the step is done or dropped, at most kLaterStepMs.
class LaterStep {
public:
    // Longer than a queue listing can take against a server that does not answer.
    static constexpr int kLaterStepMs = 20000;

    // What the window thread runs when the step is done; dropped unrun, it ends the wait too.
    std::function<void()> Done() const
    {
        const std::shared_ptr<void> ends(nullptr, [state = state_](void*) { state->Finish(); });
        return [state = state_, ends] { state->Finish(); };
    }
    void Wait() const { WaitAtMost(kLaterStepMs); }
    void WaitAtMost(int milliseconds) const
    {
        std::unique_lock guard(state_->lock);
        state_->finished.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                  [this] { return state_->done; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        void Finish()
        {
            {
                std::lock_guard guard(lock);
                done = true;
            }
            finished.notify_all();
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Room activation as its request waits for it on its own thread: the room record is read off
// the window thread and the activation applied on the window thread when it arrives. Exactly
// one of two things happens: the activation is applied and answered, or the request gives up
// and the activation is never applied (a record that arrives after that is dropped).
class PendingActivation {
public:
    // Longer than the record's read can take against a server that does not answer (connecting,
    // then the call), with room for a read queued behind another request's.
    static constexpr int kWaitMs = 20000;

    // Window thread, when the record arrives: false when the request gave up waiting.
    bool Begin()
    {
        std::lock_guard guard(lock_);
        if (stage_ != Stage::Reading)
            return false;
        stage_ = Stage::Applying;
        return true;
    }
    // The answer, or the reason there is none.
    void Finish(const QString& answer, const QString& failure)
    {
        {
            std::lock_guard guard(lock_);
            if (stage_ == Stage::Done || stage_ == Stage::GivenUp)
                return;
            stage_ = Stage::Done;
            answer_ = answer;
            failure_ = failure;
        }
        finished_.notify_all();
    }
    // Connection thread: the answer; raises when there is none. A read that has not arrived
    // within the bound is given up; an activation being applied is waited for to its end.
    QString Wait()
    {
        std::unique_lock guard(lock_);
        const auto ended = [this] { return stage_ == Stage::Done; };
        if (!finished_.wait_for(guard, std::chrono::milliseconds(kWaitMs), ended)) {
            if (stage_ == Stage::Reading) {
                stage_ = Stage::GivenUp;
                throw Failure(QStringLiteral("Room activation given up: the room record was not "
                                             "read within %1 s")
                                  .arg(kWaitMs / 1000));
            }
            finished_.wait(guard, ended);
        }
        if (!failure_.isNull())
            throw Failure(failure_);
        return answer_;
    }

private:
    enum class Stage { Reading, Applying, Done, GivenUp };
    std::mutex lock_;
    std::condition_variable finished_;
    Stage stage_ = Stage::Reading;
    QString answer_;
    QString failure_;
};

} // namespace

RoomRemote::RoomRemote(RoomControls& room, AudioProcessor& audio, LineLog& log, QObject& window)
    : room_(room)
    , audio_(audio)
    , log_(log)
    , window_(window)
{
}

RoomRemote::~RoomRemote()
{
    StopCommandServer();
}

// The request frame.

void RoomRemote::OnExecuteRequest(const Message& request, Message& response)
{
    // What the peer sent reaches the logs cut and escaped (PeerText); the command runs as sent.
    const QString command = request.ID;
    QueueServerLog(PeerText(command));
    FRequestCount.fetch_add(1);
    log_.AppendLine(PeerLine(command));

    CommandRequest r;
    QString failure;
    bool answered = false;
    try {
        // Activation and standby run before the split is shown: it goes with the request's end.
        if (command == QLatin1String("GO#"))
            ActivateRoom(r);
        if (command == QLatin1String("GI#"))
            RunOnWindowThread(&window_, [&] { PutRoomOnStandby(r); });

        // The parts replace the server log in one step, so server lines never land between them.
        const QStringList parts = ParseDelimited(command, QStringLiteral("#"));
        r.split = ShownParts(parts);
        if (parts.size() < 2)
            throw Failure(QStringLiteral("List index out of bounds (1)"));
        r.argument = parts[1];
        const bool isRoomCommand =
            command == QLatin1String("GO#") || command == QLatin1String("GI#");
        const bool endsAtOnce = !isRoomCommand && RunCommand(parts[0], r);
        if (!endsAtOnce) {
            // An answer can echo the argument ("4#" + the song id as sent).
            log_.AppendLine(PeerLine(r.answer));
            response.ID = r.answer;
            if (!r.answer.isEmpty())
                response.Data.WriteText(QStringLiteral("String"), r.answer);
            answered = true;
        }
    } catch (const std::exception& error) {
        failure = FailureMessage(error);
        response.ID = r.answer;
    }

    // The history line and the caption's count need no answer from the window thread: they are
    // queued behind the request's own steps.
    QueueRequestEnd(FormatLogLine(QTime::currentTime(), r.logText), answered,
                    r.splitShown ? QStringList() : r.split);
    if (!failure.isNull())
        // A failure's message can carry the argument ("'...' is not a valid integer value").
        log_.AddLog(QStringLiteral("ExecuteFromRequest ") + PeerText(failure));
}

void RoomRemote::PostRequestStep(std::function<void()> step, std::function<void()> ended)
{
    ++queuedRequestSteps_;
    // The count goes down when the queued call is destroyed: after the step ran (and the status
    // was published) or failed, or when the closing window dropped it.
    std::shared_ptr<void> counted(nullptr, [this, ended = std::move(ended)](void*) {
        --queuedRequestSteps_;
        if (ended)
            ended();
    });
    PostToWindowThread(&window_,
                       [step = std::move(step), counted = std::move(counted)] { step(); });
}

void RoomRemote::Waited(CommandRequest& r, const std::function<void()>& work)
{
    RunOnWindowThread(&window_, [&] {
        if (!r.splitShown) {
            r.splitShown = true;
            room_.ShowRequest(r.split);
        }
        work();
    });
}

void RoomRemote::Queued(CommandRequest& r, std::function<void()> step, std::function<void()> ended)
{
    if (!r.splitShown) {
        r.splitShown = true;
        step = [this, split = r.split, step = std::move(step)] {
            room_.ShowRequest(split);
            step();
        };
    }
    PostRequestStep(std::move(step), std::move(ended));
}

PlaybackStatus RoomRemote::CurrentStatus(CommandRequest& r)
{
    if (queuedRequestSteps_.load() == 0)
        return status_.Read();
    // Behind queued steps: read once they have run, from the status they left.
    PlaybackStatus status;
    Waited(r, [&] {
        status_.Publish(room_.Status());
        status = status_.Read();
    });
    return status;
}

// Room activation and standby, on the window thread.

void RoomRemote::ActivateRoom(CommandRequest& r)
{
    // The window thread never waits for the database: it hands the read over and applies what
    // arrives; this request waits for that on its own thread, with a bound.
    const auto pending = std::make_shared<PendingActivation>();
    RunOnWindowThread(&window_, [&] {
        // The arrival dropped unrun (the window went) ends the wait too.
        std::shared_ptr<void> dropped(nullptr, [pending](void*) {
            pending->Finish({}, QStringLiteral("Room activation given up: the window is closing"));
        });
        const int standbysAtRead = standbys_;
        room_.ReadRoomRecordThen([this, pending, dropped = std::move(dropped),
                                  standbysAtRead](const RoomRecordArrival& arrival) {
            if (!pending->Begin())
                return;
            if (!arrival.activate) {
                pending->Finish({}, arrival.failure);
                return;
            }
            // A standby asked for while the record was read stays: the older "GO#" gives way.
            if (standbys_ != standbysAtRead) {
                pending->Finish({}, QStringLiteral("Room activation given up: the room was put on "
                                                   "standby while its record was read"));
                return;
            }
            try {
                pending->Finish(ApplyActivation(arrival.activate()), {});
            } catch (const std::exception& failure) {
                pending->Finish({}, FailureMessage(failure));
            }
        });
    });
    r.answer = pending->Wait();
    r.logText = QStringLiteral("Room di aktif kan");
}

QString RoomRemote::ApplyActivation(const RoomActivation& activation)
{
    const QString answer = QStringLiteral("1#") + QString::number(activation.volume) +
                           QLatin1Char(';') + QString::number(activation.microphone) +
                           (activation.promoShowed ? QStringLiteral(";0") : QStringLiteral(";1"));
    room_.Search();
    // The audio processor starts from the default microphone level and the first preset.
    const int level = room_.MicrophoneLevel();
    try {
        audio_.SendMicrophoneLevel(level, QString::number(level));
        audio_.SendEffectPreset(1, 1);
    } catch (const std::exception&) {
    }
    return answer;
}

void RoomRemote::PutRoomOnStandby(CommandRequest& r)
{
    ++standbys_;
    room_.Standby();
    r.logText = QStringLiteral("Room di Stanby kan");
    r.answer = QStringLiteral("99#");
}

// The first code table: the codes 0 to 40, and the playback codes.

bool RoomRemote::RunCommand(const QString& code, CommandRequest& r)
{
    static const QStringList known = [] {
        QStringList codes;
        for (int c = 0; c <= 40; ++c)
            codes.append(QString::number(c));
        return codes;
    }();
    if (!known.contains(code)) {
        r.logText = QStringLiteral("Command not Valid");
        return false;
    }
    switch (code.toInt()) {
    case 1:
        PlayOrResume(r);
        return false;
    case 2:
        StopFromController(r);
        return false;
    case 3:
        Waited(r, [&] { room_.Pause(); });
        r.answer = QStringLiteral("0#");
        r.logText = QStringLiteral("Pause From Controller");
        return false;
    case 4: {
        const int song = CurrentStatus(r).song;
        if (song == 0)
            return true;
        Queued(r, [this, song] { room_.PlaySong(song); });
        r.answer = QStringLiteral("4#") + QString::number(song);
        r.logText = QStringLiteral("Play From Controller");
        return false;
    }
    case 5:
    case 6: {
        const double step = code == QLatin1String("5") ? 10.0 : -10.0;
        Waited(r, [&] { r.answer = PositionAnswer(room_.SeekBy(step)); });
        r.logText = step > 0 ? QStringLiteral("Maju From Controller")
                             : QStringLiteral("Mundur From Controller");
        return false;
    }
    case 20:
        NextIfPromo(r);
        return false;
    case 22:
    case 23: {
        const bool mute = code == QLatin1String("23");
        Waited(r, [&] { room_.SetMuted(mute); });
        r.answer = QStringLiteral("99#");
        r.logText = mute ? QStringLiteral("unMute view From Controller")
                         : QStringLiteral("Mute view From Controller");
        return false;
    }
    case 33: {
        const PlaybackStatus status = CurrentStatus(r);
        r.answer = QStringLiteral("5#") + WholeSeconds(status.mediaLength) + QLatin1Char('#') +
                   QString::number(status.song);
        return false;
    }
    case 34: {
        bool endsAtOnce = false;
        Waited(r, [&] {
            if (room_.Position().position < 1.0) {
                endsAtOnce = true;
                return;
            }
            r.answer = PositionAnswer(room_.SeekTo(IntegerArgument(r.argument)));
        });
        return endsAtOnce;
    }
    case 36:
        Queued(r, [this] { room_.PlayWhatIsWaiting(); });
        r.answer = QStringLiteral("99#");
        return false;
    case 37: {
        Waited(r, [&] {
            room_.ShowQueue();
            room_.HidePromo();
        });
        if (const std::optional<int> song = DecimalInteger(r.argument)) {
            // The song step gets up to 100 ms to load the song, so that the answer names the
            // song now loaded; a busier window thread answers behind it (CurrentStatus).
            const LaterStep loaded;
            Queued(
                r, [this, song = *song] { room_.PlaySong(song); }, loaded.Done());
            loaded.WaitAtMost(100);
        }
        r.answer = QStringLiteral("4#") + QString::number(CurrentStatus(r).song);
        r.logText = QStringLiteral("Play From Controller");
        return false;
    }
    case 38:
        r.answer = CurrentStatus(r).Answer();
        return false;
    default:
        RunSearchSoundCommand(code.toInt(), r);
        return false;
    }
}

void RoomRemote::PlayOrResume(CommandRequest& r)
{
    try {
        if (!DecimalInteger(r.argument))
            return;
        std::optional<int> resumedAt;
        Waited(r, [&] { resumedAt = room_.Resume(); });
        if (resumedAt) {
            r.answer = QStringLiteral("8#") + QString::number(*resumedAt);
            r.logText = QStringLiteral("Perintah dari pause play #1");
            return;
        }
        const int song = *DecimalInteger(r.argument);
        Queued(r, [this, song] { room_.PlaySong(song); });
        r.answer = QStringLiteral("4#") + r.argument;
        r.logText = QStringLiteral("Perintah play #1");
    } catch (const std::exception&) {
    }
}

void RoomRemote::StopFromController(CommandRequest& r)
{
    r.logText = QStringLiteral("Stop From Controller");
    // With any argument but "a" the promo comes up in the same hand-over as the queue's refresh.
    const auto toPromo = [&] {
        r.answer = QStringLiteral("0#");
        room_.StopToPromo();
    };
    if (r.argument != QLatin1String("a")) {
        Waited(r, [&] {
            room_.ShowQueue();
            try {
                toPromo();
            } catch (const std::exception&) {
            }
        });
        return;
    }
    // The answer names the head of the queue as the refreshed list holds it.
    const LaterStep listed;
    Waited(r, [&] { room_.ShowQueueThen(listed.Done()); });
    listed.Wait();
    try {
        Waited(r, [&] {
            if (const std::optional<int> head = room_.QueueHead())
                r.answer = QStringLiteral("4#") + QString::number(*head);
            else
                toPromo();
        });
        if (r.answer.startsWith(QLatin1String("4#")))
            Queued(r, [this] { room_.PlayQueueHead(); });
    } catch (const std::exception&) {
    }
}

void RoomRemote::NextIfPromo(CommandRequest& r)
{
    try {
        // The answer names the head of the queue as the refreshed list holds it; the list is
        // refreshed off the window thread, and this request waits for it.
        const LaterStep listed;
        Waited(r, [&] { room_.ShowQueueThen(listed.Done()); });
        listed.Wait();
        // The same 100 ms wait as before a song starts, the order the controllers know.
        QThread::msleep(100);
        bool playFirst = false;
        Waited(r, [&] {
            const std::optional<int> head =
                room_.PromoPanelShown() ? room_.QueueHead() : std::nullopt;
            if (head) {
                r.answer = QStringLiteral("4#") + QString::number(*head);
                playFirst = true;
            } else {
                r.answer = room_.PromoRunning() ? QStringLiteral("0#") : QStringLiteral("6#");
            }
        });
        if (playFirst)
            Queued(r, [this] { room_.PlayQueueHead(); });
    } catch (const std::exception&) {
    }
}

// The second code table: the search, sound and page codes, and the codes only acknowledged.

bool RoomRemote::RunSearchSoundCommand(int code, CommandRequest& r)
{
    const auto acknowledge = [&r](const char* logText) {
        r.answer = QStringLiteral("99#");
        if (logText)
            r.logText = QLatin1String(logText);
    };
    // A key step queued (or a tempo step run at once), then the key it left: each gets up to
    // 50 ms to run, so that the answer carries the key it set.
    const auto answerKeyAfter = [this, &r](std::function<void()> step, bool queued) {
        if (queued) {
            const LaterStep stepped;
            Queued(r, std::move(step), stepped.Done());
            stepped.WaitAtMost(50);
        } else {
            Waited(r, step);
        }
        r.answer = QStringLiteral("3#") + QString::number(CurrentStatus(r).key);
    };
    switch (code) {
    case 0:
        r.answer = QStringLiteral("99#");
        Waited(r, [&] { room_.SetSearchText(r.argument); });
        return true;
    case 7:
    case 8:
        Waited(r, [&] { room_.SetVocal(code == 7); });
        acknowledge(code == 7 ? "Vocal On From Controller" : "Vocal Off From Controller");
        return true;
    case 9:
        acknowledge("Score True From Controller");
        return true;
    case 10:
        acknowledge("Score False From Controller");
        return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
        static const char* const logTexts[] = {
            "Chrono Min Pitch From Controller",    "Chrono Normal Pitch From Controller",
            "Chrono Plus Pitch From Controller",   "Chrono Min Tempo From Controller",
            "Chrono Normal Tempo From Controller", "Chrono Plua Tempo From Controller"};
        const int step = code - 10;
        // Key steps are queued; tempo steps run at once.
        answerKeyAfter([this, step] { room_.ChangeKeyOrTempo(step); }, code <= 13);
        r.logText = QLatin1String(logTexts[code - 11]);
        return true;
    }
    case 17:
        acknowledge("Kategory From Controller");
        return true;
    case 18:
        acknowledge("Genre From Controller");
        return true;
    case 19:
    case 21:
        Waited(r, [&] { room_.ShowQueue(); });
        acknowledge("playlist view From Controller");
        return true;
    case 24:
    case 25:
        acknowledge(nullptr);
        return true;
    case 26:
        acknowledge("IPClinet view From Controller");
        return true;
    case 27: {
        const int volume = IntegerArgument(r.argument);
        Waited(r, [&] {
            r.answer = QStringLiteral("9#") + QString::number(room_.SetMasterVolume(volume));
        });
        return true;
    }
    case 28:
        // The text and the mode are reset even when the group does not convert.
        Waited(r, [&] {
            room_.ClearSearchText();
            room_.SetSearchMode(0);
            room_.SetSearchGroup(IntegerArgument(r.argument));
        });
        Queued(r, [this] { room_.Search(); });
        r.answer = QStringLiteral("99#");
        return true;
    case 29:
        Waited(r, [&] { room_.SetSearchField(r.argument == QLatin1String("0")); });
        Queued(r, [this] { room_.Search(); });
        r.answer = QStringLiteral("99#");
        return true;
    case 30: {
        static const QStringList presets{QStringLiteral("1"), QStringLiteral("2"),
                                         QStringLiteral("3"), QStringLiteral("4"),
                                         QStringLiteral("5")};
        // Answered before the sending: a failing hardware service does not take the answer.
        r.answer = QStringLiteral("99#");
        if (presets.contains(r.argument))
            Waited(r, [&] { audio_.SendEffectPreset(r.argument.toInt(), 2); });
        return true;
    }
    case 31: {
        const int level = IntegerArgument(r.argument);
        Waited(r, [&] {
            room_.SetMicrophoneLevel(level);
            audio_.SendMicrophoneLevel(level, r.argument); // the service gets the text as sent
        });
        r.answer = QStringLiteral("10#") + QString::number(level);
        return true;
    }
    case 32: {
        if (r.argument != QLatin1String("1") && r.argument != QLatin1String("2"))
            return true;
        int level = 0;
        Waited(r, [&] {
            const int now = room_.MicrophoneLevel();
            if (r.argument == QLatin1String("1"))
                level = now + 10 > 99 ? 100 : now + 10;
            else
                level = now - 10 < 0 ? 0 : now - 10;
            room_.SetMicrophoneLevel(level);
            audio_.SendMicrophoneLevel(level, QString::number(level));
        });
        r.answer = QStringLiteral("10#") + QString::number(level);
        return true;
    }
    case 35:
        Waited(r, [&] { room_.ClearSearchText(); });
        r.answer = QStringLiteral("99#");
        return true;
    case 39: {
        const QString argument = r.argument;
        answerKeyAfter(
            [this, argument] {
                try {
                    room_.SetKey(IntegerArgument(argument));
                } catch (const std::exception& failure) {
                    // After the answer: only the general error handling is left.
                    ReportUnhandledFailure(failure);
                }
            },
            true);
        r.logText = QStringLiteral("ubah chrono slider From Controller");
        return true;
    }
    case 40: {
        const QString argument = r.argument == QLatin1String("-1") || r.argument.isEmpty()
                                     ? QStringLiteral("0")
                                     : r.argument;
        const int mode = IntegerArgument(argument);
        Waited(r, [&] { room_.SetSearchMode(mode); });
        Queued(r, [this] { room_.SearchForNewMode(); });
        r.answer = QStringLiteral("99#");
        return true;
    }
    default:
        return false;
    }
}

// The command server and what it shows on the window thread.

void RoomRemote::Listen(int port, const QString& key, const CommandServerAccess& access)
{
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
    FIMCServer->OnPeerRefused = [this](const QString& text) {
        log_.AddLog(QStringLiteral("Command server: ") + text);
    };
    FIMCServer->KeyText = key;
    FIMCServer->ReadTimeoutMs = ServerReadTimeoutMs;
    FIMCServer->MaxConnections = access.maxConnections;
    FIMCServer->MaxConnectionsPerPeer = access.maxConnectionsPerPeer;
    FIMCServer->AllowFrom = PeerAddressList::Parse(access.allowFrom);
    FIMCServer->DefaultPort = quint16(port);
    if (port <= 0 || port > 65535)
        throw Failure(QStringLiteral("Invalid port %1").arg(port));
    FIMCServer->Start();
    for (const QString& entry : FIMCServer->AllowFrom.InvalidEntries())
        log_.AddLog(QStringLiteral("Command server: AllowFrom entry \"%1\" is not an address or "
                                   "a network; it lets no one in")
                        .arg(entry));
}

void RoomRemote::StopCommandServer()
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

void RoomRemote::DropServerLog()
{
    FMessageQueue.TakeAll();
}

void RoomRemote::QueueServerLog(const QString& text)
{
    // A queue that was not empty has its hand-over posted already; it takes this text too.
    if (FMessageQueue.Push(text))
        PostToWindowThread(&window_, [this] { WMServerLog(); });
}

void RoomRemote::WMServerLog()
{
    const std::deque<QString> lines = FMessageQueue.TakeAll();
    if (!lines.empty())
        room_.ShowServerLines(QStringList(lines.begin(), lines.end()));
}

void RoomRemote::WMRequestCount()
{
    room_.ShowRequestCount(FRequestCount.load());
}

void RoomRemote::QueueRequestEnd(const QString& historyLine, bool refreshCount,
                                 const QStringList& shownParts)
{
    if (refreshCount)
        countRefreshWanted_ = true;
    if (pendingRequestEnds_.Push({shownParts, historyLine}))
        PostToWindowThread(&window_, [this] { WMRequestEnd(); });
}

void RoomRemote::WMRequestEnd()
{
    const std::deque<RequestEnd> ends = pendingRequestEnds_.TakeAll();
    if (countRefreshWanted_.exchange(false))
        WMRequestCount();
    // The server lines queued so far (the requests' own command texts among them) come before
    // the parts that replace them.
    WMServerLog();
    room_.ShowRequestEnds(std::vector<RequestEnd>(ends.begin(), ends.end()));
}
