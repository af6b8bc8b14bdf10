#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mpv_handle;
struct mpv_render_context;

// The key filter the player runs for every song, at the song's own key and with the player's
// default engine: the same work for the anchors (libmpv here, the mpv program's --af).
QByteArray AnchorKeyFilter();

// The mpv program as the anchor of the player's picture: its own X11 output in `area` of the
// display, the player's key filter, the player's audio output ("null": no sound); the song and
// any further options follow.
QStringList MpvProgramArguments(QRect area, const char* audioOutput);
// A connection to a running mpv program started with --input-ipc-server=socketPath, open while
// this object lives: what mpv ties to its client (an osd-overlay) is shown that long.
class MpvProgramClient {
public:
    explicit MpvProgramClient(const QString& socketPath);
    ~MpvProgramClient();
    MpvProgramClient(const MpvProgramClient&) = delete;
    MpvProgramClient& operator=(const MpvProgramClient&) = delete;

    // mpv's reply to a command, its name and arguments as mpv's JSON IPC takes them; raises
    // when the program does not answer.
    QJsonObject Request(const QJsonArray& command);
    // The same; raises also when mpv refuses the command.
    void Command(const QJsonArray& command);

private:
    int fd_;
};

// A property of such a program, as mpv writes it; raises when the program does not answer.
QString MpvProgramProperty(const QString& socketPath, const char* name);

// The anchor for what the player's media control does: libmpv used directly in this process,
// with the same kind of video output (mpv's software render API into memory) and the same
// audio output, and nothing of the player around it. Frames are drawn on the calling thread as
// soon as mpv has one, at the given size. The audio passes through the key filter the player
// runs (AnchorKeyFilter). Whether mpv plays is noticed as the player notices it: mpv wakes this
// side when core-idle changes (it is observed), and once the file is loaded core-idle is read at
// every wake.
class MpvAnchor {
public:
    // audioOutput: an mpv audio output ("pulse", "null"); "pcm:<file>" writes a WAV file.
    MpvAnchor(const QByteArray& audioOutput, QSize size);
    ~MpvAnchor();
    MpvAnchor(const MpvAnchor&) = delete;
    MpvAnchor& operator=(const MpvAnchor&) = delete;

    // Runs `before` (if any), then loads the file, replacing whatever plays, and returns the
    // milliseconds from the start of `before` until both the first frame of that file whose
    // pixels pass isFirstFrame is drawn and mpv plays (its core no longer idle, so sound goes
    // out); negative when that did not happen within ten seconds.
    double LoadToFirstFrame(const QByteArray& path,
                            const std::function<bool(const uchar* bgr0)>& isFirstFrame,
                            const std::function<void()>& before = {});
    // Sends the stop command without waiting for it, as the player does.
    void StopAsync();
    // Keeps drawing frames and draining events until the playback position passes seconds.
    bool PlayUntil(double seconds);
    // Plays on until the file ends.
    void PlayToEnd();
    // Keeps drawing frames and draining events for a while.
    void PlayFor(int milliseconds);
    // Stops and returns the milliseconds until mpv is idle (idle-active read every
    // millisecond), the old file torn down; negative after five seconds.
    double Stop();
    mpv_handle* Handle() const { return mpv_; }

private:
    bool WaitForUpdate(int milliseconds);
    bool DrawFrame();
    // Drains mpv's events; which of them came.
    struct Events {
        bool started = false; // a file started
        bool loaded = false;  // a file was opened
        bool ended = false;   // a file ended
    };
    Events DrainEvents();
    double Position() const;

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    QSize size_;
    std::vector<uchar> pixels_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
};
