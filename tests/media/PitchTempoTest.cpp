// Pitch and tempo steps of the player window through its page bridge, and what the steps do to
// the sound: a 440 Hz tone played to a WAV file and measured.
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PageBridge.h"
#include "player/Tfplayer.h"
#include "support/KeyEngines.h"
#include "support/MediaFixtures.h"
#include "support/TestFolders.h"

#include "support/SoundAnalysis.h"
#include "support/TestPlayer.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QString Page = QStringLiteral(ROOMPLAYER_PAGE);

// The player window with a program folder of its own, its preparation timer stopped, and every
// statement that reaches its page recorded.
class PitchTempoWindowTest : public ::testing::Test {
protected:
    // The message box answerer is replaced before the module and window exist, so a box raised
    // while they are built gets the answer false instead of waiting for a user. The settings are
    // likewise written before the module is made from that folder.
    void SetUp() override
    {
        previousAnswerer_ =
            SetMessageBoxAnswerer([](MessageBoxKind, const QString&) { return false; });
        folder.WritePictures();
        folder.WriteSettings(QString(), QStringLiteral("[Linux]\r\nAudioOutput=null\r\n"
                                                       "PromoFolder=") +
                                            folder.PromoFolder() + QStringLiteral("\r\n"));
        module = std::make_unique<Tfmodule>(folder.Path());
        window = std::make_unique<Tfplayer>(*module);
        // With the timer stopped, preparation advances only when a test calls
        // TimerPreparationTimer itself, so no page is loaded halfway through a case.
        window->TimerPreparation->stop();
        QObject::connect(&window->keyTempo->Page(), &PageBridge::StatementSent,
                         [this](const QString& statement) { sent.append(statement); });
    }
    void TearDown() override
    {
        // The window goes while the replacement answerer is still set, which covers boxes raised
        // during its destruction. It also has to go before the module it was built on, which the
        // fixture's members release later.
        window.reset();
        SetMessageBoxAnswerer(previousAnswerer_);
    }

    // The match is a case-sensitive substring search over the whole log so far, so counts taken
    // later in a test include earlier lines.
    QStringList LogLines(const char* containing) const
    {
        return window->MemLog.Lines().filter(QLatin1String(containing));
    }

    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    std::unique_ptr<Tfplayer> window;
    QStringList sent;

private:
    MessageBoxAnswerer previousAnswerer_;
};

} // namespace

// The cases share one window and one loaded page. Each is checked at four places: the statements
// sent, the window's counters, the spin box and the player itself.
TEST_F(PitchTempoWindowTest, StepsKeepTheirLimitsAndSendTheirStatements)
{
    using Calls = std::vector<std::pair<int, int>>;
    // The value 99 marks a button press; other values are slider positions. The parentheses
    // matter: they ask for that many copies of the pair.
    const auto repeat = [](int control, int times) { return Calls(times, {control, 99}); };
    const QString down = QStringLiteral("IncPitch(-100)"), up = QStringLiteral("IncPitch(100)");
    const QString slower = QStringLiteral("IncTempo(-0.025)");
    const QString faster = QStringLiteral("IncTempo(0.025)");
    // Both counters rest at 5. Seven pitch-down presses send six statements: 5 - 6 = -1 is the
    // lower limit, the seventh press is dropped, and 6 times -100 gives -600 cents. Tempo stops at
    // 0 and 10, so five steps of 0.025 give 0.875 or 1.125. A slider position is worth 20 cents a
    // unit: -3 sends IncPitch(-60), and through control 0 it also puts the counter at 5 - 3 = 2.
    const struct {
        const char* name;
        Calls calls;
        QStringList statements;
        int pitch, tempo;
        double cents, speed; // what the player does afterwards
    } cases[] = {
        {"seven pitch-down", repeat(1, 7), QStringList(6, down), -1, 5, -600, 1.0},
        {"seven pitch-up", repeat(3, 7), QStringList(6, up), 11, 5, 600, 1.0},
        {"six tempo-down", repeat(4, 6), QStringList(5, slower), 5, 0, 0, 0.875},
        {"six tempo-up", repeat(6, 6), QStringList(5, faster), 5, 10, 0, 1.125},
        {"normal commands always send",
         {{2, 99}, {5, 99}},
         {"SetPitch(0)", "SetTempo(1.0)"},
         5,
         5,
         0,
         1.0},
        {"song start after changes",
         {{3, 99}, {6, 99}, {2, 99}, {5, 99}},
         {up, faster, "SetPitch(0)", "SetTempo(1.0)"},
         5,
         5,
         0,
         1.0},
        {"slider 0", {{3, 99}, {4, 0}}, {up, "SetPitch(0)"}, 5, 5, 0, 1.0},
        {"slider -3", {{0, -3}}, {"IncPitch(-60)"}, 2, 5, -60, 1.0},
        {"slider 7 leaves the counter", {{3, 7}}, {"IncPitch(140)"}, 5, 5, 140, 1.0},
        {"slider 99 is button 0", {{0, 99}}, {}, 4, 5, 0, 1.0},
        {"unknown button", {{9, 99}}, {}, 5, 5, 0, 1.0},
    };

    window->keyTempo->Page().Navigate(Page);
    for (const auto& c : cases) {
        // The two normal commands undo the case before, in the counters and in the player.
        window->Chrono(2, 99);
        window->Chrono(5, 99);
        // No case expects -100, so the spin box check passes only if the calls write the counter
        // back, even for an unknown button.
        window->SpinEdit3->setValue(-100);
        // Cleared after the resets, because the normal commands send statements of their own.
        sent.clear();
        for (const auto& [control, value] : c.calls)
            window->Chrono(control, value);
        EXPECT_EQ(sent, c.statements) << c.name;
        EXPECT_EQ(window->keyTempo->Pitch(), c.pitch) << c.name;
        EXPECT_EQ(window->keyTempo->Tempo(), c.tempo) << c.name;
        EXPECT_EQ(window->SpinEdit3->value(), c.pitch) << c.name;
        EXPECT_DOUBLE_EQ(window->wmp->pitchCents(), c.cents) << c.name;
        // Steps of 0.025 have no exact binary form and their sum may be off by rounding; the cents
        // are whole numbers and can be compared more strictly.
        EXPECT_NEAR(window->wmp->speed(), c.speed, 1e-9) << c.name;
    }
    EXPECT_TRUE(LogLines("CallFOO").isEmpty());
}

TEST_F(PitchTempoWindowTest, WithoutADocumentNothingIsSentAndOnAPageWithoutTheFunctionsAllIsLogged)
{
    // The button moves the counter from 5 to 6, then slider position 2 sets it to 5 + 2 = 7. The
    // slider counts from the middle, not from the current value.
    window->Chrono(3, 99);
    window->Chrono(0, 2);
    EXPECT_EQ(window->keyTempo->Pitch(), 7);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(LogLines("CallFOO").isEmpty());

    window->keyTempo->Page().Navigate(QStringLiteral("about:blank"));
    window->Chrono(3, 99);
    window->Chrono(2, 99);
    // Statements are recorded as sent even when the page has no such function; the failure shows
    // only in the log.
    EXPECT_EQ(sent, (QStringList{"IncPitch(100)", "SetPitch(0)"}));
    EXPECT_EQ(LogLines("=>CallFOO ").size(), 2);
    EXPECT_EQ(LogLines("=>CallFOO 'IncPitch' is undefined").size(), 1);
    EXPECT_EQ(window->keyTempo->Pitch(), 5); // the counters still move

    // A page file that is missing is an empty document as well.
    window->keyTempo->Page().Navigate(folder.Path() + QStringLiteral("CaApi.htm"));
    window->Chrono(6, 99);
    EXPECT_EQ(window->keyTempo->Tempo(), 6);
    EXPECT_EQ(LogLines("=>CallFOO 'IncTempo' is undefined").size(), 1);

    // On the real page a statement that does not parse fails the same way.
    window->keyTempo->Page().Navigate(Page);
    window->CallFoo(QStringLiteral("IncPitch(1); alert(2)"));
    EXPECT_EQ(LogLines("=>CallFOO Syntax error").size(), 1);
    // The syntax error rejects the whole text, so the valid IncPitch(1) in front of it does not
    // run either.
    EXPECT_DOUBLE_EQ(window->wmp->pitchCents(), 0);
}

TEST_F(PitchTempoWindowTest, ThePreparationStepLoadsThePageBesideTheProgram)
{
    QFile page(Page);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    folder.WriteFile(QStringLiteral("CaApi.htm"), page.readAll());
    // Each call stands for one firing of the stopped timer; the page must be loaded by the fifth.
    for (int tick = 0; tick < 5; ++tick)
        window->TimerPreparationTimer();

    EXPECT_EQ(window->keyTempo->Page().LocationURL(), folder.Path() + QStringLiteral("CaApi.htm"));
    EXPECT_TRUE(window->keyTempo->Page().Silent());
    for (const char* name : {"IncPitch", "SetPitch", "IncTempo", "SetTempo"})
        EXPECT_TRUE(window->keyTempo->Page().ScriptFunctions().contains(QLatin1String(name)))
            << name;
    window->Chrono(3, 99);
    EXPECT_DOUBLE_EQ(window->wmp->pitchCents(), 100);
    EXPECT_TRUE(LogLines("CallFOO").isEmpty());
}

namespace {

// A pointer, so that the folder is removed when the suite ends and not during static destruction.
// The tone is made once and shared by the tests of both engines.
QTemporaryDir* media = nullptr;
QString tone; // 8 s of 440 Hz

// A media player that writes what it plays to a WAV file, with a bridge on the real page; the
// key filter runs either engine.
class PitchTempoSoundTest : public ::testing::TestWithParam<KeyEngine> {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        tone = MakeKaraokeVideo(media->filePath(QStringLiteral("tone.mpg")), 8.0, 440, 440);
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a tone to play.
        ASSERT_FALSE(tone.isEmpty());
        player = std::make_unique<MediaPlayer>(nullptr, QStringLiteral("pcm:") + wav, GetParam());
        player->resize(320, 240);
        player->show();
        bridge = std::make_unique<PageBridge>(player.get());
        bridge->Navigate(Page);
    }

    // Plays the tone to its end (running `during` once it has played a second) and gives what
    // came out.
    Sound PlayTone(const std::function<void()>& during = {})
    {
        player->setURL(tone);
        player->controls.play();
        // Playing is awaited first; otherwise the wait for Stopped below could be met by the state
        // the previous song left.
        EXPECT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Playing; }));
        if (during) {
            EXPECT_TRUE(WaitUntil([&] { return player->controls.currentPosition() >= 1.0; }));
            during();
        }
        EXPECT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Stopped; }));
        return ReadWav(wav);
    }

    // Declaration order matters: the WAV path is built from the folder, and the bridge, declared
    // last, is destroyed before the player it was given.
    QTemporaryDir out;
    QString wav = out.filePath(QStringLiteral("out.wav"));
    std::unique_ptr<MediaPlayer> player;
    std::unique_ptr<PageBridge> bridge;
};

} // namespace

TEST_P(PitchTempoSoundTest, ASemitoneUpIsHeardLiveAndStaysForTheNextSong)
{
    const Sound first = PlayTone([&] { bridge->ExecScript(QStringLiteral("IncPitch(100)")); });
    // The later measurement reads up to 7.0 s, so a shorter recording ends the test here.
    ASSERT_GT(first.Seconds(), 7.0);
    const double before = Frequency(first, 0.2, 0.9);
    // The change comes at about one second; starting at 4.5 leaves it more than three seconds to
    // reach the output. A semitone is a factor of 2^(1/12), so 440 Hz becomes 466.16 Hz, and the
    // 1% tolerances on the two do not overlap.
    const double after = Frequency(first, 4.5, 7.0);
    std::printf("live: %.2f Hz before, %.2f Hz after IncPitch(100)\n", before, after);
    EXPECT_NEAR(before, 440.0, 4.4);
    EXPECT_NEAR(after, 466.16, 4.66);

    // No statement is sent this time, so the raised key can only come from what the player kept.
    const Sound next = PlayTone();
    const double carried = Frequency(next, 0.5, 7.0);
    std::printf("next song: %.2f Hz\n", carried);
    EXPECT_NEAR(carried, 466.16, 4.66);

    // The key set back, then a switch of the audio stream (the vocal switch; both streams are
    // the same tone): the song's own key to the end.
    const Sound restored = PlayTone([&] {
        bridge->ExecScript(QStringLiteral("SetPitch(0)"));
        EXPECT_TRUE(WaitUntil([&] { return player->controls.currentPosition() >= 2.0; }));
        player->controls.setCurrentAudioLanguageIndex(1);
    });
    // Measuring starts half a second after the switch at 2.0 s and stops short of the end.
    const double hertz = Frequency(restored, 2.5, restored.Seconds() - 0.5);
    std::printf("SetPitch(0), then a stream switch: %.2f s of sound, %.2f Hz after them\n",
                restored.Seconds(), hertz);
    EXPECT_GT(restored.Seconds(), 7.0);
    EXPECT_NEAR(hertz, 440.0, 4.4);
}

TEST_P(PitchTempoSoundTest, AFasterTempoShortensTheSongAndKeepsItsKey)
{
    // The step adds to the normal speed, 1.0 + 0.5 = 1.5, so 8 s should last about 5.33 s. Merely
    // playing the samples faster would raise the tone to 660 Hz, which the frequency check would
    // catch.
    bridge->ExecScript(QStringLiteral("IncTempo(0.5)"));
    const Sound faster = PlayTone();
    const double hertz = Frequency(faster, 0.5, faster.Seconds() - 0.5);
    std::printf("IncTempo(0.5): %.2f s of sound at %.2f Hz\n", faster.Seconds(), hertz);
    EXPECT_NEAR(faster.Seconds(), 8.0 / 1.5, 0.5);
    EXPECT_NEAR(hertz, 440.0, 4.4);

    bridge->ExecScript(QStringLiteral("SetTempo(1.0)"));
    EXPECT_NEAR(PlayTone().Seconds(), 8.0, 0.5);
}

// Each sound test runs once per engine, with the engine's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(KeyEngines, PitchTempoSoundTest, BothKeyEngines(),
                         [](const auto& info) { return KeyEngineName(info); });
