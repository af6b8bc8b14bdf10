// A sound server that is killed and started again while a song plays, as a crash or an update
// does it: the room controls its output device's volume again, with the volume the room has now,
// the song is heard again, and the log says once how long the sound was gone. The server is one
// of the test's own (sinks room_a and room_b, room_b the default that mpv plays into), never the
// one that the other tests share.
#include "audio/TAudioVolume.h"
#include "fault/RunningRoom.h"
#include "platform/MediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/Pactl.h"
#include "support/PrivateSoundServer.h"
#include "support/SinkRecorder.h"
#include "support/SoundAnalysis.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr double FirstTone = 440, SecondTone = 880; // the song's two streams

// What the default sink plays during the next `seconds`, the window working meanwhile.
Sound Listen(double seconds)
{
    SinkRecorder recorder(QStringLiteral("room_b"), SinkRecorder::Sink::Existing);
    WaitUntil([] { return false; }, int(seconds * 1000));
    return recorder.Stop();
}

// One of the song's two tones, clearly above silence, in the second half of what was heard. A
// null sink hands its monitor up to two seconds at a time, and the piece under way when the
// recording stops is lost: a recording must last a while to hold enough.
void ExpectTheSong(const Sound& sound, const char* when)
{
    ASSERT_GE(sound.Seconds(), 1.0) << when;
    const double from = sound.Seconds() / 2, to = sound.Seconds();
    EXPECT_GT(Rms(sound, from, to), 1e-4) << when;
    const double hz = Frequency(sound, from, to);
    EXPECT_TRUE(std::abs(hz - FirstTone) < 20 || std::abs(hz - SecondTone) < 40)
        << when << ": " << hz << " Hz";
}

} // namespace

TEST(SoundServerRestart, TheRoomGetsItsVolumeAndTheSongItsSoundBack)
{
    PrivateSoundServer server({QStringLiteral("room_a"), QStringLiteral("room_b")},
                              QStringLiteral("room_b"));
    ASSERT_TRUE(server.Start());
    server.MakeTheProgramsServer();
    RunningRoom room(QStringLiteral("pulse"));
    Tfplayer& window = room.window;
    // The preparation step's device (VolMaster=1), then a controller's volume.
    window.volwin->SelectAudioDevice(1);
    EXPECT_EQ(room.Send(QStringLiteral("27#40")), QStringLiteral("9#40"));
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 40);

    // Song 9003, long enough to outlast the outage.
    ASSERT_FALSE(MakeKaraokeVideo(room.drives.path() + QStringLiteral("/C/TEST/three.mkv"), 60.0,
                                  int(FirstTone), int(SecondTone))
                     .isEmpty());
    EXPECT_EQ(room.Send(QStringLiteral("37#9003")), QStringLiteral("4#9003"));
    ASSERT_TRUE(WaitUntil([&] { return window.wmp->controls.currentPosition() > 1.0; }, 15000));
    ExpectTheSong(Listen(3.0), "before the outage");

    QElapsedTimer outage;
    outage.start();
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !window.volwin->Connected(); }, 10000));
    // A controller's volume while the server is away is the room's; the sink gets it on return.
    EXPECT_EQ(room.Send(QStringLiteral("27#30")), QStringLiteral("9#30"));
    WaitUntil([] { return false; }, 1500);
    ASSERT_TRUE(server.Start());
    const qint64 killedToStarted = outage.elapsed();
    const auto returns = [&] {
        return window.MemLog.Lines().filter(QStringLiteral("=>Sound server back after ")).size();
    };
    ASSERT_TRUE(WaitUntil([&] { return returns() > 0; }, 10000));
    const qint64 killedToBack = outage.elapsed();

    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 30);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 100);
    // The song's sound output is opened again within a few seconds, and the song is heard.
    ASSERT_TRUE(WaitUntil([&] { return !window.wmp->mpvProperty("current-ao").isEmpty(); }, 5000));
    ExpectTheSong(Listen(3.0), "after the return");
    EXPECT_EQ(window.playback.Song().onIDLagu, 9003);
    EXPECT_EQ(window.wmp->playState(), MediaPlayer::Playing);

    EXPECT_EQ(room.Send(QStringLiteral("27#65")), QStringLiteral("9#65"));
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 65);

    // One line for the outage, with its length and the volume set again.
    const QStringList lines =
        window.MemLog.Lines().filter(QStringLiteral("=>Sound server back after "));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QRegularExpressionMatch line =
        QRegularExpression(
            QStringLiteral("=>Sound server back after (\\d+\\.\\d) s: volume 30 on "))
            .match(lines[0]);
    ASSERT_TRUE(line.hasMatch()) << lines[0].toStdString();
    const double seconds = line.captured(1).toDouble();
    EXPECT_GE(seconds, double(killedToStarted) / 1000 - 0.5) << lines[0].toStdString();
    EXPECT_LE(seconds, double(killedToBack) / 1000 + 0.1) << lines[0].toStdString();
}
