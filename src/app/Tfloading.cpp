#include "app/Tfloading.h"

#include "app/MarqueeStrip.h"
#include "audio/TAudioVolume.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/ComputerName.h"
#include "platform/DbConnection.h"
#include "platform/DbConnectionString.h"
#include "platform/KioskGuard.h"
#include "platform/MessageBoxes.h"
#include "platform/NetworkDrives.h"
#include "platform/PingHost.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

NetworkDriveCommands DriveCommands(const Tfmodule& module)
{
    return {module.DriveRoot, module.MountCommand, module.UnmountCommand, module.TimeCommand};
}

// Runs one step; a failure shows a box with the step's prefix and the failure's message.
template <class Step> void Guarded(const QString& prefix, Step step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        ShowMessage(prefix + FailureMessage(failure));
    }
}

// Keeps the start-up timer resting while a step waits, so that the next step never runs inside
// this one's wait; it ticks again afterwards, unless the program is ending.
class TimerRest {
public:
    TimerRest(QTimer* timer, const bool& ending)
        : timer_(timer)
        , ending_(ending)
        , wasTicking_(timer->isActive())
    {
        timer_->stop();
    }
    ~TimerRest()
    {
        if (wasTicking_ && !ending_)
            timer_->start();
    }
    TimerRest(const TimerRest&) = delete;
    TimerRest& operator=(const TimerRest&) = delete;

private:
    QTimer* timer_;
    const bool& ending_;
    bool wasTicking_;
};

} // namespace

Tfloading::Tfloading(Tfmodule& module)
    : module(module)
    , SpCall(&module.AdoConn, QStringLiteral("SpCall"))
    , SpCallAuthen(&module.AdoAuthen, QStringLiteral("SpCallAuthen"))
{
    setWindowTitle(QStringLiteral("loading"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(452, 95);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Label1 = new QLabel(QStringLiteral("Monitoring........."), this);
    Label1->move(8, 8);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label2 = new QLabel(QStringLiteral("Loading....."), this);
    Label2->move(24, 27);
    Label2->setStyleSheet(
        QStringLiteral("color: white; font-family: Tahoma; font-size: 15px; font-weight: bold;"));
    marquee = new MarqueeStrip(this);
    marquee->setGeometry(24, 51, 400, 20);
    lblMenunggu = new QLabel(this);
    lblMenunggu->setGeometry(24, 74, 420, 18);
    lblMenunggu->setStyleSheet(
        QStringLiteral("color: white; font-family: Tahoma; font-size: 12px;"));
    lblMenunggu->hide();
    databaseWait_ = StartupWait(lblMenunggu);
    soundWait_ = StartupWait(lblMenunggu);
    spidroom = new QSpinBox(this);
    spidroom->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    spidroom->hide();

    tmrloading = new QTimer(this);
    tmrloading->setInterval(1000);
    connect(tmrloading, &QTimer::timeout, this, &Tfloading::tmrloadingTimer);
    tmrloading->start();

    Guarded(QStringLiteral("mapped "), [this] { FormCreate(); });
}

Tfloading::~Tfloading()
{
    // The order matters: the worker is told to stop, then the player goes, then the worker object.
    // Left to the automatic destruction, finished_ and the other members declared after FThread
    // would be gone before the worker.
    FormDestroy();
    player.reset(); // writes the activity log
    FThread.reset();
}

void Tfloading::FormCreate()
{
    KioskGuardOn();
    FThread = std::make_unique<ThreadDataKoneksi>(module, this, this);
    NamaPC = ComputerName();
    iloading = 0;
    Label1->hide();
    unMAP();
}

// Runs at creation and again from both close handlers, so one close runs it twice. Emptying the
// set lets letters mapped earlier be used again.
void Tfloading::unMAP()
{
    const NetworkDriveCommands commands = DriveCommands(module);
    DropNetworkDrives(commands);
    drivesMapped_.clear();
    // The drop runs without waiting for it; a moment's pause lets it begin before the clock is
    // set from the time server, so that the two commands do not start at the same instant.
    QThread::msleep(100);
    SetClockFrom(commands, module.ServerTransaksi);
}

void Tfloading::tmrloadingTimer()
{
    try {
        // Raised before the step runs, so a failed step is not repeated: the next tick goes on to
        // the next one. Tick 2 and those after 5 do nothing.
        ++iloading;
        switch (iloading) {
        case 1:
            Guarded(QStringLiteral("loading 1 "), [this] { ConnectBoth(); });
            break;
        case 3:
            Guarded(QStringLiteral("loading 3 "), [this] { AskRoomId(); });
            break;
        case 4:
            Guarded(QStringLiteral("loading 4 "), [this] { CreatePlayerAndAskRegistration(); });
            break;
        case 5:
            Guarded(QStringLiteral("Cek Pengaturan Database Mapping  Mgs : error "),
                    [this] { MapSharesAndShowPlayer(); });
            break;
        default:
            break;
        }
    } catch (const std::exception& failure) {
        ShowMessage(QStringLiteral("loading utama ") + FailureMessage(failure));
    }
}

void Tfloading::ConnectBoth()
{
    module.Connected();
    module.ConnectedAuthen();
}

void Tfloading::AskRoomId()
{
    SpCall.SetCommandText(CallText::Validasi_room(NamaPC));
    // Only asks; the id arrives later through StoreRoomId. If this step fails the number stays 0,
    // and step 4 does not wait.
    roomIdRequest_ = Worker().ExecSQLC(&SpCall, 0);
}

void Tfloading::CreatePlayerAndAskRegistration()
{
    WaitForAnswer(roomIdRequest_, [this] { return Worker().ExecSQLC(&SpCall, 0); });
    CreatePlayerWindow();
    connect(player.get(), &Tfplayer::Preparing, this, &Tfloading::ShowMonitoring);
    if (NamaPC == QLatin1String("ZEVRANA")) {
        // The developers' PC: an ordinary window beside the others.
        player->setWindowFlags(Qt::Window);
        player->resize(1520, player->height());
    }
    player->Sys_idroom->setValue(spidroom->value());
    player->Sys_Room->setText(NamaPC);
    SpCallAuthen.SetCommandText(CallText::validasi(spidroom->value()));
    validasiRequest_ = Worker().ExecSQLAuthen(&SpCallAuthen, 0);
}

void Tfloading::CreatePlayerWindow()
{
    // The window cannot be made without the sound server; one that is not up yet (the PC has
    // just started) is waited for, as the database server is.
    const TimerRest rest(tmrloading, workerStopped_);
    QString reason;
    for (;;) {
        try {
            player = std::make_unique<Tfplayer>(module);
            break;
        } catch (const SoundServerUnreachable& failure) {
            if (workerStopped_)
                throw;
            reason = FailureMessage(failure);
            if (soundWait_.NoAnswer(QStringLiteral("Menunggu server suara")))
                NoteWaitBegins(QStringLiteral("the sound server"), reason);
            soundWait_.PauseBeforeRetry([this] { return workerStopped_; });
        }
    }
    NoteWaitEnded(soundWait_, QStringLiteral("the sound server"), reason);
    for (const QString& line : std::exchange(logBeforePlayer_, {}))
        player->AddLog(line);
}

void Tfloading::MapSharesAndShowPlayer()
{
    WaitForAnswer(validasiRequest_, [this] { return Worker().ExecSQLAuthen(&SpCallAuthen, 0); });
    SpCallAuthen.SetCommandText(CallText::Mapping(spidroom->value()));
    int mappingRequest = Worker().ExecSQLAuthen(&SpCallAuthen, 1);
    WaitForAnswer(mappingRequest, [this] { return Worker().ExecSQLAuthen(&SpCallAuthen, 1); });

    if (validasi == 0) {
        if (AskYes(QStringLiteral("Room Anda Tidak Valid")))
            EndProgram();
        return;
    }
    if (mappingan.isEmpty()) {
        if (AskYes(QStringLiteral("Mappingan Server Tidak Tersedia ")))
            EndProgram();
        return;
    }

    // The player window is shown even when the drive list fails part-way; the failure is
    // reported once it has closed.
    std::exception_ptr driveListFailure;
    try {
        Shared.clear();
        for (qsizetype group = 0; group + 6 <= mappingan.size(); group += 6) {
            const QString drive = mappingan[group + 1];
            Mapped(drive, mappingan[group + 2], mappingan[group + 3], mappingan[group + 4],
                   mappingan[group + 5]);
            Shared.append(drive);
        }
    } catch (...) {
        driveListFailure = std::current_exception();
    }
    player->Shared = Shared;
    ShowPlayerModally();
    close();
    tmrloading->stop();
    mappingan.clear();
    if (driveListFailure)
        std::rethrow_exception(driveListFailure);
}

void Tfloading::Mapped(const QString& sDrive, const QString& sUser, const QString& sPass,
                       const QString& sIP, const QString& sMapping)
{
    // Each share says in the activity log whether it was mounted and, when not, why: songs that
    // do not play are otherwise a riddle. The player window exists from step 4 on.
    const auto log = [this](const QString& line) {
        if (player)
            player->AddLog(QStringLiteral("Mapped ") + line);
    };
    const QString unmounted =
        QStringLiteral("//%1/%2 on %3: not mounted: ").arg(sIP, sMapping, sDrive);
    try {
        if (!PingHost(sIP, 500)) {
            log(unmounted + QStringLiteral("host %1 does not answer within 500 ms").arg(sIP));
            return;
        }
        // A letter in use leaves the share unmapped, as a refused connection would.
        if (DriveInUse(sDrive)) {
            const std::optional<MountedFileSystem> mounted =
                DriveFolderMount(module.DriveRoot, sDrive);
            log(unmounted + (drivesMapped_.contains(sDrive.toUpper()) || !mounted
                                 ? QStringLiteral("drive %1 is taken by an earlier share of this "
                                                  "room")
                                       .arg(sDrive)
                                 : QStringLiteral("its folder already holds %1 (%2), whose files "
                                                  "are used")
                                       .arg(mounted->source, mounted->type)));
            return;
        }
        const DriveMount mount =
            ConnectNetworkDrive(DriveCommands(module), sDrive, sUser, sPass, sIP, sMapping);
        drivesMapped_.insert(sDrive.toUpper());
        log(DriveMountText(mount));
    } catch (const std::exception& failure) {
        ShowMessage(QStringLiteral("mapped ") + FailureMessage(failure));
    }
}

bool Tfloading::DriveInUse(const QString& drive) const
{
    // Upper case makes "x:" and "X:" one letter. The set knows what this window has mapped; the
    // folder test also finds mounts made elsewhere.
    return drivesMapped_.contains(drive.toUpper()) || DriveFolderMounted(module.DriveRoot, drive);
}

ThreadDataKoneksi& Tfloading::Worker()
{
    // The worker is missing when it could not be started at creation; the step fails then.
    if (!FThread)
        throw Failure(QStringLiteral("The query worker is not running"));
    return *FThread;
}

void Tfloading::ShowPlayerModally()
{
    if (!player)
        throw Failure(QStringLiteral("The player window does not exist"));
    // The nested loop runs inside the timer's slot, so painting, worker results and further ticks
    // are still handled while this call waits for Closed.
    QEventLoop modal;
    connect(player.get(), &Tfplayer::Closed, &modal, &QEventLoop::quit);
    player->setWindowModality(Qt::ApplicationModal);
    player->show();
    player->raise();
    modal.exec();
}

void Tfloading::WaitFor(int request)
{
    // 0 means that no request was made. Numbers are not removed from finished_, so waiting for a
    // request that has already ended returns at once.
    if (request == 0)
        return;
    // The window keeps being drawn while the worker runs; the steps stay a second apart, as
    // the timer rests meanwhile.
    const bool ticking = tmrloading->isActive();
    tmrloading->stop();
    // RequestFinished fills finished_ from within this event processing. workerStopped_ ends the
    // wait when the window is closed meanwhile, since the answer may then not come.
    while (!finished_.contains(request) && !workerStopped_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (ticking && !workerStopped_)
        tmrloading->start();
}

void Tfloading::WaitForAnswer(int& request, const std::function<int()>& askAgain)
{
    // Only the server's own answer decides the step: while it gives none (it is not up yet, or
    // does not answer in time), the same call is made again after a pause that grows, rather
    // than reading the results it left as a room that the server does not know.
    const TimerRest rest(tmrloading, workerStopped_);
    WaitFor(request);
    if (!unanswered_.contains(request) || workerStopped_)
        return;
    const DbConnectionParameters server = ParseConnectionString(module.CatalogueConnectionString());
    const QString host = HostText(server);
    QString reason;
    while (unanswered_.contains(request) && !workerStopped_) {
        reason = unanswered_.take(request);
        if (databaseWait_.NoAnswer(QStringLiteral("Menunggu server database ") + host))
            NoteWaitBegins(QStringLiteral("the database server ") + host, reason);
        databaseWait_.PauseBeforeRetry([this] { return workerStopped_; },
                                       [&server] { return ProbeDbServer(server, 200); });
        if (workerStopped_)
            return;
        request = askAgain();
        WaitFor(request);
    }
    NoteWaitEnded(databaseWait_, QStringLiteral("the database server ") + host, reason);
}

QString Tfloading::HostText(const DbConnectionParameters& server)
{
    if (server.port == DbConnectionParameters().port || !server.socket.isEmpty())
        return server.server;
    return server.server + QLatin1Char(':') + QString::number(server.port);
}

void Tfloading::NoteWaitBegins(const QString& what, const QString& reason)
{
    // The activity log belongs to the player window, which may not exist yet: the service's
    // journal says at once what the room waits for.
    std::fprintf(stderr, "roomplayer: start-up waits for %s: %s\n", qPrintable(what),
                 qPrintable(reason));
    std::fflush(stderr);
}

void Tfloading::NoteWaitEnded(StartupWait& wait, const QString& what, const QString& reason)
{
    const qint64 seconds = wait.Answered();
    if (seconds < 0)
        return;
    AddToLog(QStringLiteral("Start-up waited %1 s for %2: %3").arg(seconds).arg(what, reason));
}

void Tfloading::AddToLog(const QString& line)
{
    if (player)
        player->AddLog(line);
    else
        logBeforePlayer_.append(line); // written once the window exists
}

void Tfloading::StopWorker()
{
    // May run several times: a close calls it twice and the destructor once more. The flag is set
    // even without a worker, which releases WaitFor.
    if (FThread)
        FThread->Terminate();
    workerStopped_ = true;
}

void Tfloading::EndProgram()
{
    // exit() has no effect before exec() has started, so main tests this flag before it enters the
    // loop.
    Terminated = true;
    QApplication::exit(0);
}

void Tfloading::FormCloseQuery()
{
    StopWorker();
    unMAP();
}

void Tfloading::FormClose()
{
    StopWorker();
    unMAP();
}

void Tfloading::FormDestroy()
{
    StopWorker();
}

void Tfloading::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    FormClose();
    event->accept();
    EndProgram();
}

void Tfloading::ShowMonitoring()
{
    marquee->hide();
    Label2->hide();
    move(880, 568);
    Label1->show();
}

void Tfloading::StoreRoomId(int roomId)
{
    spidroom->setValue(roomId);
}

void Tfloading::StoreValidasi(int value)
{
    validasi = value;
}

void Tfloading::StoreMapping(const QStringList& list)
{
    mappingan = list;
}

void Tfloading::ServerUnanswered(int request, const QString& reason)
{
    unanswered_.insert(request, reason);
}

void Tfloading::RequestFinished(int request)
{
    finished_.insert(request);
}

void Tfloading::LogCatalogueFailure(const QString& line)
{
    // Lines that arrive before step 4 has made the player are dropped.
    if (player)
        player->AddLog(line);
}
