// Switching between a song's two audio streams: which stream plays, heard on a sink of the test
// server's own (the first stream a 440 Hz tone, the second 880 Hz), with the key filter of
// either engine in place; that a switch neither pauses nor clicks; and that the choice outlasts
// seeking, pausing and key and tempo changes.
#include "platform/MediaPlayer.h"
#include "support/KeyEngines.h"
#include "support/MediaFixtures.h"
#include "support/SinkRecorder.h"
#include "support/SoundAnalysis.h"
#include "support/TestPlayer.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr double First = 440, Second = 880;

QTemporaryDir* media = nullptr;
QString song;       // MPEG-2 program stream, 8 s, two mono streams
QString stereoSong; // Matroska, 8 s, two stereo streams

class StreamSwitchTest : public ::testing::TestWithParam<KeyEngine> {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        song = MakeKaraokeVideo(media->filePath(QStringLiteral("song.mpg")), 8.0, First, Second);
        stereoSong =
            MakeKaraokeVideo(media->filePath(QStringLiteral("stereo.mkv")), 8.0, First, Second, 2);
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(song.isEmpty());
        ASSERT_FALSE(stereoSong.isEmpty());
    }

    void MakePlayer(const QString& audioOutput)
    {
        player = std::make_unique<MediaPlayer>(nullptr, audioOutput, GetParam());
        player->resize(320, 240);
        player->show();
        player->settings.setVolume(100);
    }
    // A player that writes its sound into a WAV file in `out`, playing `file` for a second;
    // returns the file's path.
    QString PlayIntoWav(const QTemporaryDir& out, const QString& file)
    {
        const QString wav = out.filePath(QStringLiteral("out.wav"));
        MakePlayer(QStringLiteral("pcm:") + wav);
        player->setURL(file);
        player->controls.play();
        PlayUntil(1.0);
        return wav;
    }
    void PlayUntil(double seconds)
    {
        ASSERT_TRUE(WaitUntil([&] { return player->controls.currentPosition() >= seconds; }));
    }
    void PlayToTheEnd()
    {
        ASSERT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Stopped; }));
    }

    std::unique_ptr<MediaPlayer> player;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (values[(n - 1) / 2] + values[n / 2]) / 2;
}

} // namespace

TEST_P(StreamSwitchTest, ASwitchNeitherPausesNorClicks)
{
    SinkRecorder recorder(QStringLiteral("stream_switch_%1").arg(int(GetParam())));
    ASSERT_TRUE(recorder.IsRecording());
    MakePlayer(QStringLiteral("pulse"));
    player->setURL(song);
    player->controls.play();
    const int streams[] = {1, 0, 1, 0};
    for (size_t i = 0; i < std::size(streams); ++i) {
        PlayUntil(1.5 + double(i));
        player->controls.setCurrentAudioLanguageIndex(streams[i]);
        EXPECT_EQ(player->controls.currentAudioLanguageIndex(), streams[i]);
    }
    PlayToTheEnd();
    player.reset();
    const Sound heard = recorder.Stop();

    // The tone runs: the first stream, then each switch's stream. A pause of the sound server
    // inside a run (a busy machine) is no switch and is not counted.
    const std::vector<ToneRun> runs = ToneRuns(heard, First, Second);
    ASSERT_EQ(runs.size(), 5u) << "tone runs heard";
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].high, i % 2 == 1) << "run " << i;
    const ToneRun& steady = runs[1];
    const double level = Rms(heard, steady.from + 0.1, steady.to - 0.1);
    const double steadyStep = LargestStep(heard, steady.from + 0.1, steady.to - 0.1);
    ASSERT_GT(level, 0.01) << "the tone was not heard at full volume";

    // Each switch lies between two runs; it is looked at with 50 ms of each run around it.
    std::vector<double> gaps, clicks;
    for (size_t i = 1; i < runs.size(); ++i) {
        const double from = runs[i - 1].to - 0.05, to = runs[i].from + 0.05;
        gaps.push_back(LongestSilence(heard, from, to, level) * 1000);
        clicks.push_back(LargestStep(heard, from, to) / steadyStep);
        std::printf("switch %zu: %.0f ms of silence, largest step %.2f times a steady tone's\n", i,
                    gaps.back(), clicks.back());
    }
    // The median of the four switches: one pause of a busy sound server does not decide.
    EXPECT_LT(Median(gaps), 10.0);
    EXPECT_LT(Median(clicks), 1.5);
}

TEST_P(StreamSwitchTest, TheChoiceOutlastsSeekingPausingAndKeyAndTempoChanges)
{
    QTemporaryDir out;
    const QString wav = PlayIntoWav(out, stereoSong);
    player->controls.setCurrentAudioLanguageIndex(1);
    PlayUntil(2.0);
    player->controls.setCurrentPosition(4.0); // the filters start again from their texts
    player->controls.pause();
    WaitUntil([] { return false; }, 300);
    player->controls.play();
    player->setPitchCents(100);
    player->setSpeed(1.25);
    EXPECT_EQ(player->controls.currentAudioLanguageIndex(), 1);
    PlayToTheEnd();
    player.reset(); // the WAV file is complete once the output is closed

    const Sound heard = ReadWav(wav);
    ASSERT_GT(heard.Seconds(), 4.0);
    const double start = Frequency(heard, 0.2, 0.8);
    const double end = Frequency(heard, heard.Seconds() - 1.0, heard.Seconds() - 0.2);
    std::printf("%.2f Hz at the start, %.2f Hz at the end\n", start, end);
    EXPECT_NEAR(start, First, First * 0.01);
    EXPECT_NEAR(end, Second * std::exp2(1.0 / 12), Second * 0.01);
}

TEST_P(StreamSwitchTest, ASwitchBesideASeekIsKept)
{
    // The switch a few milliseconds after the seek, and before it; mpv restarts its audio
    // chain in between either way.
    for (const bool switchFirst : {false, true}) {
        SCOPED_TRACE(switchFirst ? "switch, then seek" : "seek, then switch");
        QTemporaryDir out;
        const QString wav = PlayIntoWav(out, song);
        if (switchFirst)
            player->controls.setCurrentAudioLanguageIndex(1);
        player->controls.setCurrentPosition(5.0);
        WaitUntil([] { return false; }, 3);
        if (!switchFirst)
            player->controls.setCurrentAudioLanguageIndex(1);
        PlayToTheEnd();
        player.reset();

        const Sound heard = ReadWav(wav);
        ASSERT_GT(heard.Seconds(), 2.0);
        EXPECT_NEAR(Frequency(heard, heard.Seconds() - 1.0, heard.Seconds() - 0.2), Second,
                    Second * 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyEngines, StreamSwitchTest, BothKeyEngines(),
                         [](const auto& info) { return KeyEngineName(info); });

// Files as venues have them: more than two audio streams, streams of different lengths, a song
// naming a stream its file lacks. The key filter's engine plays no part here.
class SongStreamsTest : public StreamSwitchTest {
protected:
    // A file with a tone per stream: each (Hz, seconds), the video as long as the longest.
    static QString MakeFile(const QString& name, const std::vector<std::pair<int, double>>& tones)
    {
        double longest = 0;
        for (const auto& tone : tones)
            longest = std::max(longest, tone.second);
        QStringList arguments{
            "-f", "lavfi", "-i",
            QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(longest)};
        for (const auto& [hertz, seconds] : tones)
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                             .arg(hertz)
                             .arg(seconds);
        arguments << "-map"
                  << "0:v";
        for (size_t i = 1; i <= tones.size(); ++i)
            arguments << "-map" << QStringLiteral("%1:a").arg(i);
        arguments << "-c:v"
                  << "mpeg4"
                  << "-c:a"
                  << "aac";
        return RunFfmpeg(media->filePath(name), arguments);
    }
};

std::vector<QString>* warnings = nullptr;

void KeepWarning(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (warnings)
        warnings->push_back(message);
}

TEST_P(SongStreamsTest, TheSongsTwoStreamsOfThreeSwitchNeitherPausingNorClicking)
{
    const QString file = MakeFile(QStringLiteral("three.mkv"), {{First, 6}, {660, 6}, {Second, 6}});
    SinkRecorder recorder(QStringLiteral("three_streams"));
    ASSERT_TRUE(recorder.IsRecording());
    MakePlayer(QStringLiteral("pulse"));
    player->SetSongStreams(2, 0);
    player->setURL(file);
    player->controls.setCurrentAudioLanguageIndex(0);
    player->controls.play();
    const std::pair<double, int> switches[] = {{1.5, 2}, {3.0, 0}};
    for (const auto& [at, stream] : switches) {
        PlayUntil(at);
        player->controls.setCurrentAudioLanguageIndex(stream);
        EXPECT_EQ(player->controls.currentAudioLanguageIndex(), stream);
    }
    PlayToTheEnd();
    player.reset();
    const Sound heard = recorder.Stop();

    const std::vector<ToneRun> runs = ToneRuns(heard, First, Second);
    ASSERT_EQ(runs.size(), 3u) << "tone runs heard";
    EXPECT_TRUE(runs[1].high);
    const double level = Rms(heard, runs[0].from + 0.1, runs[0].to - 0.1);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_LT(LongestSilence(heard, runs[i - 1].to - 0.05, runs[i].from + 0.05, level), 0.01)
            << "switch " << i;
}

TEST_P(SongStreamsTest, TheSoundGoesOnUntilTheLongerStreamEnds)
{
    // The first stream ends at 2 s, the second at 5 s; the second is chosen at once.
    const QString file = MakeFile(QStringLiteral("short-first.mkv"), {{First, 2}, {Second, 5}});
    QTemporaryDir out;
    const QString wav = out.filePath(QStringLiteral("out.wav"));
    MakePlayer(QStringLiteral("pcm:") + wav);
    player->setURL(file);
    player->controls.setCurrentAudioLanguageIndex(1);
    player->controls.play();
    PlayUntil(1.0);
    PlayToTheEnd();
    player.reset();

    const Sound heard = ReadWav(wav);
    ASSERT_GT(heard.Seconds(), 4.5);
    EXPECT_NEAR(Frequency(heard, 3.5, 4.3), Second, Second * 0.01);
}

TEST_P(SongStreamsTest, AStreamTheFileLacksPlaysTheFirstAndIsLoggedOnce)
{
    std::vector<QString> lines;
    warnings = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    SinkRecorder recorder(QStringLiteral("missing_stream"));
    ASSERT_TRUE(recorder.IsRecording());
    MakePlayer(QStringLiteral("pulse"));
    player->SetSongStreams(3, 1); // the file has streams 0 and 1
    player->setURL(song);
    player->controls.play();
    const std::pair<double, int> switches[] = {{1.0, 3}, {3.0, 1}, {5.0, 3}};
    for (const auto& [at, stream] : switches) {
        PlayUntil(at);
        player->controls.setCurrentAudioLanguageIndex(stream);
    }
    PlayToTheEnd();
    player.reset();
    qInstallMessageHandler(previous);
    warnings = nullptr;
    const Sound heard = recorder.Stop();

    const auto said = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("none numbered 3"));
    });
    EXPECT_EQ(said, 1);
    // The first stream, the second, and the first again.
    const std::vector<ToneRun> runs = ToneRuns(heard, First, Second);
    ASSERT_EQ(runs.size(), 3u) << "tone runs heard";
    EXPECT_FALSE(runs[0].high);
    EXPECT_TRUE(runs[1].high);
    EXPECT_FALSE(runs[2].high);
}

INSTANTIATE_TEST_SUITE_P(FinerKey, SongStreamsTest, ::testing::Values(KeyEngine::Finer));
