// The player window on the offscreen platform, with a program folder of the test's own.
#include "audio/TAudioVolume.h"
#include "data/Tfmodule.h"
#include "platform/LogListBox.h"
#include "platform/MessageBoxes.h"
#include "player/DesignPictures.h"
#include "player/PromoFiles.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// A program folder with its settings and pictures, the data module, and a recorder in place of
// the general error box.
class PlayerWindowTest : public ::testing::Test {
protected:
    // The recorder is installed before a window exists, so errors raised during creation land in
    // unhandled instead of opening a box that would block the test. The pictures are written now
    // so that a test can remove one before it creates its window.
    void SetUp() override
    {
        previousAnswerer_ = SetMessageBoxAnswerer([this](MessageBoxKind, const QString& text) {
            unhandled.append(text);
            return false;
        });
        folder.WritePictures();
    }
    // The recorder captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { SetMessageBoxAnswerer(previousAnswerer_); }

    // Writes the settings, then builds the data module and the window from them, so settings
    // changed later need a new call. Each call replaces module, which an earlier window still
    // refers to; that window has to be destroyed first. Tests that loop do so by keeping the
    // window local to the loop body.
    std::unique_ptr<Tfplayer> CreateWindow(const QString& playerSettings = QString())
    {
        // The player's own lines come first and the [Linux] section follows, so playerSettings may
        // hold several lines joined by CR LF but should not open a section of its own. The null
        // output lets the tests run without a sound device.
        folder.WriteSettings(playerSettings,
                             QStringLiteral("[Linux]\r\nAudioOutput=null\r\nPromoFolder=") +
                                 folder.PromoFolder() + QStringLiteral("\r\n"));
        module = std::make_unique<Tfmodule>(folder.Path());
        return std::make_unique<Tfplayer>(*module);
    }

    QStringList LogFiles() const
    {
        return QDir(folder.Path() + QStringLiteral("log")).entryList(QDir::Files, QDir::Name);
    }

    // Declared before module, and so destroyed after it: the module never outlives the folder it
    // was given.
    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    QStringList unhandled;

private:
    MessageBoxAnswerer previousAnswerer_;
};

QStringList LogLinesOf(const Tfplayer& window)
{
    return window.MemLog.Lines();
}

// Runs the message loop until something ends it; gives 1 when it had to be stopped after 5 s.
int RunUntilTheApplicationEnds()
{
    // The timer lives on the stack, so it dies when the loop ends. A leftover five-second stop can
    // therefore not break into a later run.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QApplication::exit(1); });
    giveUp.start(5000);
    return QApplication::exec();
}

} // namespace

TEST_F(PlayerWindowTest, TheDiagnosticStripShowsOnlyWhenMonitorPerintahIsOne)
{
    // Only a value that reads as the number 1 adds the strip, which is 300 pixels high: 768 + 300
    // = 1068. Hexadecimal 0x1 counts as 1, while 2, text that is no number and a missing setting
    // all leave it off.
    const struct {
        const char* setting;
        int height;
    } cases[] = {
        {"MonitorPerintah=1", 1068}, {"MonitorPerintah=0x1", 1068}, {"MonitorPerintah=0", 768},
        {"MonitorPerintah=2", 768},  {"MonitorPerintah=abc", 768},  {"", 768},
    };
    for (const auto& c : cases) {
        const auto window = CreateWindow(QString::fromUtf8(c.setting));
        EXPECT_EQ(window->height(), c.height) << c.setting;
        EXPECT_EQ(window->width(), 2304);
    }
    EXPECT_TRUE(unhandled.isEmpty());
}

TEST_F(PlayerWindowTest, CreationSetsEveryFieldAndControl)
{
    const auto window = CreateWindow(QStringLiteral("IntervalPromo=2500"));
    const Tfplayer& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("player"));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

    EXPECT_EQ(w.CekAkses, 0);
    EXPECT_EQ(w.tmr_prepare, 0);
    EXPECT_EQ(w.keyTempo->Pitch(), 5);
    EXPECT_EQ(w.keyTempo->Tempo(), 5);
    EXPECT_EQ(w.playback.Song().onIDLagu, 0);
    EXPECT_FALSE(w.playback.VocalWanted());
    EXPECT_EQ(w.lbluser->text(), QStringLiteral("Zevrana"));
    EXPECT_EQ(w.lblroom->text(), QStringLiteral("Zevrana"));
    EXPECT_EQ(w.lbljam->text(), QStringLiteral("00:00"));
    EXPECT_EQ(w.LPlayNow->text(), QStringLiteral("No Song"));
    EXPECT_EQ(w.LNextSong->text(), QStringLiteral("No Song"));
    EXPECT_EQ(w.Sys_idroom->value(), 0);
    EXPECT_EQ(w.Sys_Port->value(), 0);
    EXPECT_EQ(w.Sys_Status->currentText(), QStringLiteral("NOT ACTIVE"));
    EXPECT_EQ(w.Sys_Players->currentIndex(), 0);
    EXPECT_EQ(w.Sys_Status->itemText(1), QStringLiteral("ACTIVE"));
    EXPECT_TRUE(w.Sys_Room->text().isEmpty());
    // The field is filled with the time of creation, so the test allows up to a minute between
    // that and this line.
    EXPECT_LE(w.Sys_Jam->dateTime().secsTo(QDateTime::currentDateTime()), 60);
    EXPECT_EQ(w.cbtitsing->currentText(), QStringLiteral("Judul"));
    EXPECT_EQ(w.cbMode->currentText(), QStringLiteral("Songlist"));
    EXPECT_TRUE(w.timerwmp->text().isEmpty());
    // The two areas stand side by side: the standby cover takes x from 0 to 1279, and the promo
    // screen starts at 1280 and is 1024 wide. Together they make the window width of 2304.
    EXPECT_EQ(w.pnlStanby->geometry(), QRect(0, 0, 1280, 768));
    EXPECT_EQ(w.pnlpromo->geometry(), QRect(1280, 0, 1024, 768));
    EXPECT_EQ(w.panel->geometry(), QRect(1280, 0, 1024, 70));
    EXPECT_TRUE(w.panel->isHidden());
    EXPECT_EQ(w.timerImage->interval(), 2500);
    // Only the preparation timer runs right after creation, and TmrHandle is still off. The
    // intervals below are set without the timers having to be started.
    EXPECT_TRUE(w.TimerPreparation->isActive());
    EXPECT_FALSE(w.TmrHandle->isActive());
    EXPECT_EQ(w.timerChannel->interval(), 100000);
    EXPECT_EQ(w.Timer1->interval(), 10);
    // The first promo picture by name is the red one.
    ASSERT_FALSE(w.imgpromo->pixmap().isNull());
    EXPECT_EQ(w.imgpromo->pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_FALSE(w.imgtitsing->pixmap().isNull());
    // The built-in backgrounds of the touch area and of the standby cover fill them, each a
    // gradient from its top colour to its bottom colour.
    const struct {
        QWidget* picture;
        QColor top, bottom;
    } backgrounds[] = {
        {w.imgscreen, QColor(0x1b, 0x1f, 0x3a), QColor(0x4a, 0x12, 0x4f)},
        {w.hotstart, QColor(0x05, 0x05, 0x10), QColor(0x2a, 0x08, 0x30)},
    };
    for (const auto& background : backgrounds) {
        EXPECT_EQ(background.picture->geometry(), QRect(0, 0, 1280, 768));
        // grab() paints the widget into an image even though the window was never shown.
        const QImage painted = background.picture->grab().toImage();
        ASSERT_EQ(painted.size(), QSize(1280, 768));
        // Both upper corners must have the top colour, which shows that the gradient fills the
        // width and runs straight down. The last row is tested in the middle.
        for (const auto& [pixel, expected] : {std::pair{QPoint(0, 0), background.top},
                                              {QPoint(1279, 0), background.top},
                                              {QPoint(640, 767), background.bottom}}) {
            const QColor seen = painted.pixelColor(pixel);
            // The differences of the three channels are added up and may reach 3 in total, which
            // leaves room for rounding in the gradient.
            EXPECT_LE(std::abs(seen.red() - expected.red()) +
                          std::abs(seen.green() - expected.green()) +
                          std::abs(seen.blue() - expected.blue()),
                      3)
                << seen.name().toStdString() << " at " << pixel.x() << "," << pixel.y();
        }
    }

    const QStringList lines = LogLinesOf(w);
    // Exactly two lines: the heading that the log starts with, and the entry for the finished
    // creation. An error on the way would have added another.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("MemLog"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Form Create Fplayer$"))
            .match(lines[1])
            .hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(unhandled.isEmpty());
}

TEST_F(PlayerWindowTest, AFailureInTheGuardedBlockIsLoggedAndSkipsTheRestOfIt)
{
    // An empty promo folder stops the block before switch.jpg.
    QDir(folder.PromoFolder()).removeRecursively();
    QDir().mkpath(folder.PromoFolder());
    auto window = CreateWindow(QStringLiteral("MonitorPerintah=1"));
    // The height is already set when the empty folder stops the block, so the strip setting still
    // takes effect. The promo picture and imgtitsing, which come later, stay empty.
    EXPECT_EQ(window->height(), 1068);
    EXPECT_TRUE(window->imgpromo->pixmap().isNull());
    EXPECT_TRUE(window->imgtitsing->pixmap().isNull());
    EXPECT_TRUE(LogLinesOf(*window).last().endsWith(
        QStringLiteral("=>Create List index out of bounds (0)")));

    // A missing loading picture skips the whole block: designed height and values stay.
    QFile::remove(folder.Path() + QStringLiteral("tools/gambar/loading.gif"));
    window.reset(); // the data module it uses is replaced next
    window = CreateWindow(QStringLiteral("MonitorPerintah=0"));
    // 1067 is the designed height. It differs from both 768 and 1068, so it proves that the
    // setting was never applied.
    EXPECT_EQ(window->height(), 1067);
    EXPECT_TRUE(window->lbluser->text().isEmpty());
    EXPECT_TRUE(LogLinesOf(*window).last().contains(QStringLiteral("=>Create ")));
    EXPECT_TRUE(LogLinesOf(*window).last().contains(QStringLiteral("loading.gif")));
    EXPECT_TRUE(unhandled.isEmpty());
}

TEST_F(PlayerWindowTest, AMissingBandPictureGoesToTheGeneralErrorHandlingAndEndsCreation)
{
    QFile::remove(folder.Path() + QStringLiteral("tools/gambar/listatas.png"));
    const auto window = CreateWindow();
    // This picture is loaded outside the guarded block. Its failure therefore reaches the message
    // box instead of the log, and the log keeps nothing but its heading, without the "Form Create
    // Fplayer" entry.
    ASSERT_EQ(unhandled.size(), 1);
    EXPECT_TRUE(unhandled[0].contains(QStringLiteral("listatas.png")));
    EXPECT_EQ(LogLinesOf(*window), QStringList{QStringLiteral("MemLog")});
    EXPECT_EQ(window->height(), 1067);
    // Every object of the band exists, so a song can still be shown.
    ASSERT_NE(window->lbl01, nullptr);
    EXPECT_TRUE(window->panel->isHidden());
}

TEST_F(PlayerWindowTest, ThePreparationStepRunsOnceOnTheFifthTick)
{
    const auto window = CreateWindow();
    // A leftover entry, so that the empty list after the fifth tick proves that the step clears
    // it.
    window->LBMain->addItem(QStringLiteral("old traffic"));
    for (int tick = 1; tick <= 4; ++tick) {
        // Ticks are called by hand and no loop runs in between, so the window's own timer cannot
        // add one. The first four only raise the counter and leave the panel, the labels and the
        // log as they were.
        window->TimerPreparationTimer();
        EXPECT_EQ(window->tmr_prepare, tick);
    }
    EXPECT_FALSE(window->AdvPanel1->isHidden());
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("00"));
    EXPECT_EQ(LogLinesOf(*window).size(), 2);

    window->TimerPreparationTimer();
    // The counter jumps from 4 to 10 instead of stopping at 5, which marks the step as done.
    EXPECT_EQ(window->tmr_prepare, 10);
    EXPECT_FALSE(window->TimerPreparation->isActive());
    EXPECT_TRUE(window->AdvPanel1->isHidden());
    EXPECT_TRUE(window->btclear->isHidden());
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("0"));
    EXPECT_EQ(window->timerwmp->text(), QStringLiteral("00:00"));
    EXPECT_EQ(window->LBMain->count(), 0);
    EXPECT_EQ(LogLinesOf(*window).filter(QStringLiteral("=>Form Fplayer Preparetion")).size(), 1);
    // Its last step, the pairing refresh, fails without a database and is logged.
    EXPECT_TRUE(LogLinesOf(*window).last().contains(QStringLiteral("=>TimerPreparation ")));

    // A further tick after the timer was stopped must not repeat the step, so the log still holds
    // a single entry for it.
    window->TimerPreparationTimer();
    EXPECT_EQ(LogLinesOf(*window).filter(QStringLiteral("Preparetion")).size(), 1);
}

TEST_F(PlayerWindowTest, DestructionWritesTheActivityLogToTheNextNumberedFile)
{
    // With Log 1 taken, the window has to choose number 2 and leave the existing file alone.
    folder.WriteFile(QStringLiteral("log/Log 1.txt"), "earlier");
    auto window = CreateWindow();
    window->AddLog(QStringLiteral("something happened"));
    // The file is written by the destructor, so it can be read only after this line.
    window.reset();

    EXPECT_EQ(LogFiles(), (QStringList{QStringLiteral("Log 1.txt"), QStringLiteral("Log 2.txt")}));
    QFile file(folder.Path() + QStringLiteral("log/Log 2.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("MemLog\r\n*"));
    EXPECT_TRUE(content.endsWith(" =>Form Fplayer Close\r\n"));
    const QList<QByteArray> lines = content.split('\n');
    // Splitting at LF gives a fifth, empty piece after the last line end. Each of the others keeps
    // its CR, which is why the checks below end in \r.
    ASSERT_EQ(lines.size(), 5); // four lines, each ended by CR LF
    EXPECT_TRUE(lines[1].endsWith(" =>Form Create Fplayer\r"));
    EXPECT_TRUE(lines[2].endsWith(" =>something happened\r"));
}

TEST_F(PlayerWindowTest, ClosingTheWindowEndsTheApplicationWithoutAsking)
{
    const auto window = CreateWindow();
    window->show();
    // The close is queued and runs once the loop has started. Called directly, it would come
    // before exec(), and there would be no loop yet for it to end.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    EXPECT_EQ(RunUntilTheApplicationEnds(), 0);
    EXPECT_TRUE(unhandled.isEmpty());
}

TEST_F(PlayerWindowTest, TheHiddenButtonsEndTheApplication)
{
    const auto window = CreateWindow();
    for (QPushButton* button : {window->Button1, window->Button2}) {
        EXPECT_TRUE(button->isHidden());
        // click() works on a hidden button too, so the test reaches the handler without showing
        // it. The click waits for the loop for the same reason as in the closing test.
        QTimer::singleShot(0, button, [button] { button->click(); });
        EXPECT_EQ(RunUntilTheApplicationEnds(), 0);
    }
}

TEST_F(PlayerWindowTest, ThePreparationStepSetsTheStartVolumeAndTheBarFollows)
{
    // Both ends of the range are tried, because 0 is a valid start volume and must not be taken
    // for a missing setting.
    for (const int start : {0, 100}) {
        auto window = CreateWindow(QStringLiteral("VolMaster=1\r\nVolAwal=%1").arg(start));
        // Another client puts the device somewhere else first.
        TAudioVolume other;
        ASSERT_TRUE(other.SelectAudioDevice(1));
        // 0.5 is neither of the two start volumes, so the preparation step has to move the device
        // in both cases for the check to pass.
        other.SetMasterVolume(0.5f);
        for (int tick = 0; tick < 5; ++tick)
            window->TimerPreparationTimer();
        // Read through the second client, so this is the volume of the device itself and not a
        // value the window remembers. Percent becomes a fraction: 100 gives 1.0, and the bar value
        // 37 below gives 0.37.
        EXPECT_NEAR(other.GetMasterVolume(), start / 100.0, 0.01) << start;
        EXPECT_EQ(window->barVol->value(), start);

        window->barVol->setValue(37);
        EXPECT_NEAR(other.GetMasterVolume(), 0.37, 0.01);
    }
}

TEST_F(PlayerWindowTest, WithoutAPromoIntervalThePictureNeverChanges)
{
    // An empty folder makes every tick leave a "Timer Change Image " line behind.
    QDir(folder.PromoFolder()).removeRecursively();
    QDir().mkpath(folder.PromoFolder());
    for (const char* setting : {"", "IntervalPromo=0"}) {
        auto window = CreateWindow(QString::fromUtf8(setting));
        window->play_promo();
        // Runs the real loop for 1.5 seconds. A timer started with interval 0 would fire on every
        // pass, and each tick would leave a log line.
        QDeadlineTimer idle(1500);
        while (!idle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(window->timerImage->isActive()) << setting;
        EXPECT_TRUE(LogLinesOf(*window).filter(QStringLiteral("Timer Change Image")).isEmpty())
            << setting;
    }
}

TEST_F(PlayerWindowTest, SwitchingOnARunningTimerKeepsItsPhase)
{
    const auto window = CreateWindow(QStringLiteral("IntervalPromo=5000"));
    // Each entry pairs a timer with the call that switches it on, so that the same check serves
    // both.
    const struct {
        const char* name;
        QTimer* timer;
        std::function<void()> switchOn;
    } cases[] = {
        {"promo pictures", window->timerImage, [&] { window->play_promo(); }},
        {"pairing refresh", window->timerChannel, [&] { window->FrezeON(); }}, // standby
    };
    for (const auto& c : cases) {
        c.switchOn();
        ASSERT_TRUE(c.timer->isActive()) << c.name;
        QDeadlineTimer wait(300);
        while (!wait.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // After about 300 ms the promo timer has some 4700 of its 5000 ms left. The second call
        // must not raise that: a restart would put it back to 5000, and calls that come often
        // enough would keep the timer from ever firing.
        const int remaining = c.timer->remainingTime();
        c.switchOn();
        EXPECT_LE(c.timer->remainingTime(), remaining) << c.name;
    }
}

TEST_F(PlayerWindowTest, TheVolumeBarDrivesTheDeviceWithoutThePreparationStep)
{
    const auto window = CreateWindow();
    // The device is selected by hand here, since no preparation tick runs in this test. The second
    // client then reads what the bar has set.
    ASSERT_TRUE(window->volwin->SelectAudioDevice(1));
    TAudioVolume other;
    ASSERT_TRUE(other.SelectAudioDevice(1));
    window->barVol->setValue(41);
    EXPECT_NEAR(other.GetMasterVolume(), 0.41, 0.01);
}

// The history lists stay as cheap after a night of requests as in the first minute.
TEST(LogListBox, KeepsItsNewestLinesAndNeverMeasuresTheOthersAgain)
{
    // Counts how often the view asks for the size of a row. The counter is mutable because
    // sizeHint is const.
    struct CountingDelegate : QStyledItemDelegate {
        mutable int measured = 0;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            ++measured;
            return QStyledItemDelegate::sizeHint(option, index);
        }
    };
    // Layout work is posted as events that can post further ones, so several passes are made
    // before anything is counted.
    const auto settle = [] {
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
    };
    LogListBox history(nullptr, 500);
    CountingDelegate delegate;
    // The view does not take ownership of the delegate, so a local object can be used and read
    // afterwards.
    history.setItemDelegate(&delegate);
    history.resize(180, 170);
    history.show();
    // Four times as many lines as the list may hold. The newest goes on top and the oldest falls
    // off at the bottom, which leaves 1999 down to 1500.
    for (int i = 0; i < 2000; ++i)
        history.PrependLine(QString::number(i));
    settle();
    EXPECT_EQ(history.count(), 500);
    EXPECT_EQ(history.item(0)->text(), QStringLiteral("1999"));
    EXPECT_EQ(history.item(499)->text(), QStringLiteral("1500"));

    // Reset only after the list has settled, so that the count covers the single new line and not
    // the filling.
    delegate.measured = 0;
    history.PrependLine(QStringLiteral("newest"));
    settle();
    EXPECT_LE(delegate.measured, 20); // the rows in sight at most, never all 500

    LogListBox traffic(nullptr, 3);
    // Appending drops lines from the other end: with room for three, "d" pushes out "a", and "b"
    // becomes the first.
    for (const char* line : {"a", "b", "c", "d"})
        traffic.AppendLine(QString::fromUtf8(line));
    EXPECT_EQ(traffic.count(), 3);
    EXPECT_EQ(traffic.item(0)->text(), QStringLiteral("b"));
    traffic.ReplaceLines(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    // A request's parts are shown from the first, as many as the list holds: a command of
    // thousands of parts cannot grow it.
    EXPECT_EQ(traffic.count(), 3);
    EXPECT_EQ(traffic.item(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(traffic.item(2)->text(), QStringLiteral("3"));
}

TEST(PromoFiles, NormalFilesInNameOrderRegardlessOfCase)
{
    QTemporaryDir promo;
    // The files are created out of order and left empty, since only their names matter. The dot
    // file and the subfolder made below must both be missing from the result.
    for (const char* name : {"b.png", "A.jpg", "c.jpg", ".hidden.png"})
        QFile(promo.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    QDir(promo.path()).mkdir(QStringLiteral("Folder"));
    EXPECT_EQ(
        PromoFiles(promo.path()),
        (QStringList{QStringLiteral("A.jpg"), QStringLiteral("b.png"), QStringLiteral("c.jpg")}));
}

// A clock whose thread cannot be created must not count as running, or closing the window would
// wait for it for ever. New threads are made to ask for a stack far beyond the address space the
// process may still take (and beyond any stack kept for reuse), so creating one fails.
TEST(PlaybackClock, AClockWithoutAThreadDoesNotHoldUpTheEnd)
{
    QObject window;
    const int before = TTimerThread_wmp::Running();
    long pages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        // The first number in statm is the total size of the process in pages. Multiplied by the
        // page size, it gives the address space already in use, in bytes.
        statm >> pages;
    }
    const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    constexpr rlim_t kGiB = rlim_t(1) << 30;
    rlimit previousLimit{};
    // The previous limit and thread defaults are read before anything is changed, because both
    // apply to the whole process and must be put back for the tests that follow.
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previousLimit), 0);
    pthread_attr_t previousDefaults;
    ASSERT_EQ(pthread_getattr_default_np(&previousDefaults), 0);

    rlimit limit = previousLimit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights. The 1024 GiB stack asked for below cannot fit into
    // the 256 GiB left.
    limit.rlim_cur = used + 256 * kGiB; // plenty for every other thread meanwhile
    pthread_attr_t hugeStacks;
    pthread_attr_init(&hugeStacks);
    pthread_attr_setstacksize(&hugeStacks, 1024 * kGiB);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    ASSERT_EQ(pthread_setattr_default_np(&hugeStacks), 0);
    bool raised = false;
    try {
        // When a constructor throws, the destructor of that object does not run. The count of
        // running clocks must therefore be right again by the time the exception leaves the
        // constructor.
        TTimerThread_wmp clock(&window, [] {});
    } catch (const std::system_error&) {
        raised = true;
    }
    // Limits and defaults are restored before the checks, so that threads started from here on get
    // normal stacks whatever the result.
    pthread_setattr_default_np(&previousDefaults);
    setrlimit(RLIMIT_AS, &previousLimit);
    pthread_attr_destroy(&hugeStacks);
    pthread_attr_destroy(&previousDefaults);

    EXPECT_TRUE(raised);
    // Compared with the count taken at the start, not with 0, so the test does not depend on
    // clocks that ran before it.
    EXPECT_EQ(TTimerThread_wmp::Running(), before);
}
