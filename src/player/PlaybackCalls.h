#pragma once

#include "platform/DbConnection.h"
#include "platform/DbWaits.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The playback's calls that must outlast a stalled database server (taking an entry from the
// room's queue, counting a play), run one at a time on a thread and a catalogue session of their
// own. The window thread never waits for them, and the window's own calls never wait behind
// them for the connection.
class PlaybackCalls {
public:
    // How long a call that takes an entry or counts a play waits for its answer. A server that
    // stalls for up to half a minute still answers it: a call given up earlier may be run by the
    // server once it wakes, and an entry would be taken, or a play counted, behind the room's back.
    static constexpr int kLongTimeoutSeconds = 40;

    using Job = std::function<void(DbConnection& catalogue)>;

    PlaybackCalls() = default;
    ~PlaybackCalls(); // the call being run gives up at once; calls still queued are dropped
    PlaybackCalls(const PlaybackCalls&) = delete;
    PlaybackCalls& operator=(const PlaybackCalls&) = delete;

    // Runs the job after the jobs posted before it, on the calls' thread, with the session opened
    // with `connectionString`. A job never raises: it reports what it has to tell by handing it
    // to the window thread.
    void Post(const QString& connectionString, Job job);

    // On the calls' thread: waits `milliseconds`; false when the calls are being stopped.
    bool Pause(int milliseconds);

private:
    struct Queued {
        QString connectionString;
        Job job;
    };
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    bool stopping_ = false;
    DbCancellation stopped_; // watched by the calls of the thread
    DbConnection catalogue_; // used on the calls' thread only
    std::thread thread_;     // started with the first job
};
