#pragma once

#include "catalogue/RoomQueue.h"
#include "catalogue/SongSearch.h"
#include "media/KeyTempo.h"
#include "media/RunningTextCycle.h"
#include "media/TvNotes.h"
#include "platform/DbDataset.h"
#include "player/ActivityLog.h"
#include "player/SongPlayback.h"
#include "remote/AudioProcessor.h"
#include "remote/RoomControls.h"
#include "remote/RoomRemote.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class DesignPicture;
class LogJournal;
class LogListBox;
class MediaPlayer;
class TAudioVolume;
class RunningTextMovie;
class QrPaintBox;
class SmoothListBox;
class Tfmodule;

// The player window: the touch area (x 0-1279), the TV area (x 1280-2303), both 768 high, and
// the diagnostic strip below them, shown only when the window is 1068 high. Controls are fields
// named as the rest of the program knows them; each subsystem works on them from its own file.
// The controllers reach the room through `remote`, which the window gives its controls to.
class Tfplayer : public QWidget, public RoomControls {
    Q_OBJECT
public:
    explicit Tfplayer(Tfmodule& module, QWidget* parent = nullptr);
    ~Tfplayer() override;

    // Activity log (safe from any thread).
    void AddLog(const QString& message) { MemLog.AddLog(message); }
    bool LoggedStep(const QString& context, const std::function<void()>& step)
    {
        return MemLog.LoggedStep(context, step);
    }
    ActivityLog MemLog{QStringLiteral("MemLog")};
    // The log's journal in the log folder while the window lives (none when it cannot be kept).
    std::unique_ptr<LogJournal> MemLogJournal;

    Tfmodule& module;

    // Fields set by creation.
    int CekAkses = 0;
    int tmr_prepare = 0;
    int pSiGol = 0;
    int pSiKat = 0;

    // The playback: the current song, its flags, its clock and its end. The window's handlers
    // (player/PlaybackEngine.cpp, PlaybackClock.cpp, VocalSwitch.cpp) show what it reports.
    SongPlayback playback{module, this, [this] { TimerTick(); }};

    // Drive letters of the song shares, in mapping order (filled by the start-up sequence).
    QStringList Shared;

    // Promo screen: the names in the promo folder, read once at creation, and the one shown.
    QStringList fileimagepromo;
    int indeximage = 0;

    // The session of the room.
    QDateTime sjam;
    double sdur = 0;
    QString suser;
    double mnt = 0;
    double durasi = 0;
    QString Fdurasi;

    // Remote control: the caption saved by a controller's pause, the microphone level last sent
    // to the audio processor, the pairing symbol, and the controllers' side of the room.
    QString savepause;
    int volMic = 0;
    QImage QRCodeBitmap;
    ModuleAudioProcessor audioProcessor{module};
    RoomRemote remote{*this, audioProcessor, MemLog, *this};

    // Call datasets of the window.
    StoredProcDataset SpCallAuthen;

    // The room's services, which own their data; the window shows what they give.
    SongSearch songSearch{module, this,
                          [this](const SongSearchResult& found) { ShowFoundSongs(found); }};
    // The session monitor's polls of the room record, which the window never waits for.
    CatalogueWorker roomRecordPoll{this};
    // Room activation's reads of the room record ("GO#"), each applied when it arrives.
    CatalogueWorker roomRecordRead{this, CatalogueWorker::Policy::EveryCallInOrder};
    // The room's queue, listed off the window thread into the playlist view.
    RoomQueue roomQueue{module, this,
                        [this](const QueueListing& queue) { ShowQueueListing(queue); }};
    RunningTextCycle runningTexts;
    std::unique_ptr<KeyTempo> keyTempo; // made with the TV area's media player
    std::unique_ptr<TvNotes> tvNotes;   // made with the TV area's media player and promo panel

    // Touch area.
    DesignPicture* imgscreen = nullptr;
    QLabel* lbluser = nullptr;
    QLabel* lbljam = nullptr;
    QLabel* lblroom = nullptr;
    QLabel* LPlayNow = nullptr;
    QLabel* LNextSong = nullptr;
    QSlider* ProgBar = nullptr;
    QLabel* timerwmp = nullptr;
    QLabel* lblCountPlaylist = nullptr;
    QLabel* lblkey = nullptr;
    SmoothListBox* lvPlaylist = nullptr;
    SmoothListBox* AdvSonglist = nullptr;
    QLineEdit* edtcari = nullptr;
    QLabel* imgtitsing = nullptr;
    QLabel* lblcari = nullptr; // over the song list: a search that waits, or was not answered
    QTimer* tmrcari = nullptr; // shows a search that waits as waiting
    QComboBox* cbtitsing = nullptr;
    QFrame* AdvPanel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* pnlStanby = nullptr;
    DesignPicture* hotstart = nullptr;
    QPushButton* btStart = nullptr;
    QLineEdit* AEViewChannel = nullptr;
    QFrame* AdvPanel2 = nullptr;
    QrPaintBox* PaintBox1 = nullptr;
    QLabel* Label16 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // TV area.
    MediaPlayer* wmp = nullptr;
    QFrame* pnlpromo = nullptr;
    QLabel* imgpromo = nullptr;
    QFrame* panel = nullptr; // running-text band over the top of the TV area
    QLabel* imgrunning = nullptr;
    RunningTextMovie* runningtext = nullptr;
    QLabel* lbl01 = nullptr;
    QLabel* lbl02 = nullptr;

    // Diagnostic strip.
    QSpinBox* Sys_idroom = nullptr;
    QLineEdit* Sys_Room = nullptr;
    QSpinBox* Sys_Port = nullptr;
    QLineEdit* Sys_Channel = nullptr;
    QComboBox* Sys_Players = nullptr;
    QComboBox* Sys_Status = nullptr;
    QLineEdit* Sys_User = nullptr;
    QDateTimeEdit* Sys_Jam = nullptr;
    QSpinBox* Sys_Durasi = nullptr;
    LogListBox* LbHistory = nullptr;
    LogListBox* LBMain = nullptr;
    LogListBox* LB0 = nullptr;
    LogListBox* LB1 = nullptr;
    QSlider* barVol = nullptr;
    QPushButton* btclear = nullptr;
    QComboBox* cbMode = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QSpinBox* SpinEdit4 = nullptr;
    QPushButton* btQr = nullptr;

    // Timers.
    QTimer* TimerPreparation = nullptr;
    QTimer* TmrHandle = nullptr;
    QTimer* timerImage = nullptr;
    QTimer* timerChannel = nullptr;
    QTimer* Timer1 = nullptr;

    // The handlers, grouped by the file that defines them.

    // Tfplayer.cpp: the window's life.
    void TimerPreparationTimer();
    void FormClose();
    void FormCloseQuery();
    void barVolChange();                                 // master volume of the audio output device
    void volwinSoundServerBack(qint64 awayMilliseconds); // the log line, the song's sound again
    TAudioVolume* volwin = nullptr;

    // player/QueueView.cpp: the queue is listed off the window thread and returns at once; the
    // list, its count and the next song are shown when the listing comes back, and then `then`
    // runs with it (also when it failed: the list then stays as it was).
    void PlaylistView(RoomQueue::Then then = {});
    void ShowQueueListing(const QueueListing& queue);
    // player/SearchView.cpp
    void CariProcedur(int MYlimit, int TiSing, int siGol, int siKat, int siMod,
                      const QString& keyword);
    void CurrentSearch(); // the search with the window's current text, field, mode and filters
    void ShowFoundSongs(const SongSearchResult& found);
    void edtcariChange();
    void Timer1Timer();
    void cbModeChange();

    // player/PromoScreen.cpp
    void play_promo();
    void timerImageTimer();
    // player/PlaybackEngine.cpp
    void next_lagu();
    void PlayingFromProcedure(const QString& CallSp);
    void JustPlay();
    void wmpPlayStateChange(int NewState);
    void FrezeON();
    // player/PlaybackClock.cpp: one tick of the clock thread, on the window thread.
    void TimerTick();
    // player/VocalSwitch.cpp
    void gantiVocal();
    // player/SessionMonitor.cpp
    void TmrHandleTimer();
    void Sys_PlayersChange();

    // player/RunningTextView.cpp
    void runningtextFSCommand(const QString& command, const QString& args);
    // player/KeyTempoView.cpp: key and tempo steps, and the key shown.
    void Chrono(int Icontrol, int Value);
    void CallFoo(const QString& S);
    QSpinBox* SpinEdit3 = nullptr;

    // player/Pairing.cpp: pairing, the command server on the room's port, and the QR panel.
    void GantiChanel();
    void KonekPortOrPipe();
    void timerChannelTimer();
    // After a refresh: the QR symbol of [Linux] PairingUrl for this channel and code, if set.
    void ShowPairingUrl(const QString& channel, const QString& code);
    void Update();
    void btQrClick();

    // player/WindowRoomControls.cpp: what the controllers do to the room, on the window thread.
    void ReadRoomRecordThen(std::function<void(const RoomRecordArrival&)> arrived) override;
    void Standby() override;
    void Pause() override;
    std::optional<int> Resume() override;
    void PlaySong(int song) override;
    void PlayQueueHead() override;
    void PlayWhatIsWaiting() override;
    void StopToPromo() override;
    PlaybackPosition Position() override;
    PlaybackPosition SeekBy(double seconds) override;
    PlaybackPosition SeekTo(int seconds) override;
    void SetMuted(bool muted) override;
    PlaybackStatus Status() override;
    void ShowQueue() override;
    void ShowQueueThen(std::function<void()> shown) override;
    std::optional<int> QueueHead() override;
    void HidePromo() override;
    bool PromoPanelShown() override;
    bool PromoRunning() override;
    int SetMasterVolume(int volume) override;
    void SetVocal(bool on) override;
    void ChangeKeyOrTempo(int step) override;
    void SetKey(int slider) override;
    int MicrophoneLevel() override;
    void SetMicrophoneLevel(int level) override;
    void SetSearchText(const QString& text) override;
    void ClearSearchText() override;
    void SetSearchGroup(int group) override;
    void SetSearchField(bool byArtist) override;
    void SetSearchMode(int mode) override;
    void Search() override;
    void SearchForNewMode() override;
    void ShowRequest(const QStringList& parts) override;
    void ShowServerLines(const QStringList& lines) override;
    void ShowRequestEnds(const std::vector<RequestEnd>& ends) override;
    void ShowRequestCount(int count) override;

signals:
    // The preparation step is changing the start-up window into its monitoring note.
    void Preparing();
    // The window was closed (the program is ending).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // player/PlayerLayout.cpp
    void BuildTouchArea();
    // player/SearchView.cpp
    void BuildSearchState();
    void ShowSearchState(const QString& text); // empty: nothing shown
    void BuildTvArea();
    void BuildDiagnosticStrip();
    void BuildTimers();

    // Tfplayer.cpp
    void FormCreate();
    void CreateRunningTextBand();
    void ResetRoomFields();
    void LoadFirstPromoPicture();
    void FormDestroy();
    void StartLogJournal();
    void StopClockThreads();
    QString ProgramFile(const QString& relative) const;

    // player/PlaybackEngine.cpp: songs that do not start, and the queue's head taken off the
    // window thread, tried again while the database does not answer.
    void SongStartFailed(const QString& failure);
    void SongEndedByItself(const QString& failure);
    void SongDidNotStart(const QString& context, const QString& reason, bool endedEarly);
    void MoveOnInQueue(int take, const QueueListing& queue);
    void TakeQueueEntry(int take, int entry);
    void ShowPromoWhileTaking(int take);
    void QueueEntryTaken(const TakenEntry& taken);
    void QueueStartUnanswered(const QString& failure);
    void QueueRetryTimer();
    void QueueLooked(std::optional<int> entries);

    // player/SessionMonitor.cpp: the room's record from "CekRoom_id(" into the room fields of
    // the diagnostic strip; the values that callers keep besides are returned.
    struct RoomRecord {
        int status = 0;
        int players = 0;
        QDateTime jam;
        int durasi = 0;
        QString namaroom;
        QString user;
    };
    // What one poll of the monitor gave: the record when it was read, and why the poll failed.
    struct PolledRoom {
        std::optional<RoomRecord> record;
        bool ended = false; // the session ended, and the queue was emptied
        QString failure;
    };
    static RoomRecord RoomRecordOf(const StoredProcDataset& dataset); // raises for bad values
    static RoomRecord ReadRoomRecord(DbConnection& session, const QString& readRecord);
    RoomActivation Activate(const RoomRecord& record); // WindowRoomControls.cpp
    void ShowRoomRecord(const RoomRecord& record);
    void StartRoomRecordPoll();
    void ShowPolledRoom(const PolledRoom& polled, int readsAtStart);
    void ShowSessionTime(); // the user and the elapsed time, from the session's values
    // Activation's reads of the record, counted as they are handed over and as they arrive: a
    // poll started before either is not shown.
    int roomRecordReads = 0;

    // player/WindowRoomControls.cpp: the commands that only read are answered from a snapshot
    // that the window pushes to `remote` at the end of each of its steps.
    void PublishStatusAtEachStep();
    void PublishStatus(bool readLength);
    PlaybackStatus StatusWithLength(double mediaLength);
    int publishedPlayState = -1;
    double publishedLength = 0;
};
