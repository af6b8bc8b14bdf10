// The master volume component against a real PulseAudio server: the one scripts/test starts
// with the null sinks room_a and room_b (found through PULSE_SERVER), and servers of the test's
// own for the failure at creation (without any sink) and for a server that goes away.
#include "audio/TAudioVolume.h"
#include "shared/Failure.h"
#include "support/Pactl.h"
#include "support/PrivateSoundServer.h"
#include "support/TestPlayer.h"

#include <QList>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

void SetSinkPercent(const QString& sink, int percent)
{
    Pactl({QStringLiteral("set-sink-volume"), sink, QString::number(percent) + '%'});
}

// A null sink loaded for one test and unloaded at its end.
class ExtraSink {
public:
    explicit ExtraSink(const QString& name)
        : name_(name)
        , module_(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                         QStringLiteral("sink_name=") + name}))
    {
    }
    ~ExtraSink() { Unload(); }
    void Unload()
    {
        if (!module_.isEmpty())
            Pactl({QStringLiteral("unload-module"), std::exchange(module_, QString())});
    }
    const QString& Name() const { return name_; }

private:
    QString name_;
    QString module_;
};

class AudioVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            << "these tests need the PulseAudio server that scripts/test starts";
        // Each case starts from the same volumes, whatever the one before left.
        SetSinkPercent(QStringLiteral("room_a"), 50);
        SetSinkPercent(QStringLiteral("room_b"), 50);
        volume = std::make_unique<TAudioVolume>();
    }

    std::unique_ptr<TAudioVolume> volume;
};

TEST_F(AudioVolumeTest, ListsTheSinksAndSetsTheSelectedOnesVolume)
{
    ASSERT_EQ(volume->AudioDeviceCount(), 2u);
    EXPECT_TRUE(volume->Ready());
    EXPECT_EQ(volume->AudioDeviceInfo(0).DeviceId, QStringLiteral("room_a"));
    EXPECT_EQ(volume->AudioDeviceInfo(1).DeviceId, QStringLiteral("room_b"));
    EXPECT_FALSE(volume->AudioDeviceInfo(1).DeviceName.isEmpty());
    EXPECT_TRUE(volume->AudioDeviceInfo(2).DeviceId.isEmpty());

    // The second sink, as the setting VolMaster=1 names it.
    ASSERT_TRUE(volume->SelectAudioDevice(1));
    EXPECT_EQ(volume->SelectedDevice().DeviceId, QStringLiteral("room_b"));
    EXPECT_EQ(volume->Channels(), 2u);
    EXPECT_NEAR(volume->GetMasterVolume(), 0.50f, 0.001f);

    volume->SetMasterVolume(0.37f);
    EXPECT_NEAR(volume->GetMasterVolume(), 0.37f, 0.001f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 37);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 50);

    // The ends of the range are applied; values beyond them leave the volume as it was.
    struct Step {
        float value;
        float expected;
        int percent;
    };
    for (const Step& step : {Step{1.0f, 1.0f, 100}, Step{1.5f, 1.0f, 100}, Step{0.0f, 0.0f, 0},
                             Step{-0.1f, 0.0f, 0}}) {
        volume->SetMasterVolume(step.value);
        EXPECT_NEAR(volume->GetMasterVolume(), step.expected, 0.001f) << step.value;
        EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), step.percent) << step.value;
    }
}

TEST_F(AudioVolumeTest, KeepsTheBalanceOfTheChannels)
{
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("room_a"), QStringLiteral("80%"),
           QStringLiteral("40%")});
    ASSERT_TRUE(volume->SelectAudioDevice(0));
    EXPECT_NEAR(volume->GetMasterVolume(), 0.80f, 0.001f);
    volume->SetMasterVolume(0.5f);
    EXPECT_NEAR(volume->GetMasterVolume(), 0.50f, 0.001f);
    EXPECT_TRUE(Pactl({QStringLiteral("get-sink-volume"), QStringLiteral("room_a")})
                    .contains(QRegularExpression(QStringLiteral("50%.*25%"))));
}

TEST_F(AudioVolumeTest, DoesNothingUntilADeviceIsSelected)
{
    EXPECT_EQ(volume->GetMasterVolume(), 0.0f);
    volume->SetMasterVolume(0.8f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 50);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 50);

    // A number equal to the count selects nothing.
    EXPECT_FALSE(volume->SelectAudioDevice(2));
    EXPECT_EQ(volume->GetMasterVolume(), 0.0f);
    EXPECT_TRUE(volume->SelectedDevice().DeviceId.isEmpty());
}

TEST_F(AudioVolumeTest, TheSameNumberTwiceKeepsTheSelection)
{
    ASSERT_TRUE(volume->SelectAudioDevice(0));
    EXPECT_FALSE(volume->SelectAudioDevice(0));
    EXPECT_EQ(volume->SelectedDevice().DeviceId, QStringLiteral("room_a"));
    volume->SetMasterVolume(0.25f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 25);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 50);

    // Another number moves the volume over to that device.
    ASSERT_TRUE(volume->SelectAudioDevice(1));
    volume->SetMasterVolume(0.75f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 25);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 75);
}

TEST_F(AudioVolumeTest, SinksComingAndGoingKeepTheSelection)
{
    const QString suffix = QString::number(getpid());
    ExtraSink first(QStringLiteral("room_first_") + suffix);
    ExtraSink second(QStringLiteral("room_second_") + suffix);
    ASSERT_TRUE(WaitUntil([&] { return volume->AudioDeviceCount() == 4; }, 10000));
    EXPECT_EQ(volume->AudioDeviceInfo(3).DeviceId, second.Name());
    ASSERT_TRUE(volume->SelectAudioDevice(3));

    // Taking away a sink before the selected one moves its number, not the selection.
    first.Unload();
    ASSERT_TRUE(WaitUntil([&] { return volume->AudioDeviceCount() == 3; }, 10000));
    EXPECT_EQ(volume->AudioDeviceInfo(2).DeviceId, second.Name());
    EXPECT_EQ(volume->SelectedDevice().DeviceId, second.Name());
    EXPECT_FALSE(volume->SelectAudioDevice(2));
    volume->SetMasterVolume(0.6f);
    EXPECT_EQ(SinkPercent(second.Name()), 60);
    EXPECT_NEAR(volume->GetMasterVolume(), 0.6f, 0.001f);

    second.Unload();
    ASSERT_TRUE(WaitUntil([&] { return volume->AudioDeviceCount() == 2; }, 10000));
    EXPECT_EQ(volume->AudioDeviceInfo(1).DeviceId, QStringLiteral("room_b"));
}

// A PulseAudio server of the test's own, with no output device at all.
TEST(AudioVolumeNoDevice, CreationFailsWithoutAnOutputDevice)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    server.MakeTheProgramsServer();
    try {
        TAudioVolume volume;
        ADD_FAILURE() << "created without any output device";
    } catch (const Failure& failure) {
        EXPECT_EQ(FailureMessage(failure), QStringLiteral("Error : No device to be controlled"));
    }
}

// A server of the test's own that goes away and comes back, twice, with its sinks in the same
// order: each time the device of the same number is controlled again with the volume last asked
// for, and the return is reported once, with how long the server was away.
TEST(AudioVolumeRestart, ComesBackToItsDeviceAndVolumeWhenTheServerReturns)
{
    PrivateSoundServer server({QStringLiteral("room_a"), QStringLiteral("room_b")});
    ASSERT_TRUE(server.Start());
    server.MakeTheProgramsServer();
    TAudioVolume volume;
    QList<qint64> returns;
    QObject::connect(&volume, &TAudioVolume::SoundServerBack,
                     [&](qint64 away) { returns.append(away); });
    ASSERT_TRUE(volume.SelectAudioDevice(1));
    volume.SetMasterVolume(0.37f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 37);

    const auto outage = [&](const std::function<void()>& meanwhile) {
        server.Kill();
        ASSERT_TRUE(WaitUntil([&] { return !volume.Connected(); }, 10000));
        meanwhile();
        // Long enough for tries that fail; the server's own start then takes a moment more.
        WaitUntil([] { return false; }, 1500);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(WaitUntil([&] { return volume.Connected(); }, 10000));
    };

    // A volume asked for while the server is away is set once it is back.
    outage([&] {
        volume.SetMasterVolume(0.6f);
        EXPECT_EQ(volume.GetMasterVolume(), 0.0f);
    });
    ASSERT_EQ(returns.size(), 1);
    EXPECT_GE(returns[0], 1500);
    EXPECT_LT(returns[0], 15000);
    EXPECT_EQ(volume.SelectedDevice().DeviceId, QStringLiteral("room_b"));
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 60);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 100); // a new sink's own volume
    volume.SetMasterVolume(0.25f);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 25);
    EXPECT_NEAR(volume.GetMasterVolume(), 0.25f, 0.001f);

    // So is a device selected meanwhile, as the preparation step may do, without a failure.
    outage([&] {
        EXPECT_FALSE(volume.SelectAudioDevice(0));
        volume.SetMasterVolume(0.45f);
    });
    EXPECT_EQ(returns.size(), 2);
    EXPECT_EQ(volume.SelectedDevice().DeviceId, QStringLiteral("room_a"));
    EXPECT_EQ(SinkPercent(QStringLiteral("room_a")), 45);
    EXPECT_EQ(SinkPercent(QStringLiteral("room_b")), 100);
}

} // namespace
