// The media player control on libmpv.
//
// Threads: mpv runs on threads of its own; its wakeup and render-update callbacks only post to
// the window thread, which drains mpv's events (mpv_wait_event with no wait until there are
// none) and, on the software path, draws the video; on the native path mpv draws it on its own
// threads without the window thread. Loading and seeking are asynchronous commands, so the
// window thread never waits for a file to open; the remaining calls are quick property
// reads/writes.
//
// Play state: changes that a call makes (pause, stop, a new URL) are reported inside that call;
// "playing" is reported once mpv really plays (its core-idle turns false for the file that was
// asked for); the end of the file reports "stopped". A state is reported once per change.
//
// Key and speed: the audio passes through mpv's rubberband filter (labelled "pitch") from the
// start, so a new key is a live "set-pitch" command to it, without a gap. The filter runs the
// engine the player was made with (the finer one unless a weak PC asks for the faster one). The
// filter option holds the key each file opens with; mpv builds the filter anew from it for every
// file, so the key is sent again on each audio reconfiguration when it differs. Speed is mpv's
// own speed property with pitch correction, which lasts across files by itself.
//
// Notes: a short text over the video (what a guest's controller changed) is one ASS event of
// mpv's OSD overlays, so mpv draws it into its own picture on either path and it never waits
// for the window thread; the window thread takes it away when its time is up.
//
// Interlaced video (DVD-era program streams) is deinterlaced once its frames say they are
// interlaced (mpv's deinterlacer for the frames' kind: software, or the GPU's for hardware-
// decoded ones); progressive files pass untouched. Each file starts without it.
//
// Audio streams: index N (0-based, the order of the file's audio streams as the demuxer lists
// them) is mpv's audio track id N + 1. Switching the decoded stream restarts mpv's audio chain,
// and the key filter starts empty: a pause of a tenth of a second. So once a file is open (mpv's
// "on_preloaded" hook, before its decoders start) the song's two streams (SetSongStreams; else a
// file with exactly two) are decoded together with a chooser in front of the key filter
// (AudioFilterTexts.h); a switch between them is then a command to the chooser. Other files keep
// the plain choice of the decoded stream.
#include "platform/MediaPlayer.h"

#include "platform/AudioFilterTexts.h"
#include "platform/MpvNativeVideo.h"
#include "platform/MpvSoftwareVideo.h"
#include "platform/MpvWidgetOverlay.h"
#include "platform/ProcessLimits.h"
#include "shared/QueuedCall.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <mpv/client.h>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int DesignVolume = 50;

// Request ids of the asynchronous commands whose replies matter.
constexpr uint64_t LoadReplyBase = 1ull << 32;
constexpr uint64_t SeekReplyBase = 2ull << 32;
// Observed properties, by their reply ids.
constexpr uint64_t InterlacedObserver = 1;
constexpr uint64_t IdleObserver = 2;

const char* mpvOptions[][2] = {
    {"keepaspect", "no"}, // the video fills the whole area
    {"terminal", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"hr-seek", "yes"}, // MPEG program streams land seconds off without precise seeking
    {"hr-seek-demuxer-offset", "1"},
    {"sub-auto", "no"},
    // No scripts: each runs on a thread of its own that can outlive the player briefly.
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    // Songs are never joined: a fresh audio output per file keeps no pause state of the last.
    {"gapless-audio", "no"},
    {"audio-pitch-correction", "yes"}, // a new speed keeps the key
    // What is queued for the sound card is heard before any change: a vocal switch or a key step
    // is heard only after mpv's buffer and the sound server's have played out (by default 200
    // and 100 ms). 25 ms each still plays on without a break on a busy 2-core PC.
    {"audio-buffer", "0.025"},
    {"pulse-buffer", "25"},
};

const char* softwareOptions[][2] = {
    {"vo", "libmpv"}, {"video-timing-offset", "0"}, // frames are drawn when due, never waited for
};

// The one place where the way of drawing is chosen.
bool UseNativeVideo(MediaPlayer::VideoPath asked)
{
    return asked == MediaPlayer::VideoPath::Native && MpvNativeVideo::Possible();
}

// The way of drawing, in the log once per program.
void SayVideoPath(const QString& line)
{
    static std::once_flag said;
    std::call_once(said, [&line] { qInfo("MediaPlayer: %s", qUtf8Printable(line)); });
}

constexpr double MaxPitchCents = 4800; // four octaves each way
constexpr double MinSpeed = 0.01;      // mpv's range of speed
constexpr double MaxSpeed = 100;

constexpr const char* PreloadedHook = "on_preloaded";

// A note's place in mpv's OSD: the TV area's own size as the event's frame (mpv scales it to the
// picture), white bold letters a tenth of the height with a black outline that reads on any
// picture, centred at the top below the running-text band.
constexpr const char* NoteOverlayId = "1";
constexpr const char* NoteFrameWidth = "1024";
constexpr const char* NoteFrameHeight = "768";
constexpr const char* NoteStyle =
    "{\\an8\\pos(512,96)\\fs76\\b1\\bord5\\shad0\\1c&HFFFFFF&\\3c&H000000&}";

// The note as one ASS event whose text shows as written: its braces and backslashes are never
// read as ASS codes (a word joiner after a backslash ends any code it would start).
QByteArray NoteEvent(const QString& text)
{
    QString shown = QLatin1String(NoteStyle);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            shown += QStringLiteral("\\\u2060");
        else if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            shown += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\N");
        else
            shown += c;
    }
    return shown.toUtf8();
}

double PitchScale(double cents)
{
    return std::exp2(cents / 1200);
}

// Decoders complain of every damaged or cut packet, which karaoke files and seeks in program
// streams are full of; the rest of mpv's errors (a file that does not open, ...) are shown.
bool IsDecoderNoise(const char* prefix)
{
    for (const char* decoder : {"ad", "vd", "ffmpeg/audio", "ffmpeg/video"})
        if (std::strcmp(prefix, decoder) == 0)
            return true;
    return false;
}

// mpv's word for its audio output running dry: what a listener hears as a crackle or a break.
bool IsUnderrun(const mpv_event_log_message& message)
{
    return std::strcmp(message.prefix, "cplayer") == 0 &&
           std::strncmp(message.text, "Audio device underrun", 21) == 0;
}

} // namespace

struct MediaPlayer::Private {
    Private(MediaPlayer& player, KeyEngine engine)
        : q(player)
        , keyEngine(engine)
    {
    }

    MediaPlayer& q;
    mpv_handle* mpv = nullptr;
    std::unique_ptr<MpvSoftwareVideo> video;                 // the software path
    std::unique_ptr<MpvNativeVideo> nativeVideo;             // the native path
    std::vector<std::unique_ptr<MpvWidgetOverlay>> overlays; // drawn by mpv on the native path
    bool deinterlacing = false; // the open file's frames are deinterlaced

    // What the player is made of again when it moves to the software path.
    QString audioOutput;
    QByteArray outputs; // mpv's video outputs on the native path
    // The GPU output could not start: later files go to X11 images alone.
    bool gpuFailed = false;
    QString gpuReason;          // mpv's first word on the GPU output since the current load
    bool videoChecked = false;  // the current load's video output was looked at
    bool sayGpuFailure = false; // the GPU output failed and the log has not said it yet

    QString url;
    PlayState state = Stopped;
    bool wantPlay = false;  // play() asked and not undone by pause, stop or the end
    bool loading = false;   // a load of url is under way or done, not stopped or ended
    bool loaded = false;    // mpv has opened the file of the current load
    bool played = false;    // the current load has reached the playing state
    QString loadError;      // mpv's first error message since the current load began
    int underruns = 0;      // times the sound ran dry since the current load began
    int64_t entryId = -1;   // mpv's playlist entry of the current load; -1 until known
    int64_t startedId = -1; // the entry mpv started last
    uint64_t loadRequest = 0;
    uint64_t seekRequest = 0;
    bool seekQueued = false;
    std::optional<double> seekTarget; // a written position that mpv has not reached yet
    std::optional<int> pendingAudio;  // a stream chosen before the file was open
    int volume = DesignVolume;
    bool mute = false;
    double pitchCents = 0;
    double filterCents = 0; // the key the filter option opens files with
    double speed = 1.0;
    const KeyEngine keyEngine;

    // Two audio streams decoded together (see the top of the file): the channels of each
    // stream in the chooser (1 or 2), 0 when the open file has no chooser.
    int chooserChannels = 0;
    int pair[2] = {0, 1}; // the open file's two streams in the chooser, by index
    std::optional<std::pair<int, int>> songStreams; // the pair asked for the next files
    int chosenStream = 0;   // the chooser's input (0 or 1) that it plays or glides to
    int chooserStart = 0;   // the input the chooser's filter text starts on
    QByteArray bothStreams; // the open file's graph that decodes both streams; empty without one
    int64_t audioTrack = 0; // the track that plays a file without the graph; 0 until known

    QString note; // the note over the video; empty when none
    QTimer noteTime;

    std::atomic_bool eventsPosted{false};
    std::atomic_bool framePosted{false};

    bool Ready() const { return mpv != nullptr; }
    void SetFlag(const char* name, bool value)
    {
        int flag = value ? 1 : 0;
        mpv_set_property(mpv, name, MPV_FORMAT_FLAG, &flag);
    }
    std::optional<double> Double(const char* name) const
    {
        double value = 0;
        if (!Ready() || mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0)
            return std::nullopt;
        return value;
    }
    std::optional<int64_t> Integer(const char* name) const
    {
        int64_t value = 0;
        if (!Ready() || mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value) < 0)
            return std::nullopt;
        return value;
    }
    bool HasAudioTrack(int64_t id) const
    {
        const auto count = Integer("track-list/count");
        for (int64_t i = 0; count && i < *count; ++i) {
            const QByteArray prefix = "track-list/" + QByteArray::number(i) + "/";
            char* type = mpv_get_property_string(mpv, prefix + "type");
            const bool audio = type && std::strcmp(type, "audio") == 0;
            mpv_free(type);
            if (audio && Integer(prefix + "id") == id)
                return true;
        }
        return false;
    }

    void SendPitch();
    void SetFilters();
    void Preloaded(uint64_t hookId);
    void KeepChoiceAcrossReset();
    void Choose(int stream);
    void SendChoice();
    void Load(bool paused);
    void Close();
    void SetState(PlayState newState);
    void CheckPlaying();
    void DrainEvents();
    void HandleEvent(const mpv_event& event);
    void FileOpened();
    void Seek(double seconds);
    void DrawFrame();
    void Deinterlace(bool on);
    void End();
    void SayVideoOutput();
    void Start(bool native);
    void AddOverlay(QWidget* band, QWidget* moving);
    void CheckGpuOutput();
    void SayGpuFailure();
    void CheckVideoShown();
    void MoveToSoftwarePath(const QString& reason);
    bool HasVideoTrack() const;
    void SayUnderruns();
    void DrawNote();
};

MediaPlayer::MediaPlayer(QWidget* parent, const QString& audioOutput, KeyEngine keyEngine,
                         VideoPath videoPath, VideoOutputSetting videoOutput)
    : QWidget(parent)
    , d(std::make_unique<Private>(*this, keyEngine))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::NoContextMenu);
    d->noteTime.setSingleShot(true);
    d->noteTime.setTimerType(Qt::PreciseTimer); // its two seconds, not a twentieth less
    connect(&d->noteTime, &QTimer::timeout, this, [this] {
        d->note.clear();
        d->DrawNote();
    });

    // mpv refuses to start unless numbers are read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    d->audioOutput = audioOutput;
    const bool native = UseNativeVideo(videoPath);
    if (native) {
        const VideoOutputChoice choice = ChooseVideoOutput(videoOutput, FindGpuDevice());
        d->outputs = choice.outputs;
        SayVideoPath(QStringLiteral("mpv draws the video into a window of its own: ") + choice.why);
    } else {
        SayVideoPath(QStringLiteral("mpv draws the video into memory, which the window paints"));
    }
    d->Start(native);
}

void MediaPlayer::Private::Start(bool native)
{
    mpv = mpv_create();
    if (!mpv) {
        qWarning("MediaPlayer: mpv cannot be created");
        return;
    }
    for (const auto& option : mpvOptions)
        if (mpv_set_option_string(mpv, option[0], option[1]) < 0)
            qWarning("MediaPlayer: mpv does not take %s=%s", option[0], option[1]);
    if (native)
        MpvNativeVideo::SetOptions(mpv, outputs);
    else
        for (const auto& option : softwareOptions)
            mpv_set_option_string(mpv, option[0], option[1]);
    if (audioOutput.startsWith(QLatin1String("pcm:"))) {
        mpv_set_option_string(mpv, "ao", "pcm");
        mpv_set_option_string(mpv, "ao-pcm-file", audioOutput.mid(4).toUtf8().constData());
        mpv_set_option_string(mpv, "ao-pcm-waveheader", "yes");
    } else if (!audioOutput.isEmpty()) {
        mpv_set_option_string(mpv, "ao", audioOutput.toUtf8().constData());
    }
    if (mpv_set_option_string(mpv, "af", AudioFilterTexts::KeyFilter(1.0, keyEngine).constData()) <
        0)
        qWarning("MediaPlayer: mpv has no rubberband filter; the key cannot change");
    mpv_set_option_string(mpv, "volume", QByteArray::number(volume).constData());
    mpv_set_option_string(mpv, "mute", mute ? "yes" : "no");
    mpv_set_option_string(mpv, "speed", QByteArray::number(speed, 'g', 17).constData());
    if (mpv_initialize(mpv) < 0) {
        qWarning("MediaPlayer: mpv cannot be initialised");
        mpv_terminate_destroy(mpv);
        mpv = nullptr;
        return;
    }
    // Warnings too: the GPU output's reason when it gives up, and the audio output running dry
    // (HandleEvent shows errors).
    mpv_request_log_messages(mpv, "warn");
    mpv_observe_property(mpv, 0, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, InterlacedObserver, "video-frame-info/interlaced", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, IdleObserver, "idle-active", MPV_FORMAT_FLAG);
    mpv_hook_add(mpv, 0, PreloadedHook, 0);

    if (native) {
        nativeVideo = std::make_unique<MpvNativeVideo>(mpv, &q, [this] { End(); });
    } else {
        video = std::make_unique<MpvSoftwareVideo>(mpv, [this] {
            if (!framePosted.exchange(true))
                QueueCall(&q, [this] { DrawFrame(); });
        });
        if (!video->IsValid())
            qWarning("MediaPlayer: mpv's software video output cannot be created");
    }

    mpv_set_wakeup_callback(
        mpv,
        [](void* context) {
            auto* player = static_cast<MediaPlayer*>(context);
            if (!player->d->eventsPosted.exchange(true))
                QueueCall(player, [player] { player->d->DrainEvents(); });
        },
        &q);
}

MediaPlayer::~MediaPlayer()
{
    d->End();
}

void MediaPlayer::Private::End()
{
    if (!mpv)
        return;
    video.reset(); // the render context goes before the core
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_terminate_destroy(mpv);
    SayUnderruns();
    mpv = nullptr;
    // Nothing is open any more; the calls that follow change nothing.
    wantPlay = loading = loaded = false;
    seekTarget.reset();
    pendingAudio.reset();
}

void MediaPlayer::setURL(const QString& url)
{
    d->url = url;
    d->wantPlay = false;
    if (url.isEmpty())
        d->Close();
    else
        d->Load(/*paused=*/true);
    d->SetState(Stopped);
}

QString MediaPlayer::URL() const
{
    return d->url;
}

MediaPlayer::PlayState MediaPlayer::playState() const
{
    return d->state;
}

QString MediaPlayer::PositionText(double seconds)
{
    const auto whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0LL;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void MediaPlayer::setPitchCents(double cents)
{
    if (!std::isfinite(cents))
        return;
    d->pitchCents = std::clamp(cents, -MaxPitchCents, MaxPitchCents);
    if (d->loading)
        d->SendPitch();
}

double MediaPlayer::pitchCents() const
{
    return d->pitchCents;
}

void MediaPlayer::setSpeed(double speed)
{
    if (!std::isfinite(speed))
        return;
    d->speed = std::clamp(speed, MinSpeed, MaxSpeed);
    if (d->Ready())
        mpv_set_property(d->mpv, "speed", MPV_FORMAT_DOUBLE, &d->speed);
}

double MediaPlayer::speed() const
{
    return d->speed;
}

MediaPlayer::VideoPath MediaPlayer::videoPath() const
{
    return d->nativeVideo ? VideoPath::Native : VideoPath::Software;
}

void MediaPlayer::KeepAboveVideo(QWidget* cover)
{
    if (d->nativeVideo)
        d->nativeVideo->KeepAbove(cover);
}

void MediaPlayer::DrawOnVideo(QWidget* band, QWidget* moving)
{
    if (d->nativeVideo)
        d->AddOverlay(band, moving);
}

void MediaPlayer::Private::AddOverlay(QWidget* band, QWidget* moving)
{
    const int id = int(overlays.size());
    overlays.push_back(std::make_unique<MpvWidgetOverlay>(
        id, band, &q,
        [this](const char** arguments) {
            if (!Ready())
                return;
            if (const int error = mpv_command(mpv, arguments); error < 0)
                qWarning("MediaPlayer: mpv refuses %s: %s", arguments[0], mpv_error_string(error));
        },
        moving));
}

bool MediaPlayer::Private::HasVideoTrack() const
{
    const auto count = Integer("track-list/count");
    for (int64_t i = 0; count && i < *count; ++i) {
        const QByteArray prefix = "track-list/" + QByteArray::number(i) + "/";
        char* type = mpv_get_property_string(mpv, prefix + "type");
        const bool video = type && std::strcmp(type, "video") == 0;
        mpv_free(type);
        int picture = 0; // a cover picture of a sound file is no video
        if (video &&
            (mpv_get_property(mpv, prefix + "albumart", MPV_FORMAT_FLAG, &picture) < 0 || !picture))
            return true;
    }
    return false;
}

void MediaPlayer::Private::CheckGpuOutput()
{
    // mpv tried its outputs in order when the file's video started: one that is not the GPU's,
    // when that came first, means the GPU output could not start. Probing it again for every
    // file would only fail again (and libmpv's X11 connection does not always survive it).
    if (!nativeVideo || gpuFailed || !outputs.startsWith("gpu"))
        return;
    const QString current = q.mpvProperty("current-vo");
    if (current.isEmpty() || current == QLatin1String("gpu"))
        return; // the GPU output, or no output at all (CheckVideoShown)
    gpuFailed = true;
    mpv_set_property_string(mpv, "vo", "x11");
    sayGpuFailure = true; // once mpv's messages of the attempt are read, after its events
}

void MediaPlayer::Private::SayGpuFailure()
{
    sayGpuFailure = false;
    const QString line =
        QStringLiteral("MediaPlayer: the GPU output cannot start (mpv: %1); the video is shown "
                       "as X11 images from now on")
            .arg(gpuReason.isEmpty() ? QStringLiteral("no reason given") : gpuReason);
    qWarning("%s", qUtf8Printable(line));
    emit q.VideoOutputFailed(line);
}

void MediaPlayer::Private::CheckVideoShown()
{
    // The first restart of a file's playback comes once its first frame is ready, so its
    // video has an output by then, or has none at all: the song would play on a black TV.
    if (videoChecked || !loaded || !nativeVideo)
        return;
    videoChecked = true;
    int configured = 0;
    if (mpv_get_property(mpv, "vo-configured", MPV_FORMAT_FLAG, &configured) < 0)
        configured = 0;
    if (configured || !HasVideoTrack())
        return;
    const QString reason = !gpuReason.isEmpty()   ? gpuReason
                           : !loadError.isEmpty() ? loadError
                                                  : QStringLiteral("no reason given");
    // Not inside the event handling: the events are the mpv handle's that goes.
    QMetaObject::invokeMethod(
        &q, [this, reason] { MoveToSoftwarePath(reason); }, Qt::QueuedConnection);
}

void MediaPlayer::Private::MoveToSoftwarePath(const QString& reason)
{
    if (!nativeVideo)
        return;
    // The open file goes on where it was, as it was, on an mpv of the software path.
    const bool reopen = loading;
    const bool play = wantPlay;
    const bool hadPlayed = played;
    const std::optional<double> at = seekTarget ? seekTarget : Double("time-pos");
    const int stream = q.controls.currentAudioLanguageIndex();
    End();
    nativeVideo.reset();
    Start(/*native=*/false);
    // The bands stay mpv's to draw: the software path draws overlays as the native one does,
    // and the widgets are kept off the screen (their native windows could not show through).
    for (const auto& overlay : overlays)
        overlay->SendAgain();
    if (reopen && Ready()) {
        Load(/*paused=*/!play);
        wantPlay = play;
        played = hadPlayed;
        if (at && *at > 0)
            seekTarget = *at;
        if (stream >= 0)
            pendingAudio = stream;
    }
    q.update();
    const QString line =
        QStringLiteral("MediaPlayer: the video found no output (mpv: %1); it is drawn through "
                       "the window from now on")
            .arg(reason);
    qWarning("%s", qUtf8Printable(line));
    emit q.VideoOutputFailed(line);
}

void MediaPlayer::ShowNote(const QString& text, int milliseconds)
{
    if (QThread::currentThread() != thread()) {
        QueueCall(this, [this, text, milliseconds] { ShowNote(text, milliseconds); });
        return;
    }
    d->note = text;
    d->DrawNote();
    d->noteTime.start(std::max(0, milliseconds));
}

QString MediaPlayer::Note() const
{
    return d->note;
}

void MediaPlayer::Private::DrawNote()
{
    if (!Ready())
        return;
    const QByteArray event = NoteEvent(note);
    const char* command[] = {"osd-overlay",
                             NoteOverlayId,
                             note.isEmpty() ? "none" : "ass-events",
                             event.constData(),
                             NoteFrameWidth,
                             NoteFrameHeight,
                             nullptr};
    mpv_command_async(mpv, 0, command);
}

QString MediaPlayer::mpvProperty(const char* name) const
{
    if (!d->Ready())
        return QString();
    char* value = mpv_get_property_string(d->mpv, name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

void MediaPlayer::SetSongStreams(int first, int second)
{
    d->songStreams = std::make_pair(first, second);
}

void MediaPlayer::ReopenAudioOutput()
{
    if (!d->Ready() || !d->loading)
        return;
    // An output that mpv still has (another one of its list) is opened again from the list's
    // start. When its server went away mpv tried the list at once, found none, and dropped the
    // file's sound: its audio chain is built again.
    if (!mpvProperty("current-ao").isEmpty()) {
        const char* command[] = {"ao-reload", nullptr};
        mpv_command_async(d->mpv, 0, command);
    } else if (!d->bothStreams.isEmpty()) {
        // mpv keeps a graph whose text is unchanged, so it is taken down first.
        mpv_set_property_string(d->mpv, "lavfi-complex", "");
        mpv_set_property_string(d->mpv, "lavfi-complex", d->bothStreams.constData());
    } else if (d->audioTrack > 0) {
        mpv_set_property(d->mpv, "aid", MPV_FORMAT_INT64, &d->audioTrack);
    }
}

void MediaPlayer::Private::SendPitch()
{
    if (!Ready())
        return;
    // Fails harmlessly while the file has no audio chain yet; its reconfiguration sends it again.
    const QByteArray scale = QByteArray::number(PitchScale(pitchCents), 'g', 17);
    const char* command[] = {"af-command", AudioFilterTexts::KeyLabel, "set-pitch",
                             scale.constData(), nullptr};
    mpv_command_async(mpv, 0, command);
}

void MediaPlayer::Private::SetFilters()
{
    QByteArray filters = AudioFilterTexts::KeyFilter(PitchScale(filterCents), keyEngine);
    if (chooserChannels > 0) {
        chooserStart = chosenStream;
        filters = AudioFilterTexts::Chooser(chooserChannels, chooserStart) + ',' + filters;
    }
    // An entry whose text is unchanged keeps its filter, and the key filter its live key.
    if (mpv_set_property_string(mpv, "af", filters.constData()) < 0)
        qWarning("MediaPlayer: mpv does not take the audio filters %s", filters.constData());
}

void MediaPlayer::Private::Preloaded(uint64_t hookId)
{
    // The file is open and its decoders not yet started: decode both streams of a two-stream
    // file together. Mono streams stay mono; anything else is made stereo.
    std::vector<int64_t> channels;
    const auto count = Integer("track-list/count");
    for (int64_t i = 0; count && i < *count; ++i) {
        const QByteArray prefix = "track-list/" + QByteArray::number(i) + "/";
        char* type = mpv_get_property_string(mpv, prefix + "type");
        if (type && std::strcmp(type, "audio") == 0)
            channels.push_back(Integer(prefix + "demux-channel-count").value_or(2));
        mpv_free(type);
    }
    // The two streams the song names, or a two-stream file's two.
    const int streams = int(channels.size());
    if (songStreams) {
        pair[0] = songStreams->first;
        pair[1] = songStreams->second;
    } else {
        pair[0] = 0;
        pair[1] = 1;
    }
    const auto lacks = [&](int index) { return index < 0 || index >= streams; };
    if (songStreams && (lacks(pair[0]) || lacks(pair[1])))
        qWarning("MediaPlayer: \"%s\" has %d audio streams and none numbered %d; its first "
                 "stream plays instead",
                 url.toUtf8().constData(), streams, lacks(pair[0]) ? pair[0] : pair[1]);
    const bool chooser = pair[0] != pair[1] && !lacks(pair[0]) && !lacks(pair[1]);
    chooserChannels = !chooser ? 0 : channels[pair[0]] == 1 && channels[pair[1]] == 1 ? 1 : 2;
    // A stream chosen before the file opened is where the chooser starts.
    chosenStream = chooser && pendingAudio == pair[1] ? 1 : 0;
    filterCents = pitchCents; // the file opens in the current key
    const QByteArray graph =
        chooser ? AudioFilterTexts::BothStreams(chooserChannels, pair[0] + 1, pair[1] + 1)
                : QByteArray();
    mpv_set_property_string(mpv, "lavfi-complex", graph.constData());
    bothStreams = graph;
    SetFilters();
    mpv_hook_continue(mpv, hookId);
}

void MediaPlayer::Private::KeepChoiceAcrossReset()
{
    // mpv resets the audio filters on a seek and builds the chooser from its text again.
    if (chooserChannels > 0 && chooserStart != chosenStream)
        SetFilters();
}

void MediaPlayer::Private::Choose(int stream)
{
    if (stream == chosenStream)
        return;
    chosenStream = stream;
    // During a seek the chooser is built anew from its text: it starts on the new stream.
    if (seekTarget)
        KeepChoiceAcrossReset();
    SendChoice();
}

void MediaPlayer::Private::SendChoice()
{
    if (chooserChannels == 0)
        return;
    // The reply is of no use: mpv hands the command to every filter of the chooser's graph and
    // reports the last one's answer, which is a refusal whatever the volume filter did.
    const QByteArray argument = QByteArray::number(chosenStream);
    const char* command[] = {"af-command", AudioFilterTexts::ChooserLabel,
                             AudioFilterTexts::ChooserCommand, argument.constData(), nullptr};
    mpv_command_async(mpv, 0, command);
}

void MediaPlayer::Private::Load(bool paused)
{
    SayUnderruns();
    loading = true;
    loaded = false;
    played = false;
    loadError.clear();
    entryId = -1;
    seekTarget.reset();
    pendingAudio.reset();
    bothStreams.clear();
    audioTrack = 0;
    gpuReason.clear();
    videoChecked = false;
    if (!Ready())
        return;
    SetFlag("pause", paused);
    mpv_set_property_string(mpv, "aid", "auto"); // each file opens on its default stream
    if (nativeVideo)
        nativeVideo->Attach();
    const QByteArray path = url.toUtf8();
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_command_async(mpv, LoadReplyBase + ++loadRequest, command);
}

void MediaPlayer::Private::Close()
{
    SayUnderruns();
    const bool wasOpen = loading;
    loading = false;
    loaded = false;
    entryId = -1;
    seekTarget.reset();
    pendingAudio.reset();
    if (Ready() && wasOpen) {
        const char* command[] = {"stop", nullptr};
        mpv_command_async(mpv, 0, command);
    }
    if (video) {
        video->Clear();
        q.update();
    }
}

void MediaPlayer::Private::Deinterlace(bool on)
{
    if (on == deinterlacing)
        return;
    deinterlacing = on;
    SetFlag("deinterlace", on);
}

void MediaPlayer::Private::SayVideoOutput()
{
    // Which output and decoding mpv settled on, once per program: what a PC's GPU gave.
    static std::once_flag said;
    std::call_once(said, [this] {
        char* output = mpv_get_property_string(mpv, "current-vo");
        char* decoding = mpv_get_property_string(mpv, "hwdec-current");
        qInfo("MediaPlayer: mpv's video output %s, hardware decoding %s", output ? output : "none",
              decoding ? decoding : "no");
        mpv_free(output);
        mpv_free(decoding);
    });
}

void MediaPlayer::Private::SayUnderruns()
{
    // One line per file, when it is closed: a crackling output would flood the log otherwise.
    if (underruns > 0)
        qWarning("MediaPlayer: the sound ran dry %d times while \"%s\" played", underruns,
                 url.toUtf8().constData());
    underruns = 0;
}

void MediaPlayer::Private::SetState(PlayState newState)
{
    if (state == newState)
        return;
    state = newState;
    played = played || (loading && newState == Playing);
    emit q.PlayStateChange(newState);
}

void MediaPlayer::Private::CheckPlaying()
{
    if (!wantPlay || !loaded || state == Playing)
        return;
    int idle = 1;
    if (mpv_get_property(mpv, "core-idle", MPV_FORMAT_FLAG, &idle) >= 0 && !idle)
        SetState(Playing);
}

void MediaPlayer::Private::DrainEvents()
{
    eventsPosted = false;
    while (mpv) {
        mpv_event* event = mpv_wait_event(mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        HandleEvent(*event);
    }
    // mpv hands out its log messages after its events.
    if (sayGpuFailure)
        SayGpuFailure();
    CheckPlaying();
}

void MediaPlayer::Private::HandleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == LoadReplyBase + loadRequest && loading) {
            // The reply names the playlist entry: events of files replaced since are ignored.
            const auto* result = &static_cast<mpv_event_command*>(event.data)->result;
            if (event.error >= 0 && result->format == MPV_FORMAT_NODE_MAP)
                for (int i = 0; i < result->u.list->num; ++i)
                    if (std::strcmp(result->u.list->keys[i], "playlist_entry_id") == 0 &&
                        result->u.list->values[i].format == MPV_FORMAT_INT64)
                        entryId = result->u.list->values[i].u.int64;
        } else if (event.reply_userdata == SeekReplyBase + seekRequest) {
            seekQueued = true;
            if (event.error < 0)
                seekTarget.reset();
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        // Frames of the open file that say they are interlaced turn the deinterlacer on until
        // the next file; the deinterlaced frames say they are not, which leaves it on. Frames of
        // the file before are shown until the open file's first one, hence only once it is open.
        const auto* property = static_cast<mpv_event_property*>(event.data);
        if (event.reply_userdata == InterlacedObserver && loaded &&
            property->format == MPV_FORMAT_FLAG && *static_cast<int*>(property->data))
            Deinterlace(true);
        // Idle: the last file is torn down, and what its threads freed goes back to the system
        // before the next song (the room's memory stays what its first song took).
        if (event.reply_userdata == IdleObserver && property->format == MPV_FORMAT_FLAG &&
            *static_cast<int*>(property->data))
            ReturnFreedMemoryToSystem();
        break;
    }
    case MPV_EVENT_VIDEO_RECONFIG:
        SayVideoOutput();
        break;
    case MPV_EVENT_START_FILE:
        startedId = static_cast<mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (loading && entryId >= 0 && startedId == entryId) {
            CheckGpuOutput();
            FileOpened();
        }
        break;
    case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<mpv_event_hook*>(event.data);
        if (std::strcmp(hook->name, PreloadedHook) == 0)
            Preloaded(hook->id);
        else
            mpv_hook_continue(mpv, hook->id);
        break;
    }
    case MPV_EVENT_AUDIO_RECONFIG:
        if (!loading)
            break;
        if (const auto track = Integer("current-tracks/audio/id"))
            audioTrack = *track;
        // The filters were built anew from their texts.
        KeepChoiceAcrossReset();
        if (filterCents != pitchCents)
            SendPitch();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (seekQueued) {
            seekQueued = false;
            seekTarget.reset();
        }
        CheckVideoShown();
        // A choice made while mpv restarted (a seek) may have reached the chooser that the
        // restart replaced: the new one is told again.
        SendChoice();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event.data);
        if (!loading || end->playlist_entry_id != entryId)
            break; // a file already replaced or stopped
        wantPlay = false;
        Close();
        SetState(Stopped);
        if (end->reason != MPV_END_FILE_REASON_ERROR) {
            emit q.MediaEnded(QString());
            break;
        }
        // mpv's error code is general ("loading failed"); its first message says what failed.
        QString reason = QString::fromUtf8(mpv_error_string(end->error));
        if (!loadError.isEmpty())
            reason += QStringLiteral(" (") + loadError + QLatin1Char(')');
        const QString failure = QStringLiteral("Cannot play \"%1\": %2").arg(url, reason);
        if (played)
            emit q.MediaEnded(failure);
        else
            emit q.StartFailed(failure);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<mpv_event_log_message*>(event.data);
        if (IsUnderrun(*message)) {
            ++underruns;
            break;
        }
        if (IsDecoderNoise(message->prefix))
            break;
        const QByteArray text = QByteArray(message->text).trimmed();
        if (loading && gpuReason.isEmpty() && std::strncmp(message->prefix, "vo/gpu", 6) == 0)
            gpuReason = QString::fromUtf8(text);
        if (message->log_level > MPV_LOG_LEVEL_ERROR)
            break; // a warning is only kept as the GPU output's reason
        qWarning("mpv %s: %s", message->prefix, text.constData());
        if (loading && loadError.isEmpty())
            loadError = QString::fromUtf8(text);
        break;
    }
    default:
        break;
    }
}

void MediaPlayer::Private::FileOpened()
{
    loaded = true;
    Deinterlace(false);
    if (pendingAudio) {
        const int index = *pendingAudio;
        pendingAudio.reset();
        q.controls.setCurrentAudioLanguageIndex(index);
    }
    if (seekTarget)
        Seek(*seekTarget);
}

void MediaPlayer::Private::Seek(double seconds)
{
    KeepChoiceAcrossReset();
    seekTarget = seconds;
    seekQueued = false;
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpv_command_async(mpv, SeekReplyBase + ++seekRequest, command);
}

void MediaPlayer::Private::DrawFrame()
{
    framePosted = false;
    if (video && video->Render(q.size()))
        q.update();
}

void MediaPlayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!d->video) {
        painter.fillRect(event->rect(), Qt::black); // the native window covers it
        return;
    }
    const QImage frame = d->video->Image();
    if (frame.size() == size())
        painter.drawImage(0, 0, frame);
    else
        painter.fillRect(event->rect(), Qt::black);
}

void MediaPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (d->nativeVideo)
        d->nativeVideo->Fit();
    d->DrawFrame();
}

// Controls

void MediaPlayer::Controls::play()
{
    Private& d = *player_.d;
    if (d.url.isEmpty() || !d.Ready())
        return;
    d.wantPlay = true;
    if (!d.loading)
        d.Load(/*paused=*/false); // stopped or ended: from the beginning again
    else
        d.SetFlag("pause", false);
    d.CheckPlaying();
}

void MediaPlayer::Controls::pause()
{
    Private& d = *player_.d;
    if (!d.loading || !(d.wantPlay || d.state == Playing))
        return;
    d.wantPlay = false;
    d.SetFlag("pause", true);
    d.SetState(Paused);
}

void MediaPlayer::Controls::stop()
{
    Private& d = *player_.d;
    d.wantPlay = false;
    d.Close();
    d.SetState(Stopped);
}

double MediaPlayer::Controls::currentPosition() const
{
    const Private& d = *player_.d;
    if (d.seekTarget)
        return *d.seekTarget;
    if (!d.loaded)
        return 0;
    return std::max(0.0, d.Double("time-pos").value_or(0));
}

void MediaPlayer::Controls::setCurrentPosition(double seconds)
{
    Private& d = *player_.d;
    if (!d.loading || !d.Ready() || !std::isfinite(seconds))
        return;
    seconds = std::max(0.0, seconds);
    if (d.loaded)
        d.Seek(seconds);
    else
        d.seekTarget = seconds; // sought once the file is open
}

QString MediaPlayer::Controls::currentPositionString() const
{
    return player_.d->loaded ? PositionText(currentPosition()) : QStringLiteral("00:00");
}

int MediaPlayer::Controls::currentAudioLanguageIndex() const
{
    const Private& d = *player_.d;
    if (d.pendingAudio)
        return *d.pendingAudio;
    if (!d.loaded)
        return -1;
    if (d.chooserChannels > 0)
        return d.pair[d.chosenStream];
    const auto id = d.Integer("current-tracks/audio/id");
    return id ? int(*id - 1) : -1;
}

void MediaPlayer::Controls::setCurrentAudioLanguageIndex(int index)
{
    // Callable from any thread: the choice is carried over to the window thread.
    if (QThread::currentThread() != player_.thread()) {
        QueueCall(&player_, [this, index] { setCurrentAudioLanguageIndex(index); });
        return;
    }
    Private& d = *player_.d;
    if (index < 0 || !d.loading || !d.Ready())
        return;
    if (!d.loaded) {
        d.pendingAudio = index; // chosen once the file is open
        return;
    }
    // A stream the file does not have leaves the current one playing, unless the song names it:
    // the first stream plays then (the file's opening said so once).
    if (d.chooserChannels > 0) {
        if (index == d.pair[0] || index == d.pair[1])
            d.Choose(index == d.pair[1] ? 1 : 0);
        return;
    }
    int64_t id = int64_t(index) + 1;
    if (!d.HasAudioTrack(id)) {
        if (!d.songStreams || (index != d.songStreams->first && index != d.songStreams->second))
            return;
        id = 1;
    }
    mpv_set_property(d.mpv, "aid", MPV_FORMAT_INT64, &id);
}

// Media

double MediaPlayer::Media::duration() const
{
    const Private& d = *player_.d;
    if (!d.loaded)
        return 0;
    return std::max(0.0, d.Double("duration").value_or(0));
}

// Settings

int MediaPlayer::Settings::volume() const
{
    return player_.d->volume;
}

void MediaPlayer::Settings::setVolume(int volume)
{
    Private& d = *player_.d;
    d.volume = std::clamp(volume, 0, 100);
    double value = d.volume;
    if (d.Ready())
        mpv_set_property(d.mpv, "volume", MPV_FORMAT_DOUBLE, &value);
}

bool MediaPlayer::Settings::mute() const
{
    return player_.d->mute;
}

void MediaPlayer::Settings::setMute(bool mute)
{
    Private& d = *player_.d;
    d.mute = mute;
    if (d.Ready())
        d.SetFlag("mute", mute);
}
