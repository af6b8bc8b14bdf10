// Both code tables against a stand-in for the room that records every call: per command the
// answer, the activity log's lines, the history text, and each call the room got with the side
// of the hand-over it ran on. No window, database, sound server or network: each request comes in
// on a thread of its own, and the test's main thread is the window thread.
#include "platform/WindowThread.h"
#include "remote/AudioProcessor.h"
#include "remote/RoomControls.h"
#include "remote/RoomRemote.h"
#include "shared/Failure.h"
#include "shared/LineLog.h"
#include "support/QtPrinters.h"
#include "wire/Message.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// The room as a case finds it.
struct RoomState {
    int song = 7;
    double position = 12.7;
    double duration = 200.9;
    int volume = 60;
    int microphone = 40;
    int key = 5;
    bool paused = false;
    std::optional<int> queueHead = 31;
    bool promoPanelShown = false;
    bool promoRunning = false;
    bool audioFails = false;  // the hardware service cannot be reached
    bool recordFails = false; // the room record's read fails
};

QString Flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Records every call. A call on the window thread is marked with the hand-over it ran in,
// numbered from 1 for each request: "W2" for one the request waited for, "Q3" for one it queued.
// Calls on the request's own thread are kept apart, in their order, with the activity log's lines.
class RecordingRoom final : public RoomControls, public AudioProcessor, public LineLog {
public:
    explicit RecordingRoom(const RoomState& state)
        : state_(state)
    {
    }

    QStringList windowCalls;
    int handOversEnded = 0;

    QStringList RequestThreadCalls() const
    {
        const std::lock_guard guard(lock_);
        return requestThreadCalls_;
    }
    bool Logged(const QString& line) const { return RequestThreadCalls().contains(line); }
    // The step that the status poll case queues ahead of the poll: another song is loaded.
    void LoadAnotherSong()
    {
        Record(QStringLiteral("(a song start queued before)"));
        state_.song = 9;
    }

    // The record arrives in a step queued on the window thread, as from a worker's thread.
    void ReadRoomRecordThen(std::function<void(const RoomRecordArrival&)> arrived) override
    {
        Record(QStringLiteral("ReadRoomRecordThen"));
        RoomRecordArrival arrival;
        if (state_.recordFails)
            arrival.failure = QStringLiteral("Lost connection to server during query");
        else
            arrival.activate = [this] { return Activate(); };
        PostToWindowThread(&context_, [arrived, arrival] { arrived(arrival); });
    }
    RoomActivation Activate()
    {
        Record(QStringLiteral("Activate"));
        const RoomActivation activation{state_.volume, state_.microphone, state_.promoRunning};
        state_.microphone = 30; // the default level
        return activation;
    }
    void Standby() override { Record(QStringLiteral("Standby")); }
    void Pause() override
    {
        Record(QStringLiteral("Pause"));
        state_.paused = true;
    }
    std::optional<int> Resume() override
    {
        Record(QStringLiteral("Resume"));
        if (!std::exchange(state_.paused, false))
            return std::nullopt;
        return 42;
    }
    void PlaySong(int song) override
    {
        Record(QStringLiteral("PlaySong(%1)").arg(song));
        state_.song = song;
    }
    void PlayQueueHead() override { Record(QStringLiteral("PlayQueueHead")); }
    void PlayWhatIsWaiting() override { Record(QStringLiteral("PlayWhatIsWaiting")); }
    void StopToPromo() override { Record(QStringLiteral("StopToPromo")); }
    PlaybackPosition Position() override
    {
        return Read("Position", PlaybackPosition{state_.position, state_.duration});
    }
    PlaybackPosition SeekBy(double seconds) override
    {
        Record(QStringLiteral("SeekBy(%1)").arg(seconds));
        state_.position += seconds;
        return {state_.position, state_.duration};
    }
    PlaybackPosition SeekTo(int seconds) override
    {
        Record(QStringLiteral("SeekTo(%1)").arg(seconds));
        state_.position = seconds;
        return {state_.position, state_.duration};
    }
    void SetMuted(bool muted) override { Record(QStringLiteral("SetMuted(%1)").arg(Flag(muted))); }
    PlaybackStatus Status() override
    {
        Record(QStringLiteral("Status"));
        return Snapshot();
    }
    // The status as the window publishes it at the end of each step, unrecorded.
    PlaybackStatus Snapshot() const
    {
        return {state_.song, 200, 12, state_.microphone, state_.duration, state_.key};
    }
    void ShowQueue() override { Record(QStringLiteral("ShowQueue")); }
    std::optional<int> QueueHead() override { return Read("QueueHead", state_.queueHead); }
    void HidePromo() override { Record(QStringLiteral("HidePromo")); }
    bool PromoPanelShown() override { return Read("PromoPanelShown", state_.promoPanelShown); }
    bool PromoRunning() override { return Read("PromoRunning", state_.promoRunning); }
    int SetMasterVolume(int volume) override
    {
        Record(QStringLiteral("SetMasterVolume(%1)").arg(volume));
        state_.volume = std::clamp(volume, 0, 100);
        return state_.volume;
    }
    void SetVocal(bool on) override { Record(QStringLiteral("SetVocal(%1)").arg(Flag(on))); }
    void ChangeKeyOrTempo(int step) override
    {
        Record(QStringLiteral("ChangeKeyOrTempo(%1)").arg(step));
        if (step == 1)
            --state_.key;
        else if (step == 2)
            state_.key = 5;
        else if (step == 3)
            ++state_.key;
    }
    void SetKey(int slider) override
    {
        Record(QStringLiteral("SetKey(%1)").arg(slider));
        state_.key = 5 + slider;
    }
    int MicrophoneLevel() override { return Read("MicrophoneLevel", state_.microphone); }
    void SetMicrophoneLevel(int level) override
    {
        Record(QStringLiteral("SetMicrophoneLevel(%1)").arg(level));
        state_.microphone = level;
    }
    void SetSearchText(const QString& text) override
    {
        Record(QStringLiteral("SetSearchText(%1)").arg(text));
    }
    void ClearSearchText() override { Record(QStringLiteral("ClearSearchText")); }
    void SetSearchGroup(int group) override
    {
        Record(QStringLiteral("SetSearchGroup(%1)").arg(group));
    }
    void SetSearchField(bool byArtist) override
    {
        Record(QStringLiteral("SetSearchField(%1)").arg(Flag(byArtist)));
    }
    void SetSearchMode(int mode) override { Record(QStringLiteral("SetSearchMode(%1)").arg(mode)); }
    void Search() override { Record(QStringLiteral("Search")); }
    void SearchForNewMode() override { Record(QStringLiteral("SearchForNewMode")); }
    void ShowRequest(const QStringList& parts) override
    {
        Record(QStringLiteral("ShowRequest(%1)").arg(parts.join(QLatin1Char(','))));
    }
    void ShowServerLines(const QStringList& lines) override
    {
        Record(QStringLiteral("ShowServerLines(%1)").arg(lines.join(QLatin1Char(','))));
    }
    // A split that no step of its request showed is shown with its end, as ShowRequest; then
    // each end as the history line's text after the time.
    void ShowRequestEnds(const std::vector<RequestEnd>& ends) override
    {
        QStringList shown;
        for (const RequestEnd& end : ends) {
            if (!end.shownParts.isEmpty())
                ShowRequest(end.shownParts);
            shown.append(QLatin1Char('|') + end.historyLine.section(QStringLiteral(" =>"), 1));
        }
        Record(QStringLiteral("ShowRequestEnds(%1)").arg(shown.join(QLatin1Char(';'))));
    }
    void ShowRequestCount(int count) override
    {
        Record(QStringLiteral("ShowRequestCount(%1)").arg(count));
    }

    void SendMicrophoneLevel(int level, const QString& levelText) override
    {
        SendToHardware(QStringLiteral("SendMicrophoneLevel(%1,%2)").arg(level).arg(levelText));
    }
    void SendEffectPreset(int preset, int serialFrames) override
    {
        SendToHardware(QStringLiteral("SendEffectPreset(%1,%2)").arg(preset).arg(serialFrames));
    }

    void AddLog(const QString& message) override
    {
        Record(QStringLiteral("AddLog(%1)").arg(message));
    }
    void AppendLine(const QString& line) override { Record(QStringLiteral("Log(%1)").arg(line)); }

private:
    // A read of the room: recorded, then the value as the case set it.
    template <class Value> Value Read(const char* call, Value value)
    {
        Record(QLatin1String(call));
        return value;
    }
    // A frame for the hardware service, which fails when the case says it is down.
    void SendToHardware(const QString& call)
    {
        Record(call);
        if (state_.audioFails)
            throw Failure(QStringLiteral("hardware service down"));
    }
    void Record(const QString& call)
    {
        if (QThread::currentThread() != qApp->thread()) {
            const std::lock_guard guard(lock_);
            requestThreadCalls_.append(call);
            return;
        }
        const HandOver kind = RunningHandOver();
        const QString side = kind == HandOver::Waited   ? QStringLiteral("W")
                             : kind == HandOver::Queued ? QStringLiteral("Q")
                                                        : QStringLiteral("-");
        windowCalls.append(side + QString::number(handOversEnded + 1) + QLatin1Char(' ') + call);
    }

    RoomState state_;
    QObject context_; // on the window thread
    mutable std::mutex lock_;
    QStringList requestThreadCalls_;
};

// Whether the thread is asleep (waiting for a lock, a condition or the clock).
bool Sleeping(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the name in parentheses, which may itself hold blanks.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "S";
}

// One request as the window thread saw it.
struct Outcome {
    QString answer;
    QString answerValue; // the "String" value of the response's data block
    QStringList windowCalls;
    QStringList requestThreadCalls;
    int waited = 0; // hand-overs the request waited for
    int queued = 0;
};

// Sends one request to a room in `state`, whose status is published at the end of each step. With
// `stepQueued`, a step is queued ahead of the request and stays queued until the request has
// either ended or waits for the window thread.
Outcome Send(const QString& command, const RoomState& state = {}, bool stepQueued = false)
{
    RecordingRoom room(state);
    QObject window;
    RoomRemote remote(room, room, room, window);
    remote.PublishStatus(room.Snapshot());
    Outcome outcome;
    SetHandOverEnd([&] {
        ++room.handOversEnded;
        ++(RunningHandOver() == HandOver::Waited ? outcome.waited : outcome.queued);
        remote.PublishStatus(room.Snapshot());
    });
    if (stepQueued)
        remote.PostRequestStep([&room] { room.LoadAnotherSong(); });

    Message request;
    request.ID = command;
    Message response;
    std::atomic<pid_t> requestThread{0};
    auto done = std::async(std::launch::async, [&] {
        requestThread = pid_t(syscall(SYS_gettid));
        remote.OnExecuteRequest(request, response);
    });
    const auto ended = [&] {
        return done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    };
    if (stepQueued) {
        while (!ended() &&
               !(room.Logged(QStringLiteral("Log(%1)").arg(command)) && Sleeping(requestThread)))
            QThread::yieldCurrentThread();
    }
    while (!ended())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    done.get();
    QCoreApplication::sendPostedEvents(); // the deferred steps and the request's end
    SetHandOverEnd({});

    outcome.answer = response.ID;
    outcome.answerValue = response.Data.ReadText(QStringLiteral("String"));
    outcome.windowCalls = room.windowCalls;
    outcome.requestThreadCalls = room.RequestThreadCalls();
    return outcome;
}

QStringList Texts(const std::vector<const char*>& texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

struct Case {
    const char* command;
    const char* answer;
    const char* logText; // of the history line
    // The room's calls on the window thread, without the server log and the request's end.
    std::vector<const char*> window;
    // The calls on the request's thread after the command's own log line: the answer's log
    // line, or the failure's.
    std::vector<const char*> requestThread;
    RoomState room = {};
};

const Case cases[] = {
    // Room activation and standby run before the split is shown. Activation hands the record's
    // read over and is applied in the step in which the record arrives.
    {"GO#",
     "1#60;40;1",
     "Room di aktif kan",
     {"W2 ReadRoomRecordThen", "Q3 Activate", "Q3 Search", "Q3 MicrophoneLevel",
      "Q3 SendMicrophoneLevel(30,30)", "Q3 SendEffectPreset(1,1)", "Q4 ShowRequest(GO,)"},
     {"Log(1#60;40;1)"}},
    {"GO#",
     "1#60;40;0",
     "Room di aktif kan",
     {"W2 ReadRoomRecordThen", "Q3 Activate", "Q3 Search", "Q3 MicrophoneLevel",
      "Q3 SendMicrophoneLevel(30,30)", "Q4 ShowRequest(GO,)"},
     {"Log(1#60;40;0)"},
     {.promoRunning = true, .audioFails = true}},
    // A failed read fails the request before its split is shown, with nothing applied.
    {"GO#",
     "",
     "",
     {"W2 ReadRoomRecordThen"},
     {"AddLog(ExecuteFromRequest Lost connection to server during query)"},
     {.recordFails = true}},
    {"GI#", "99#", "Room di Stanby kan", {"W2 Standby", "Q3 ShowRequest(GI,)"}, {"Log(99#)"}},
    {"go#", "", "Command not Valid", {"Q2 ShowRequest(go,)"}, {"Log()"}},
    {"GO#x", "", "Command not Valid", {"Q2 ShowRequest(GO,x)"}, {"Log()"}},
    {"07#", "", "Command not Valid", {"Q2 ShowRequest(07,)"}, {"Log()"}},
    {"41#", "", "Command not Valid", {"Q2 ShowRequest(41,)"}, {"Log()"}},
    {"12",
     "",
     "",
     {"Q2 ShowRequest(12)"},
     {"AddLog(ExecuteFromRequest List index out of bounds (1))"}},

    // The playback codes.
    {"1#9",
     "4#9",
     "Perintah play #1",
     {"W2 ShowRequest(1,9)", "W2 Resume", "Q3 PlaySong(9)"},
     {"Log(4#9)"}},
    {"1#9",
     "8#42",
     "Perintah dari pause play #1",
     {"W2 ShowRequest(1,9)", "W2 Resume"},
     {"Log(8#42)"},
     {.paused = true}},
    {"1#abc", "", "", {"Q2 ShowRequest(1,abc)"}, {"Log()"}},
    {"2#",
     "0#",
     "Stop From Controller",
     {"W2 ShowRequest(2,)", "W2 ShowQueue", "W2 StopToPromo"},
     {"Log(0#)"}},
    {"2#a",
     "4#31",
     "Stop From Controller",
     {"W2 ShowRequest(2,a)", "W2 ShowQueue", "W3 QueueHead", "Q4 PlayQueueHead"},
     {"Log(4#31)"}},
    {"2#a",
     "0#",
     "Stop From Controller",
     {"W2 ShowRequest(2,a)", "W2 ShowQueue", "W3 QueueHead", "W3 StopToPromo"},
     {"Log(0#)"},
     {.queueHead = std::nullopt}},
    {"3#", "0#", "Pause From Controller", {"W2 ShowRequest(3,)", "W2 Pause"}, {"Log(0#)"}},
    {"4#", "4#7", "Play From Controller", {"Q2 ShowRequest(4,)", "Q2 PlaySong(7)"}, {"Log(4#7)"}},
    {"4#", "", "", {"Q2 ShowRequest(4,)"}, {}, {.song = 0}}, // ends at once
    {"5#",
     "7#22#200",
     "Maju From Controller",
     {"W2 ShowRequest(5,)", "W2 SeekBy(10)"},
     {"Log(7#22#200)"}},
    {"6#",
     "7#2#200",
     "Mundur From Controller",
     {"W2 ShowRequest(6,)", "W2 SeekBy(-10)"},
     {"Log(7#2#200)"}},
    {"20#",
     "6#",
     "",
     {"W2 ShowRequest(20,)", "W2 ShowQueue", "W3 PromoPanelShown", "W3 PromoRunning"},
     {"Log(6#)"}},
    {"20#",
     "0#",
     "",
     {"W2 ShowRequest(20,)", "W2 ShowQueue", "W3 PromoPanelShown", "W3 QueueHead",
      "W3 PromoRunning"},
     {"Log(0#)"},
     {.queueHead = std::nullopt, .promoPanelShown = true, .promoRunning = true}},
    {"20#",
     "4#31",
     "",
     {"W2 ShowRequest(20,)", "W2 ShowQueue", "W3 PromoPanelShown", "W3 QueueHead",
      "Q4 PlayQueueHead"},
     {"Log(4#31)"},
     {.promoPanelShown = true}},
    {"22#",
     "99#",
     "Mute view From Controller",
     {"W2 ShowRequest(22,)", "W2 SetMuted(false)"},
     {"Log(99#)"}},
    {"23#",
     "99#",
     "unMute view From Controller",
     {"W2 ShowRequest(23,)", "W2 SetMuted(true)"},
     {"Log(99#)"}},
    {"33#", "5#200#7", "", {"Q2 ShowRequest(33,)"}, {"Log(5#200#7)"}},
    {"34#100",
     "7#100#200",
     "",
     {"W2 ShowRequest(34,100)", "W2 Position", "W2 SeekTo(100)"},
     {"Log(7#100#200)"}},
    {"34#100", "", "", {"W2 ShowRequest(34,100)", "W2 Position"}, {}, {.position = 0.5}},
    {"34#x",
     "",
     "",
     {"W2 ShowRequest(34,x)", "W2 Position"},
     {"AddLog(ExecuteFromRequest 'x' is not a valid integer value)"}},
    {"36#", "99#", "", {"Q2 ShowRequest(36,)", "Q2 PlayWhatIsWaiting"}, {"Log(99#)"}},
    {"37#5",
     "4#5",
     "Play From Controller",
     {"W2 ShowRequest(37,5)", "W2 ShowQueue", "W2 HidePromo", "Q3 PlaySong(5)"},
     {"Log(4#5)"}},
    {"37#x",
     "4#7",
     "Play From Controller",
     {"W2 ShowRequest(37,x)", "W2 ShowQueue", "W2 HidePromo"},
     {"Log(4#7)"}},

    // The search, sound and page codes.
    {"0#rock", "99#", "", {"W2 ShowRequest(0,rock)", "W2 SetSearchText(rock)"}, {"Log(99#)"}},
    {"7#",
     "99#",
     "Vocal On From Controller",
     {"W2 ShowRequest(7,)", "W2 SetVocal(true)"},
     {"Log(99#)"}},
    {"8#",
     "99#",
     "Vocal Off From Controller",
     {"W2 ShowRequest(8,)", "W2 SetVocal(false)"},
     {"Log(99#)"}},
    {"9#", "99#", "Score True From Controller", {"Q2 ShowRequest(9,)"}, {"Log(99#)"}},
    {"10#", "99#", "Score False From Controller", {"Q2 ShowRequest(10,)"}, {"Log(99#)"}},
    {"11#",
     "3#4",
     "Chrono Min Pitch From Controller",
     {"Q2 ShowRequest(11,)", "Q2 ChangeKeyOrTempo(1)"},
     {"Log(3#4)"}},
    {"12#",
     "3#5",
     "Chrono Normal Pitch From Controller",
     {"Q2 ShowRequest(12,)", "Q2 ChangeKeyOrTempo(2)"},
     {"Log(3#5)"}},
    {"13#x#y",
     "3#6",
     "Chrono Plus Pitch From Controller",
     {"Q2 ShowRequest(13,x,y)", "Q2 ChangeKeyOrTempo(3)"},
     {"Log(3#6)"}},
    {"14#",
     "3#5",
     "Chrono Min Tempo From Controller",
     {"W2 ShowRequest(14,)", "W2 ChangeKeyOrTempo(4)"},
     {"Log(3#5)"}},
    {"15#",
     "3#5",
     "Chrono Normal Tempo From Controller",
     {"W2 ShowRequest(15,)", "W2 ChangeKeyOrTempo(5)"},
     {"Log(3#5)"}},
    {"16#",
     "3#5",
     "Chrono Plua Tempo From Controller",
     {"W2 ShowRequest(16,)", "W2 ChangeKeyOrTempo(6)"},
     {"Log(3#5)"}},
    {"17#", "99#", "Kategory From Controller", {"Q2 ShowRequest(17,)"}, {"Log(99#)"}},
    {"18#", "99#", "Genre From Controller", {"Q2 ShowRequest(18,)"}, {"Log(99#)"}},
    {"19#",
     "99#",
     "playlist view From Controller",
     {"W2 ShowRequest(19,)", "W2 ShowQueue"},
     {"Log(99#)"}},
    {"21#",
     "99#",
     "playlist view From Controller",
     {"W2 ShowRequest(21,)", "W2 ShowQueue"},
     {"Log(99#)"}},
    {"24#", "99#", "", {"Q2 ShowRequest(24,)"}, {"Log(99#)"}},
    {"25#", "99#", "", {"Q2 ShowRequest(25,)"}, {"Log(99#)"}},
    {"26#127.0.0.5",
     "99#",
     "IPClinet view From Controller",
     {"Q2 ShowRequest(26,127.0.0.5)"},
     {"Log(99#)"}},
    {"27#150", "9#100", "", {"W2 ShowRequest(27,150)", "W2 SetMasterVolume(150)"}, {"Log(9#100)"}},
    {"27#x",
     "",
     "",
     {"Q2 ShowRequest(27,x)"},
     {"AddLog(ExecuteFromRequest 'x' is not a valid integer value)"}},
    {"28#3",
     "99#",
     "",
     {"W2 ShowRequest(28,3)", "W2 ClearSearchText", "W2 SetSearchMode(0)", "W2 SetSearchGroup(3)",
      "Q3 Search"},
     {"Log(99#)"}},
    {"28#x",
     "",
     "",
     {"W2 ShowRequest(28,x)", "W2 ClearSearchText", "W2 SetSearchMode(0)"},
     {"AddLog(ExecuteFromRequest 'x' is not a valid integer value)"}},
    {"29#0",
     "99#",
     "",
     {"W2 ShowRequest(29,0)", "W2 SetSearchField(true)", "Q3 Search"},
     {"Log(99#)"}},
    {"29#x",
     "99#",
     "",
     {"W2 ShowRequest(29,x)", "W2 SetSearchField(false)", "Q3 Search"},
     {"Log(99#)"}},
    {"30#2", "99#", "", {"W2 ShowRequest(30,2)", "W2 SendEffectPreset(2,2)"}, {"Log(99#)"}},
    {"30#6", "99#", "", {"Q2 ShowRequest(30,6)"}, {"Log(99#)"}},
    {"30#2", // answered before the sending, and the failure keeps that answer
     "99#",
     "",
     {"W2 ShowRequest(30,2)", "W2 SendEffectPreset(2,2)"},
     {"AddLog(ExecuteFromRequest hardware service down)"},
     {.audioFails = true}},
    {"31#150",
     "10#150",
     "",
     {"W2 ShowRequest(31,150)", "W2 SetMicrophoneLevel(150)", "W2 SendMicrophoneLevel(150,150)"},
     {"Log(10#150)"}},
    {"31#+7",
     "10#7",
     "",
     {"W2 ShowRequest(31,+7)", "W2 SetMicrophoneLevel(7)", "W2 SendMicrophoneLevel(7,+7)"},
     {"Log(10#7)"}},
    {"31#50",
     "",
     "",
     {"W2 ShowRequest(31,50)", "W2 SetMicrophoneLevel(50)", "W2 SendMicrophoneLevel(50,50)"},
     {"AddLog(ExecuteFromRequest hardware service down)"},
     {.audioFails = true}},
    {"32#1",
     "10#100",
     "",
     {"W2 ShowRequest(32,1)", "W2 MicrophoneLevel", "W2 SetMicrophoneLevel(100)",
      "W2 SendMicrophoneLevel(100,100)"},
     {"Log(10#100)"},
     {.microphone = 95}},
    {"32#2",
     "10#0",
     "",
     {"W2 ShowRequest(32,2)", "W2 MicrophoneLevel", "W2 SetMicrophoneLevel(0)",
      "W2 SendMicrophoneLevel(0,0)"},
     {"Log(10#0)"},
     {.microphone = 5}},
    {"32#3", "", "", {"Q2 ShowRequest(32,3)"}, {"Log()"}},
    {"35#", "99#", "", {"W2 ShowRequest(35,)", "W2 ClearSearchText"}, {"Log(99#)"}},
    {"39#-3",
     "3#2",
     "ubah chrono slider From Controller",
     {"Q2 ShowRequest(39,-3)", "Q2 SetKey(-3)"},
     {"Log(3#2)"}},
    {"40#-1",
     "99#",
     "",
     {"W2 ShowRequest(40,-1)", "W2 SetSearchMode(0)", "Q3 SearchForNewMode"},
     {"Log(99#)"}},
    {"40#2",
     "99#",
     "",
     {"W2 ShowRequest(40,2)", "W2 SetSearchMode(2)", "Q3 SearchForNewMode"},
     {"Log(99#)"}},
    {"40#x",
     "",
     "",
     {"Q2 ShowRequest(40,x)"},
     {"AddLog(ExecuteFromRequest 'x' is not a valid integer value)"}},
};

// The calls of the request's frame: its command text in the server log, first, and its end, last.
bool FrameCall(const QString& call)
{
    return call.contains(QLatin1String(" ShowServerLines(")) ||
           call.contains(QLatin1String(" ShowRequestCount(")) ||
           call.contains(QLatin1String(" ShowRequestEnds("));
}

} // namespace

TEST(CodeTable, EveryCodeAnswersLogsAndCallsTheRoomAsItsRowSays)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const QString command = QString::fromUtf8(c.command);
        const Outcome outcome = Send(command, c.room);
        EXPECT_EQ(outcome.answer, QString::fromUtf8(c.answer));

        QStringList requestThread = outcome.requestThreadCalls;
        ASSERT_FALSE(requestThread.isEmpty());
        EXPECT_EQ(requestThread.takeFirst(), QStringLiteral("Log(%1)").arg(command));
        EXPECT_EQ(requestThread, Texts(c.requestThread));
        // Answered: the answer's log line, the "String" value and the caption's count.
        const bool answered =
            !requestThread.isEmpty() && requestThread.last().startsWith(QLatin1String("Log("));
        EXPECT_EQ(outcome.answerValue, answered ? outcome.answer : QString());

        QStringList window = outcome.windowCalls;
        window.removeIf(FrameCall);
        EXPECT_EQ(window, Texts(c.window));

        // The frame: the command in the server log first, queued; the end last, queued after
        // every other step of the request (with the split, when the case shows it there).
        ASSERT_FALSE(outcome.windowCalls.isEmpty());
        EXPECT_EQ(outcome.windowCalls.first(),
                  QStringLiteral("Q1 ShowServerLines(%1)").arg(command));
        const QString end = QStringLiteral("Q%1 ").arg(outcome.waited + outcome.queued);
        QStringList ending{end + QStringLiteral("ShowRequestEnds(|%1)").arg(c.logText)};
        if (answered)
            ending.prepend(end + QStringLiteral("ShowRequestCount(1)"));
        QStringList framed = outcome.windowCalls;
        framed.removeIf([](const QString& call) { return call.contains(" ShowRequest("); });
        EXPECT_EQ(framed.mid(framed.size() - ending.size()), ending);
    }
}

// The status poll answers from the status the window pushed, without a hand-over of its own; its
// split is shown with its end. Behind a queued step it waits for the window thread, and answers
// from the status that step left.
TEST(CodeTable, AStatusPollWaitsForTheWindowOnlyBehindQueuedSteps)
{
    const Outcome alone = Send(QStringLiteral("38#"));
    EXPECT_EQ(alone.answer, QStringLiteral("11#7;200;12;40"));
    EXPECT_EQ(alone.windowCalls, (QStringList{QStringLiteral("Q1 ShowServerLines(38#)"),
                                              QStringLiteral("Q2 ShowRequestCount(1)"),
                                              QStringLiteral("Q2 ShowRequest(38,)"),
                                              QStringLiteral("Q2 ShowRequestEnds(|)")}));
    EXPECT_EQ(alone.waited, 0);

    const Outcome behindAStep = Send(QStringLiteral("38#"), {}, true);
    EXPECT_EQ(behindAStep.answer, QStringLiteral("11#9;200;12;40"));
    EXPECT_EQ(behindAStep.windowCalls,
              (QStringList{QStringLiteral("Q1 (a song start queued before)"),
                           QStringLiteral("Q2 ShowServerLines(38#)"),
                           QStringLiteral("W3 ShowRequest(38,)"), QStringLiteral("W3 Status"),
                           QStringLiteral("Q4 ShowRequestCount(1)"),
                           QStringLiteral("Q4 ShowRequestEnds(|)")}));
}

// What a request costs in crossings to the window thread: the waits and the queued steps.
TEST(CodeTable, TheHandOversOfARequest)
{
    const struct {
        const char* command;
        int waited;
        int queued;
    } requests[] = {
        {"27#50", 1, 2}, // the split and the volume in one hand-over
        {"37#5", 1, 3},  // the split, the queue and the promo; the song's start queued
        {"13#", 0, 3},   // the split and the key step queued; the key it left published
        {"33#", 0, 2},   // the reading commands: the server log and the end only
        {"38#", 0, 2},
    };
    for (const auto& r : requests) {
        const Outcome outcome = Send(QString::fromUtf8(r.command));
        EXPECT_EQ(outcome.waited, r.waited) << r.command;
        EXPECT_EQ(outcome.queued, r.queued) << r.command;
    }
}
