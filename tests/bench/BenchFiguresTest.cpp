// The benchmark runner's own arithmetic: percentiles and medians, count arguments, the search
// for a change of tone in a recording, on WAV files made here, and the picture's gaps.
#include "BenchRows.h"
#include "DamageWatch.h"
#include "HeardChange.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

Samples OneTo(int count)
{
    Samples values;
    for (int i = count; i >= 1; --i) // unsorted on purpose
        values.push_back(i);
    return values;
}

TEST(BenchFigures, PercentilesTakeTheNearestRank)
{
    struct Case {
        Samples values;
        double percent;
        double expected;
    };
    const Case cases[] = {
        {OneTo(1000), 99, 990},  // not the maximum of the thousand
        {OneTo(1000), 50, 500},  // p50 by rank is the lower middle
        {OneTo(2000), 99, 1980}, //
        {OneTo(5), 50, 3},       //
        {OneTo(5), 0, 1},        // the smallest
        {OneTo(5), 90, 5},       //
        {{7}, 50, 7},            //
    };
    for (const Case& c : cases)
        EXPECT_EQ(Percentile(c.values, c.percent), c.expected)
            << c.values.size() << " samples, p" << c.percent;
    EXPECT_EQ(Median(OneTo(4)), 2.5);
    EXPECT_EQ(Median(OneTo(5)), 3);
    EXPECT_EQ(Median({-1, 9, 4}), 4);
}

TEST(BenchFigures, PercentilesRefuseTooFewSamples)
{
    EXPECT_THROW(Percentile(OneTo(999), 99), std::invalid_argument); // its maximum, all but
    EXPECT_THROW(Percentile({}, 50), std::invalid_argument);
    EXPECT_THROW(Median({}), std::invalid_argument); // no sample is no figure, not 0
}

TEST(BenchFigures, ZeroOrNoCountTakesTheDefault)
{
    char program[] = "bench", zero[] = "0", five[] = "5", large[] = "20000", negative[] = "-3",
         word[] = "ten", trailing[] = "12x";
    struct Case {
        char* argument;
        int expected; // -1: refused
    };
    const Case cases[] = {{zero, 4000},   {five, 5},  {large, 20000},
                          {negative, -1}, {word, -1}, {trailing, -1}};
    for (const Case& c : cases) {
        char* argv[] = {program, c.argument, nullptr};
        if (c.expected < 0)
            EXPECT_THROW(CountArgument(2, argv, 1, 4000), std::invalid_argument) << c.argument;
        else
            EXPECT_EQ(CountArgument(2, argv, 1, 4000), c.expected) << c.argument;
    }
    char* argv[] = {program, nullptr};
    EXPECT_EQ(CountArgument(1, argv, 1, 4000), 4000);
}

// A recording made of pieces: a tone (Hz) or silence (0) for some seconds each, as 16-bit mono
// WAV at 48 kHz, read back as the benchmark reads one.
struct Piece {
    double hz;
    double seconds;
};

Sound Recording(const QString& path, std::initializer_list<Piece> pieces)
{
    constexpr int rate = 48000;
    QByteArray data;
    double phase = 0;
    for (const Piece& piece : pieces)
        for (int i = 0; i < int(piece.seconds * rate); ++i) {
            const qint16 value = piece.hz > 0 ? qint16(3000 * std::sin(phase)) : 0;
            phase += 2 * std::numbers::pi * piece.hz / rate;
            data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
        }
    const auto u32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) +
               char((v >> 24) & 0xff);
    };
    const auto u16 = [](quint16 v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8); };
    const QByteArray wav = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) +
                           u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
                           u32(quint32(data.size())) + data;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();
    return ReadWav(path);
}

TEST(BenchFigures, ChangeHeardIsSearchedFromBeforeTheCommand)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        std::initializer_list<Piece> pieces;
        ChangeHeard::Outcome outcome;
        double delayMs;
        double gapMs;
    };
    const Case cases[] = {
        // The tone changes 35 ms after the command at 2 s, without a break.
        {"steady change", {{440, 2.035}, {880, 1}}, ChangeHeard::Heard, 35, 0},
        // The output restarts: 120 ms of silence, then the new tone.
        {"restarted output", {{440, 2.0}, {0, 0.12}, {880, 1}}, ChangeHeard::Heard, 120, 120},
        // The recording begins with the new tone (an output reopened after the command).
        {"new tone before the command", {{880, 3}}, ChangeHeard::BeforeCommand, 0, 0},
        {"new tone at the command", {{440, 2.0}, {880, 1}}, ChangeHeard::BeforeCommand, 0, 0},
        {"change never made", {{440, 3}}, ChangeHeard::NeverHeard, 0, 0},
        {"silence after the command", {{440, 2.0}, {0, 1}}, ChangeHeard::NeverHeard, 0, 1000},
    };
    int file = 0;
    for (const Case& c : cases) {
        const Sound sound =
            Recording(folder.filePath(QStringLiteral("%1.wav").arg(++file)), c.pieces);
        const ChangeHeard heard = FindChangeHeard(sound, 2.0, 880);
        EXPECT_EQ(heard.outcome, c.outcome) << c.name;
        if (c.outcome == ChangeHeard::Heard) {
            EXPECT_NEAR(heard.delayMs, c.delayMs, 5) << c.name;
        }
        if (c.outcome != ChangeHeard::BeforeCommand) {
            EXPECT_NEAR(heard.gapMs, c.gapMs, 10) << c.name;
        }
    }
}

TEST(BenchFigures, PictureGapsCountTheWatchsEdges)
{
    // Watches from 5000 ms on the server's clock; gaps over 80 ms are late.
    struct Case {
        const char* name;
        std::uint32_t toMs;
        std::vector<std::uint32_t> framesMs;
        double framesPerSecond;
        double longestGapMs;
        double longestGapBeganMs;
        std::size_t lateGaps;
    };
    const Case cases[] = {
        {"steady", 5100, {5010, 5050, 5090}, 30, 40, 10, 0},
        {"a frozen middle", 6000, {5100, 5140, 5900}, 3, 760, 140, 3},
        {"frozen at the end", 6000, {5100, 5140}, 2, 860, 140, 2},
        {"frozen at the start", 6000, {5700, 5740}, 2, 700, 0, 2},
        {"never drawn", 6000, {}, 0, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        const Smoothness smoothness = SmoothnessOf({5000, c.toMs, c.framesMs}, 80);
        EXPECT_NEAR(smoothness.framesPerSecond, c.framesPerSecond, 1e-9) << c.name;
        EXPECT_NEAR(smoothness.longestGapMs, c.longestGapMs, 1e-9) << c.name;
        EXPECT_NEAR(smoothness.longestGapBeganMs, c.longestGapBeganMs, 1e-9) << c.name;
        EXPECT_EQ(smoothness.lateGaps, c.lateGaps) << c.name;
    }
}

TEST(BenchFigures, MissingFramesAgainstTheFrameRate)
{
    // Watches of 1 s from 5000 ms on the server's clock, at 25 frames a second.
    struct Case {
        const char* name;
        std::size_t drawn;
        double missing;
    };
    const Case cases[] = {
        {"every frame", 25, 0},
        {"one more at an edge", 26, 0},
        {"a picture that stalls", 15, 10},
        {"never drawn", 0, 25},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> frames(c.drawn, 5500);
        EXPECT_EQ(MissingFrames({5000, 6000, frames}, 25), c.missing) << c.name;
    }
    // A watch of 10.02 s holds 250.5 frames: 250 drawn keep pace.
    EXPECT_EQ(MissingFrames({5000, 15020, std::vector<std::uint32_t>(250, 6000)}, 25), 0);
}

} // namespace
