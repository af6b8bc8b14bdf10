// The player window itself: its creation, the preparation step five seconds later, closing, and
// the activity log written when it is destroyed. Its controls are built in PlayerLayout.cpp; each
// subsystem works on them from its own file (see Tfplayer.h).
#include "player/Tfplayer.h"

#include "audio/TAudioVolume.h"
#include "data/Tfmodule.h"
#include "platform/DbWaits.h"
#include "platform/LogListBox.h"
#include "platform/MediaPlayer.h"
#include "platform/Pictures.h"
#include "platform/RunningTextMovie.h"
#include "platform/TPanelTransparent.h"
#include "platform/TimerControl.h"
#include "platform/UnhandledFailure.h"
#include "platform/WindowThread.h"
#include "player/JournalRecovery.h"
#include "player/LogFile.h"
#include "player/LogJournal.h"
#include "player/PromoFiles.h"
#include "player/TTimerThread_wmp.h"
#include "shared/Failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

Tfplayer::Tfplayer(Tfmodule& module, QWidget* parent)
    : QWidget(parent)
    , module(module)
    , SpCallAuthen(&module.AdoAuthen, QStringLiteral("SpCallAuthen"))
    , runningTexts(module)
{
    setWindowTitle(QStringLiteral("player"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(0, 0, 2304, 1067);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    setFont(tahoma);

    // Without an output device to control the window cannot be made (the failure goes to the
    // window's maker).
    volwin = new TAudioVolume(this);
    BuildTouchArea();
    BuildSearchState();
    BuildTvArea();
    BuildDiagnosticStrip();
    BuildTimers();
    connect(Button1, &QPushButton::clicked, qApp, &QApplication::quit);
    connect(Button2, &QPushButton::clicked, qApp, &QApplication::quit);
    connect(wmp, &MediaPlayer::PlayStateChange, this, &Tfplayer::wmpPlayStateChange);
    connect(volwin, &TAudioVolume::SoundServerBack, this, &Tfplayer::volwinSoundServerBack);
    connect(wmp, &MediaPlayer::MediaEnded, this, &Tfplayer::SongEndedByItself);
    connect(wmp, &MediaPlayer::StartFailed, this, &Tfplayer::SongStartFailed);
    connect(wmp, &MediaPlayer::VideoOutputFailed, this, &Tfplayer::AddLog);
    connect(&playback.Retry().Timer(), &QTimer::timeout, this, &Tfplayer::QueueRetryTimer);
    PublishStatusAtEachStep();

    // A failure of the unguarded first steps ends creation early; the window still exists.
    try {
        FormCreate();
    } catch (const std::exception& failure) {
        ReportUnhandledFailure(failure);
    }
    StartLogJournal();
}

Tfplayer::~Tfplayer()
{
    // Nothing new starts while the window ends: the command server stops first (requests that
    // wait for this thread give up) and steps posted to this thread are dropped, so no song
    // starts whose clock would never be stopped. Then the clocks end and the log is written.
    SetHandOverEnd({});
    // Nor does the end wait for the database: a call made meanwhile (a timer's poll while the
    // clocks end) fails at once.
    DbCancellation ending;
    ending.Give();
    const WatchedDbCancellation noDatabaseWaits(ending);
    SetWindowThreadClosing(true);
    remote.StopCommandServer();
    StopClockThreads();
    try {
        FormDestroy();
    } catch (const std::exception& failure) {
        ReportUnhandledFailure(failure);
    }
    // Lines that other threads still add never reach the journal, which goes before the log.
    MemLog.CopyLinesTo({});
    SetWindowThreadClosing(false);
}

QString Tfplayer::ProgramFile(const QString& relative) const
{
    return NativePath(module.FullPath + relative);
}

void Tfplayer::FormCreate()
{
    CekAkses = 0;
    Update();
    Edit1->clear();
    runningTexts.Restart();
    Edit1->clear();

    CreateRunningTextBand();

    AddLog(QStringLiteral("Form Create Fplayer"));
    LoggedStep(QStringLiteral("Create "), [&] {
        LoadAnimation(Image1, ProgramFile(QStringLiteral("tools\\gambar\\loading.gif")));
        tmr_prepare = 0;
        keyTempo->Reset();
        playback.ClearSongId();
        ResetRoomFields();
        resize(width(), module.monitor == 1 ? 1068 : 768);
        lbluser->setText(QStringLiteral("Zevrana"));
        lblroom->setText(QStringLiteral("Zevrana"));
        lbljam->setText(QStringLiteral("00:00"));
        LPlayNow->setText(QStringLiteral("No Song"));
        pSiGol = 0;
        pSiKat = 0;
        edtcari->clear();
        playback.SetVocalWanted(false);
        cbtitsing->setCurrentIndex(1);
        cbMode->setCurrentIndex(0);
        pnlStanby->setGeometry(0, 0, 1280, 768);
        timerwmp->clear();
        SetTimerInterval(timerImage, module.intervalpromo);
        LoadFirstPromoPicture();
        // The folder is joined to a second separator, which the file system takes as one.
        LoadPicture(imgtitsing, module.FullPath + QStringLiteral("\\tools\\gambar\\switch.jpg"));
    });
}

void Tfplayer::CreateRunningTextBand()
{
    panel = new TPanelTransparent(this);
    panel->setGeometry(1280, 0, 1024, 70);
    // The panel's own colour, which it never paints; a selector keeps it off the band's picture
    // and labels, which show what lies behind them where they paint nothing.
    panel->setObjectName(QStringLiteral("panel"));
    panel->setStyleSheet(QStringLiteral("#panel { background: red; }"));
    imgrunning = new QLabel(panel);
    imgrunning->setGeometry(panel->rect());
    imgrunning->setScaledContents(true);

    const auto bandLabel = [this](int left) {
        auto* label = new QLabel(panel);
        label->setGeometry(left, 41, 145, 24);
        QFont font = label->font();
        font.setPointSize(14);
        label->setFont(font);
        return label;
    };
    runningtext = new RunningTextMovie(panel);
    runningtext->setGeometry(193, 8, 640, 41);
    runningtext->Movie = ProgramFile(QStringLiteral("tools\\gambar\\runningtext.swf"));
    runningtext->SetVariable(QLatin1String(RunningTextMovie::TextVariable), QStringLiteral(" "));
    connect(runningtext, &RunningTextMovie::FSCommand, this,
            [this](const QString& command, const QString& args) {
                try {
                    runningtextFSCommand(command, args);
                } catch (const std::exception& failure) {
                    ReportUnhandledFailure(failure);
                }
            });
    lbl01 = bandLabel(8);
    lbl02 = bandLabel(872);
    panel->raise();
    panel->hide();
    wmp->DrawOnVideo(panel, runningtext);
    // The band's picture comes last: when it is missing, creation ends here, but every band
    // object that playback writes to exists.
    LoadPicture(imgrunning, ProgramFile(QStringLiteral("tools\\gambar\\listatas.png")));
}

void Tfplayer::ResetRoomFields()
{
    LbHistory->clear();
    LB0->clear();
    LB1->clear();
    Sys_idroom->setValue(0);
    Sys_Room->clear();
    Sys_Port->setValue(0);
    Sys_Channel->clear();
    lblkey->clear();
    Sys_Players->setCurrentIndex(0);
    Sys_Status->setCurrentIndex(0);
    Sys_User->clear();
    Sys_Jam->setDateTime(QDateTime::currentDateTime());
    Sys_Durasi->setValue(0);
}

void Tfplayer::LoadFirstPromoPicture()
{
    fileimagepromo = PromoFiles(module.PromoFolder);
    indeximage = 0;
    if (fileimagepromo.isEmpty())
        throw Failure(QStringLiteral("List index out of bounds (0)"));
    LoadPicture(imgpromo, module.PromoFolder + QLatin1Char('/') + fileimagepromo.first());
}

void Tfplayer::TimerPreparationTimer()
{
    ++tmr_prepare;
    if (tmr_prepare != 5)
        return;
    LoggedStep(QStringLiteral("TimerPreparation "), [&] {
        AddLog(QStringLiteral("Form Fplayer Preparetion"));
        lblCountPlaylist->setText(QStringLiteral("0"));
        btclear->hide();
        play_promo();
        keyTempo->LoadPage(module.FullPath + QStringLiteral("CaApi.htm"));
        emit Preparing();
        // The master volume starts at VolAwal, also when the bar already stands there.
        volwin->SelectAudioDevice(std::uint32_t(module.iVolMas));
        barVol->setValue(module.iVolAwal);
        volwin->SetMasterVolume(float(module.iVolAwal / 100.0));
        connect(barVol, &QSlider::valueChanged, this, &Tfplayer::barVolChange,
                Qt::UniqueConnection);
        cbtitsing->setCurrentIndex(1);
        LBMain->clear();
        tmr_prepare = 10;
        TimerPreparation->stop();
        AdvPanel1->hide();
        PlaylistView();
        timerwmp->setText(QStringLiteral("00:00"));
        GantiChanel();
    });
}

void Tfplayer::barVolChange()
{
    LoggedStep(QStringLiteral("Change Volume "), [&] {
        volwin->SetMasterVolume(float(double(barVol->value()) / barVol->maximum()));
    });
}

void Tfplayer::volwinSoundServerBack(qint64 awayMilliseconds)
{
    // volwin has set the volume again; the song in play lost its sound with the server.
    wmp->ReopenAudioOutput();
    const TDeviceInfo device = volwin->SelectedDevice();
    const QString volume =
        device.DeviceId.isEmpty()
            ? QStringLiteral("no output device selected")
            : QStringLiteral("volume %1 on %2").arg(barVol->value()).arg(device.DeviceName);
    AddLog(QStringLiteral("Sound server back after %1 s: %2")
               .arg(double(awayMilliseconds) / 1000, 0, 'f', 1)
               .arg(volume));
}

void Tfplayer::FormCloseQuery()
{
    wmp->controls.stop();
    QApplication::quit();
}

void Tfplayer::FormClose()
{
    wmp->controls.stop();
    QApplication::quit();
}

void Tfplayer::StopClockThreads()
{
    // Clock threads hand their ticks to this window and wait; each is asked to stop, and the
    // window keeps taking up (and dropping) their ticks until every one has ended.
    playback.FinishClock();
    while (TTimerThread_wmp::Running() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Tfplayer::closeEvent(QCloseEvent* event)
{
    // Closing never asks for confirmation: it ends the program.
    FormCloseQuery();
    FormClose();
    event->accept();
    emit Closed();
}

void Tfplayer::StartLogJournal()
{
    // Logs that runs left in journals are saved first, so they keep the numbers before this
    // run's. A journal that cannot be saved stays for the next start, and this run's journal
    // starts all the same. A log folder that cannot be written costs one line each: the room
    // goes on, and the log is still written at close when it can be.
    const QString folder = module.FullPath + QStringLiteral("log");
    LoggedStep(QStringLiteral("Log journal "), [&] { SaveUnclosedJournals(folder); });
    LoggedStep(QStringLiteral("Log journal "), [&] {
        MemLogJournal = LogJournal::Start(folder, [this](const QString& report) {
            AddLog(QStringLiteral("Log journal ") + report);
        });
        MemLog.CopyLinesTo(
            [journal = MemLogJournal.get()](const QString& line) { journal->Append(line); });
    });
}

namespace {

// Says on the standard error (the unit's journal) where the lines of a log that could not be
// written at close are.
void ReportLogFileFailure(const std::exception& failure, LogJournal* journal)
{
    QString kept = QStringLiteral("no run file keeps its lines");
    if (journal)
        kept = QStringLiteral("the run file \"%1\" keeps %2 for the next start")
                   .arg(journal->Path(), journal->IsWriting()
                                             ? QStringLiteral("its lines")
                                             : QStringLiteral("the lines it could take"));
    std::fprintf(stderr, "roomplayer: the log cannot be written at close: %s; %s\n",
                 FailureMessage(failure).toLocal8Bit().constData(), kept.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void Tfplayer::FormDestroy()
{
    // The server goes first; requests waiting for this thread give up.
    remote.StopCommandServer();
    remote.DropServerLog();
    bool logSafe = true;
    if (!MemLog.IsEmpty()) {
        AddLog(QLatin1String(kClosingMessage));
        try {
            WriteNumberedLogFile(module.FullPath + QStringLiteral("log"), MemLog.FileContent());
            MemLog.Clear();
        } catch (const std::exception& failure) {
            logSafe = false;
            // The program is ending: nobody is there to answer a box, and a stop must not wait
            // for one. The journal keeps the lines and this failure for the next start.
            AddLog(QStringLiteral("Log file ") + FailureMessage(failure));
            ReportLogFileFailure(failure, MemLogJournal.get());
        }
    }
    // Lines that other threads still add never reach the journal, which goes only once the log
    // file is safe.
    MemLog.CopyLinesTo({});
    if (!MemLogJournal)
        return;
    if (logSafe)
        MemLogJournal->Remove();
    else
        MemLogJournal->Stop();
}
