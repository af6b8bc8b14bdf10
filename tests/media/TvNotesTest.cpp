// What the guests see on the TV of what their controllers changed and of the queue's next song,
// on an X server of the test's own and on both video paths: read from the screen's pixels,
// against the same picture without the note; the controllers' commands over real TCP, the queue
// from the test server's room 21.
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/ScreenPixels.h"
#include "support/TestController.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr int kRoom = 21;
const QString kRoomName = QStringLiteral("PLAY 21");

// Letters of a note drawn over the picture: far more pixels than noise, far fewer than the area.
constexpr int kNoteSeen = 400;
// A picture whole again after its note: nothing but noise differs.
constexpr double kWhole = 0.0005;

QTemporaryDir* drives = nullptr;
QString still; // a song whose picture is one colour all through

std::unique_ptr<TestPlayer> MakePlayer(const QString& linuxLines = QString())
{
    auto player =
        std::make_unique<TestPlayer>(drives->path(), QString(), QByteArray(), "null", linuxLines);
    player->window->Sys_idroom->setValue(kRoom);
    player->window->Sys_Room->setText(kRoomName);
    player->window->Shared = {QStringLiteral("C")};
    return player;
}

// The queue's listing is back in the window.
void ListQueue(Tfplayer& window)
{
    window.PlaylistView();
    ASSERT_TRUE(WaitUntil([&] { return !window.roomQueue.Waiting(); }, 10000));
}

class TvNotesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        drives = new QTemporaryDir;
        MakeKaraokeVideo(drives->path() + QStringLiteral("/C/TEST/three.mkv"), 6.0);
        still = RunFfmpeg(drives->filePath(QStringLiteral("still.mpg")),
                          {"-f", "lavfi", "-i", "color=c=0x00a000:size=320x240:rate=25:duration=30",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
                           "-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", "-f", "mpeg"});
    }
    static void TearDownTestSuite()
    {
        delete drives;
        drives = nullptr;
    }
};

// The same on either way of drawing the video.
class TvNotesOnScreen : public TvNotesTest,
                        public ::testing::WithParamInterface<MediaPlayer::VideoPath> {
protected:
    void SetUp() override
    {
        player = MakePlayer(GetParam() == MediaPlayer::VideoPath::Software
                                ? QStringLiteral("VideoPath=software\r\n")
                                : QString());
        ASSERT_EQ(window().wmp->videoPath(), GetParam());
        window().show();
    }

    Tfplayer& window() { return *player->window; }
    QRect TvArea() { return QRect(window().wmp->mapToGlobal(QPoint()), window().wmp->size()); }

    std::unique_ptr<TestPlayer> player;
};

} // namespace

TEST_P(TvNotesOnScreen, AControllersChangeShowsOverTheVideoForTwoSecondsThenGoes)
{
    ASSERT_FALSE(still.isEmpty());
    window().pnlpromo->hide();
    window().wmp->setURL(still);
    window().wmp->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return window().wmp->playState() == MediaPlayer::Playing; }));
    WaitUntil([] { return false; }, 700); // past the first frames
    const QRect area = TvArea();
    const QImage without = ScreenArea(area);
    ASSERT_FALSE(without.isNull());

    QElapsedTimer since;
    since.start();
    EXPECT_EQ(window().SetMasterVolume(60), 60); // what "27#60" runs
    EXPECT_EQ(window().wmp->Note(), QStringLiteral("Volume 60"));
    QImage with;
    EXPECT_TRUE(WaitUntil(
        [&] {
            with = ScreenArea(area);
            return NewWhitePixels(without, with) > kNoteSeen;
        },
        1500))
        << "the note cannot be seen";
    // Over the top of the picture only: its lower half is as it was.
    const QRect lowerHalf(0, area.height() / 2, area.width(), area.height() / 2);
    EXPECT_LT(ChangedShare(without.copy(lowerHalf), with.copy(lowerHalf)), kWhole);

    // Gone after its two seconds: the picture is whole again.
    EXPECT_TRUE(WaitUntil([&] { return ChangedShare(without, ScreenArea(area)) < kWhole; }, 5000));
    EXPECT_GE(since.elapsed(), TvNotes::kSoundNoteMs - 100) << "the note went before its time";
    EXPECT_TRUE(window().wmp->Note().isEmpty());
}

TEST_P(TvNotesOnScreen, TheQueuesNextSongShowsOverTheFirstSecondsOfThePromoScreen)
{
    // The promo screen with an empty queue shows no note.
    CallTestProcedure(QStringLiteral("TestQueue(%1,'')").arg(kRoom));
    ListQueue(window());
    window().play_promo();
    WaitUntil([] { return false; }, 500);
    const QRect area = TvArea();
    const QImage without = ScreenArea(area);
    ASSERT_FALSE(without.isNull());
    EXPECT_TRUE(window().tvNotes->NextSongShown().isEmpty());

    // A guest queued a song while one played; the promo screen comes up after it, and the queue's
    // listing comes back meanwhile.
    CallTestProcedure(QStringLiteral("TestQueue(%1,'9003')").arg(kRoom));
    window().pnlpromo->hide();
    QElapsedTimer since;
    since.start();
    window().play_promo();
    ListQueue(window());
    EXPECT_EQ(window().tvNotes->NextSongShown(),
              QStringLiteral("Berikutnya: Lagu Tiga - Penyanyi Tiga"));
    EXPECT_TRUE(
        WaitUntil([&] { return NewWhitePixels(without, ScreenArea(area)) > kNoteSeen; }, 1500))
        << "the next song cannot be seen";

    // The promo screen goes on without it after its first seconds.
    EXPECT_TRUE(WaitUntil([&] { return ChangedShare(without, ScreenArea(area)) < kWhole; }, 8000));
    EXPECT_GE(since.elapsed(), TvNotes::kNextSongMs - 100) << "the note went before its time";
    EXPECT_TRUE(window().tvNotes->NextSongShown().isEmpty());
    CallTestProcedure(QStringLiteral("TestQueue(%1,'')").arg(kRoom));
}

INSTANTIATE_TEST_SUITE_P(VideoPaths, TvNotesOnScreen,
                         ::testing::Values(MediaPlayer::VideoPath::Native,
                                           MediaPlayer::VideoPath::Software),
                         [](const auto& info) {
                             return info.param == MediaPlayer::VideoPath::Native ? "Native"
                                                                                 : "Software";
                         });

TEST_F(TvNotesTest, EachSoundCommandShowsItsValueWhileASongsOwnStartShowsNone)
{
    const auto player = MakePlayer();
    Tfplayer& window = *player->window;
    window.show();
    window.Sys_Port->setValue(ClosedLoopbackPort());
    window.KonekPortOrPipe();
    TestController controller(player->module->CommandKey, window.Sys_Port->value());

    // A song's start sets its own vocal stream, key, tempo and volume: no guest asked for them.
    ASSERT_EQ(controller.Send(QStringLiteral("37#9003")), QStringLiteral("4#9003"));
    ASSERT_TRUE(WaitUntil([&] { return window.playback.OncePerSongWorkDone(); }, 10000));
    EXPECT_TRUE(window.wmp->Note().isEmpty());

    const struct {
        const char* command;
        const char* note;
    } cases[] = {
        {"7#", "Vokal ON"},     {"8#", "Vokal OFF"},      {"13#", "Nada +1"},  {"13#", "Nada +2"},
        {"11#", "Nada +1"},     {"12#", "Nada 0"},        {"11#", "Nada -1"},  {"39#3", "Nada +3"},
        {"16#", "Tempo +1"},    {"14#", "Tempo 0"},       {"14#", "Tempo -1"}, {"15#", "Tempo 0"},
        {"27#60", "Volume 60"}, {"27#150", "Volume 100"}, {"31#40", "Mic 40"}, {"32#2", "Mic 30"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(controller.Send(QString::fromUtf8(c.command)).isEmpty()) << c.command;
        EXPECT_TRUE(WaitUntil([&] { return window.wmp->Note() == QLatin1String(c.note); }, 1000))
            << c.command << " shows " << window.wmp->Note().toStdString();
    }
}

TEST_F(TvNotesTest, ASoundNoteMayComeFromAnotherThread)
{
    const auto player = MakePlayer();
    Tfplayer& window = *player->window;
    std::thread([&] { window.tvNotes->VocalSwitched(true); }).join();
    EXPECT_TRUE(WaitUntil([&] { return window.wmp->Note() == QLatin1String("Vokal ON"); }, 1000));
}

TEST_F(TvNotesTest, SwitchedOffTheTvShowsNeitherNote)
{
    const auto player = MakePlayer(QStringLiteral("TvNotes=off\r\n"));
    Tfplayer& window = *player->window;
    EXPECT_EQ(player->module->TvNotes, QStringLiteral("off"));
    window.show();
    window.SetVocal(true);
    window.SetMasterVolume(40);
    EXPECT_TRUE(window.wmp->Note().isEmpty());

    CallTestProcedure(QStringLiteral("TestQueue(%1,'9003')").arg(kRoom));
    window.pnlpromo->hide();
    window.play_promo();
    ListQueue(window);
    EXPECT_TRUE(window.tvNotes->NextSongShown().isEmpty());
    CallTestProcedure(QStringLiteral("TestQueue(%1,'')").arg(kRoom));
}

int main(int argc, char** argv)
{
    return RunTestsOnOwnXServer(argc, argv, "2304x1068x24");
}
