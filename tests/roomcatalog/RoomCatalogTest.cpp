// roomcatalog end to end: a private MariaDB with the venue database and the songs of
// catalog-songs.sql, the room's two shares as drive folders, song files made by ffmpeg with
// known problems, and the program run as the technician runs it.
#include "roomcatalog/ImportRules.h"
#include "roomcatalog/LoudnessMeter.h"
#include "roomcatalog/ProgressBar.h"
#include "roomcatalog/ReportTable.h"
#include "support/MediaFixtures.h"
#include "support/PrivateMariaDb.h"
#include "support/PseudoTerminal.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"

#include "platform/DbDataset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// The status is the program's exit code, or -1 when it did not exit normally, so a crash cannot be
// mistaken for one of the codes the tests expect.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Levels of the tones in the loudness files: the stream without the guide vocal (stream 0) and
// the one with it, which must not be measured.
constexpr const char* kQuiet = "volume=-14dB";
// The two levels lie 22 dB apart, far more than the 0.5 tolerance of the loudness test, so
// measuring the wrong stream cannot pass unnoticed.
constexpr const char* kLoud = "volume=8dB";

// Database and files are made once for the suite, and the tests change them. The loudness tests
// keep to their own songs through --filter, and the import test to a folder of its own, so that
// one test's writes do not upset another's expectations. A new test that writes needs the same
// separation.
class RoomCatalogTest : public ::testing::Test {
protected:
    // The order matters: the settings need the host of the running database, and the files need
    // drives_, which lies inside the program folder.
    static void SetUpTestSuite()
    {
        db_ = std::make_unique<PrivateMariaDb>();
        ASSERT_TRUE(db_->LoadFile(QStringLiteral(ROOMPLAYER_FIXTURES "/catalog-songs.sql")));
        folder_ = std::make_unique<TestProgramFolder>();
        drives_ = folder_->Path() + QStringLiteral("drives");
        folder_->WriteSettings(
            QStringLiteral("ServerLaguHost=%1\nDatabaseLagu=karaoke\n").arg(db_->Host()),
            QStringLiteral("[Linux]\nDriveRoot=%1\n").arg(drives_));
        MakeFiles();
    }
    // The shared objects are static and would otherwise last until the program ends; resetting
    // them here stops the database and drops the folder with the suite.
    static void TearDownTestSuite()
    {
        db_.reset();
        folder_.reset();
    }

    static QString D(const QString& path) { return drives_ + QStringLiteral("/D/") + path; }
    static QString E(const QString& path) { return drives_ + QStringLiteral("/E/") + path; }

    // A video with two audio tones (stream 0 at `first`, stream 1 at `second`, as volume filters),
    // or one when `second` is empty.
    static QString Tones(const QString& path, double seconds, const QString& first,
                         const QString& second = QString(), int channels = 1)
    {
        const QString length = QString::number(seconds);
        // The frequency fills %1 first, then the three strings fill %2 to %4 together. For 1000
        // Hz, 2 seconds and volume=0dB in mono this gives
        // sine=frequency=1000:sample_rate=48000:duration=2,volume=0dB,aformat=channel_layouts=mono.
        const auto tone = [&](int hertz, const QString& level) {
            return QStringList{"-f", "lavfi", "-i",
                               QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2,"
                                              "%3,aformat=channel_layouts=%4")
                                   .arg(hertz)
                                   .arg(length, level, channels == 1 ? "mono" : "stereo")};
        };
        QStringList arguments{
            "-f", "lavfi", "-i",
            QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(length)};
        arguments += tone(1000, first);
        if (!second.isEmpty())
            arguments += tone(500, second);
        // The picture is input 0 and the tones are inputs 1 and 2. Without explicit maps ffmpeg
        // would keep just one audio stream; the order of the maps makes the first tone audio
        // stream 0.
        arguments << "-map"
                  << "0:v"
                  << "-map"
                  << "1:a";
        if (!second.isEmpty())
            arguments << "-map"
                      << "2:a";
        arguments << "-c:v"
                  << "mpeg4"
                  << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "96k";
        return RunFfmpeg(path, arguments);
    }

    static void MakeFiles()
    {
        Tones(D("OK/good.mp4"), 2, "volume=0dB", "volume=0dB");
        Tones(E("OK/on-e.mp4"), 2, "volume=0dB", "volume=0dB");
        // The truncated file is the first half of a good one. By default ffmpeg writes an MP4's
        // index, the moov atom, at the end, so the half lacks it, and the check test looks for
        // that very message. The whole file is removed once it has been read.
        const QString whole = Tones(D("BAD/whole.mp4"), 2, "volume=0dB", "volume=0dB");
        QFile source(whole);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        source.close();
        QFile::remove(whole);
        WriteBytes(D("BAD/truncated.mp4"), bytes.left(bytes.size() / 2));
        // The bytes differ from run to run, so a test can only expect that the file is unreadable,
        // not a particular message.
        QByteArray noise(200000, 0);
        for (char& byte : noise)
            byte = char(QRandomGenerator::global()->bounded(256));
        WriteBytes(D("BAD/random.mpg"), noise);
        Tones(D("BAD/one-stream.mp4"), 2, "volume=0dB");
        RunFfmpeg(D("BAD/no-video.mp4"),
                  {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"});
        // This copies OK/good.mp4, which must already exist. The noise filter damages the packets
        // while the container is written properly, so the file opens and has its streams, but
        // decoding them fails.
        RunFfmpeg(D("BAD/noisy.mkv"), {"-i", D("OK/good.mp4"), "-map", "0", "-c", "copy", "-bsf:v",
                                       "noise=amount=2", "-bsf:a", "noise=amount=2"});
        // The quiet file has the loud tone as its second stream and the loud files have the quiet
        // one, so a tool that measured stream 1 would get the results the wrong way round.
        Tones(D("LOUD/quiet.mp4"), 6, kQuiet, kLoud);
        Tones(D("LOUD/loud.mp4"), 6, kLoud, kQuiet);
        Tones(E("LOUD/loud-stereo.mkv"), 6, kLoud, kQuiet, 2);
        Tones(D("EXTRA/stray.mp4"), 1, "volume=0dB", "volume=0dB");
        Tones(D("RESUME/first.mp4"), 2, kLoud, kLoud);
        Tones(D("RESUME/second.mp4"), 2, kLoud, kLoud);
        // Long without encoding it: ten seconds of sound repeated, so that measuring it takes
        // seconds while making it does not.
        const QString piece = Tones(D("RESUME/piece.mkv"), 10, kLoud, kLoud);
        // Looping 500 times plays the piece 501 times: 10 seconds become 5010, well over an hour
        // of sound. Stream copy makes that quick to write, while measuring still has to decode all
        // of it.
        RunFfmpeg(D("RESUME/long.mkv"),
                  {"-stream_loop", "500", "-i", piece, "-map", "0", "-c", "copy"});
        QFile::remove(piece);
    }

    // The folder is made first because opening a file for writing does not create its parents. The
    // file is flushed and closed when the QFile goes out of scope.
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The common options are appended, so the command stays the first argument. Since Start always
    // adds them, a test that needs a run without settings has to start the program itself.
    static QStringList Arguments(const QStringList& arguments)
    {
        return arguments +
               QStringList{"--settings", folder_->Path() + "setting.ini", "--room", "31"};
    }

    // Starting and finishing are separate so that a test can redirect a stream beforehand or send
    // a signal in between. A failed ASSERT leaves only this function, not the calling test.
    static void Start(QProcess& process, const QStringList& arguments)
    {
        process.start(QStringLiteral(ROOMCATALOG), Arguments(arguments));
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits up to two minutes. The output is read after the end, so a test sees everything the run
    // printed, except a stream it redirected elsewhere.
    static ToolRun Finish(QProcess& process)
    {
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static ToolRun Catalog(const QStringList& arguments)
    {
        QProcess process;
        Start(process, arguments);
        return Finish(process);
    }

    // The songs as the tool's procedure lists them: id -> (vol, lufs or "NULL").
    static std::map<int, std::pair<int, QString>> Songs(const QString& filter)
    {
        DbConnection connection;
        connection.SetConnectionString(
            TestConnectionString(QStringLiteral("karaoke"), db_->Host()));
        StoredProcDataset call(&connection);
        call.SetCommandText(QStringLiteral("ListLaguKatalog(0,1000,'%1')").arg(filter));
        call.Open();
        std::map<int, std::pair<int, QString>> songs;
        for (call.First(); !call.Eof(); call.Next()) {
            // A missing loudness becomes the text NULL, so it cannot be confused with a measured
            // 0. Measured values stay text too, which lets whole maps be compared exactly before
            // and after a run.
            const DbField lufs = call.FieldByName(QStringLiteral("lufs"));
            songs[call.FieldByName(QStringLiteral("idlagu")).AsInteger()] = {
                call.FieldByName(QStringLiteral("vol")).AsInteger(),
                lufs.IsNull() ? QStringLiteral("NULL") : lufs.AsString()};
        }
        return songs;
    }

    // ffmpeg's own figure for the file's first audio stream (a mono stream as dual mono).
    static double FfmpegLoudness(const QString& path)
    {
        // ffmpeg prints the filter's summary on standard error, so the channels are merged before
        // reading.
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-nostats", "-hide_banner", "-i", path, "-map", "0:a:0", "-af",
                      "ebur128=dualmono=true", "-f", "null", "-"});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        const QString text = QString::fromUtf8(ffmpeg.readAll());
        // The heading is part of the pattern because the filter also logs running values; only the
        // summary has the integrated figure under this heading.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Integrated loudness:\\s+I:\\s+(-?[0-9.]+) LUFS"))
                .match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        return match.captured(1).toDouble();
    }

    // GoogleTest makes a new fixture object for each test, so what the suite shares has to be
    // static.
    static inline std::unique_ptr<PrivateMariaDb> db_;
    static inline std::unique_ptr<TestProgramFolder> folder_;
    static inline QString drives_;
};

// Rows of the CSV by song id (or by path for files no song names): the problems found.
std::multimap<QString, QString> ProblemsByKey(const QString& csv)
{
    // A multimap, since one song can have several problems.
    std::multimap<QString, QString> problems;
    QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    if (!lines.isEmpty()) {
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("idlagu,judul,artis,path,problem,detail"));
    }
    // The split knows nothing of quoted cells, so it relies on title, artist and path having no
    // commas. A comma in the detail does no harm, as that cell comes last and is not read.
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() < 5)
            continue;
        // A file that no song names has an empty id cell, so its file name becomes the key, as
        // with stray.mp4.
        problems.emplace(cells[0].isEmpty() ? QFileInfo(cells[3]).fileName() : cells[0], cells[4]);
    }
    return problems;
}

TEST_F(RoomCatalogTest, CheckFindsEveryKindOfProblemAndTheFilesNoSongNames)
{
    const ToolRun run = Catalog({"check", "--csv"});
    // Exit status 1 means that the check ran and found problems; the filtered run further down
    // gives 0 when there are none.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const auto problems = ProblemsByKey(run.out);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"3103", "file on no share"},      {"3104", "unreadable"}, {"3105", "unreadable"},
        {"3106", "too few audio streams"}, {"3107", "no video"},   {"3108", "undecodable"},
        {"stray.mp4", "named by no song"},
    };
    for (const auto& [key, problem] : expected) {
        // It is enough that the expected problem is among those listed for the key; further
        // problems for the same song do not fail the test.
        const auto range = problems.equal_range(QString::fromLatin1(key));
        bool found = false;
        for (auto it = range.first; it != range.second; ++it)
            found = found || it->second == QLatin1String(problem);
        EXPECT_TRUE(found) << key << " should have \"" << problem << "\"\n"
                           << run.out.toStdString();
    }
    // Good files, on the first drive or only on the second, and the loudness files: nothing.
    for (const char* good : {"3101", "3102", "3109", "3110", "3111", "3121", "3123", "good.mp4",
                             "on-e.mp4", "long.mkv"})
        EXPECT_EQ(problems.count(QString::fromLatin1(good)), 0u) << good << "\n"
                                                                 << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("moov atom not found"))) << run.out.toStdString();
    // Streams are counted from 0, so voc 1 needs a second audio stream, and the file has one.
    EXPECT_TRUE(run.out.contains(QStringLiteral("voc 1 and xvoc 0 need 2, the file has 1")));
    // No terminal: no progress line.
    EXPECT_FALSE(run.err.contains(QStringLiteral("files/s"))) << run.err.toStdString();

    // With the filter only the table's heading is left. The stray file still exists but lies
    // outside the filter, so it must not be reported either.
    const ToolRun fine = Catalog({"check", "--filter", "OK\\"});
    EXPECT_EQ(fine.status, 0) << fine.out.toStdString() << fine.err.toStdString();
    EXPECT_EQ(fine.out.trimmed(), QStringLiteral("idlagu  judul  artis  path  problem  detail"));
}

TEST_F(RoomCatalogTest, ProgressIsDrawnOnATerminal)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    QProcess process;
    // Only standard error goes to the terminal, and it has to be set before the start. Standard
    // output is still a pipe, so the table arrives in run.out, while the failure messages print
    // what was drawn.
    process.setStandardErrorFile(terminal.Path());
    Start(process, {"check", "--filter", "LOUD\\"});
    const ToolRun run = Finish(process);
    const QByteArray drawn = terminal.Received();
    EXPECT_EQ(run.status, 0) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains("3/3 files")) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(" files/s ")) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(" left")) << drawn.toStdString();
    // Carriage return and ESC[K move to the start of the line and erase it, so no remains of the
    // progress line are left in front of the summary.
    EXPECT_TRUE(drawn.contains("\r\033[K")) << "the line is cleared before the summary";
    EXPECT_TRUE(run.out.contains(QStringLiteral("idlagu")));
}

TEST_F(RoomCatalogTest, LoudnessWritesTheVolumeThatBringsEverySongToTheTarget)
{
    const auto before = Songs(QStringLiteral("LOUD\\"));
    const ToolRun dry = Catalog({"loudness", "--dry-run", "--filter", "LOUD\\", "--target", "-20"});
    EXPECT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("LOUD\\loud.mp4"))) << dry.out.toStdString();
    // The whole map is compared, so a changed volume or a newly stored loudness would both show.
    EXPECT_EQ(Songs(QStringLiteral("LOUD\\")), before) << "a dry run writes nothing";

    const ToolRun run = Catalog({"loudness", "--filter", "LOUD\\", "--target", "-20"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const auto after = Songs(QStringLiteral("LOUD\\"));
    const std::map<int, QString> files = {
        {3109, D("LOUD/quiet.mp4")}, {3110, D("LOUD/loud.mp4")}, {3111, E("LOUD/loud-stereo.mkv")}};
    for (const auto& [id, file] : files) {
        // The text NULL would convert to 0 and look like a measurement, so the test stops here if
        // nothing was stored.
        ASSERT_NE(after.at(id).second, QStringLiteral("NULL")) << id;
        const double measured = after.at(id).second.toDouble();
        EXPECT_NEAR(measured, FfmpegLoudness(file), 0.5) << file.toStdString();
        // The expected volume is worked out from the stored loudness, so the two columns must
        // agree with each other whatever the exact measurement was.
        EXPECT_EQ(after.at(id).first, VolumeForLoudness(measured, -20)) << id;
    }
    // Stream 0 was measured: the quiet song's is the quiet tone, below the target: it stays at
    // the top; the loud ones are turned down.
    EXPECT_LT(after.at(3109).second.toDouble(), -20);
    // The quiet song would need raising to reach -20, but volumes are only turned down, so it
    // stays at 100.
    EXPECT_EQ(after.at(3109).first, 100);
    EXPECT_LT(after.at(3110).first, 75);
    EXPECT_LT(after.at(3111).first, 100);

    // Songs with a stored loudness are skipped, so a repeated run writes none and counts all three
    // as measured before.
    const ToolRun again = Catalog({"loudness", "--filter", "LOUD\\", "--target", "-20"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("0 songs written, 0 could not be measured, 3 "
                                                  "measured before")))
        << again.err.toStdString();
    // The target of -45 lies below even the quiet tone. At -20 that song would stay at 100 and
    // would not show whether the new target was used.
    const ToolRun remeasured =
        Catalog({"loudness", "--again", "--filter", "LOUD\\", "--target", "-45", "--jobs", "2"});
    EXPECT_EQ(remeasured.status, 0);
    EXPECT_LT(Songs(QStringLiteral("LOUD\\")).at(3109).first, 100) << "the new target applies";

    const ToolRun missing = Catalog({"loudness", "--filter", "BAD\\missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("file on no share")));
}

TEST_F(RoomCatalogTest, AStoppedLoudnessRunKeepsWhatItMeasuredAndTheNextGoesOn)
{
    QProcess process;
    // With one job the songs are measured one at a time, so both short ones can be finished while
    // the long one is still going. The loop below polls the database until the second is stored,
    // for 400 rounds with 25 ms pauses at most.
    Start(process, {"loudness", "--filter", "RESUME\\", "--jobs", "1"});
    // The two short songs are written as soon as they are measured; the long one takes seconds.
    for (int i = 0; i < 400 && Songs(QStringLiteral("RESUME\\")).at(3122).second == "NULL"; ++i)
        QThread::msleep(25);
    kill(pid_t(process.processId()), SIGINT);
    const ToolRun stopped = Finish(process);
    // 130 is 128 plus 2, the number of SIGINT. It has to come from a normal exit: a process killed
    // by the signal itself would give -1 in Finish.
    EXPECT_EQ(stopped.status, 130) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("run again to go on")))
        << stopped.err.toStdString();
    auto songs = Songs(QStringLiteral("RESUME\\"));
    EXPECT_NE(songs.at(3121).second, QStringLiteral("NULL"));
    EXPECT_NE(songs.at(3122).second, QStringLiteral("NULL"));
    // The interrupted song must stay unmeasured. A partial figure stored here would make the next
    // run skip it.
    EXPECT_EQ(songs.at(3123).second, QStringLiteral("NULL"));

    const ToolRun resumed = Catalog({"loudness", "--filter", "RESUME\\"});
    EXPECT_EQ(resumed.status, 0) << resumed.err.toStdString();
    EXPECT_TRUE(resumed.err.contains(QStringLiteral("1 songs written, 0 could not be measured, 2 "
                                                    "measured before")))
        << resumed.err.toStdString();
    EXPECT_NE(Songs(QStringLiteral("RESUME\\")).at(3123).second, QStringLiteral("NULL"));
}

TEST_F(RoomCatalogTest, ImportAddsTheNewFilesOfAShareFolder)
{
    // These files are made here and not with the others, so that they exist only once this test
    // runs. They cover two streams, one stream in a subfolder, and a name without the separator.
    Tones(E("NEW/Nada Biru - Bintang.mp4"), 2, kLoud, kQuiet);
    Tones(E("NEW/sub/Kirana - Rindu.mkv"), 2, kQuiet);
    Tones(E("NEW/no pattern here.mp4"), 2, kLoud, kLoud);
    // The stream rule reads as count, voc and xvoc: two streams give voc 1 and xvoc 0, one stream
    // gives 0 and 0.
    const QStringList import = {"import",    E("NEW"),      "--pattern", "{artist} - {title}",
                                "--streams", "2:1,0 1:0,0", "--target",  "-20"};

    const ToolRun dry = Catalog(import + QStringList{"--dry-run"});
    EXPECT_EQ(dry.status, 1) << "one file is skipped: " << dry.err.toStdString();
    EXPECT_EQ(dry.out.count(QStringLiteral("would be added")), 2) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("does not fit the pattern")));
    EXPECT_EQ(Songs(QStringLiteral("NEW\\")).size(), 0u);

    const ToolRun run = Catalog(import);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("added as ")), 2) << run.out.toStdString();
    const auto added = Songs(QStringLiteral("NEW\\"));
    ASSERT_EQ(added.size(), 2u);

    // As a room reads them.
    DbConnection connection;
    connection.SetConnectionString(TestConnectionString(QStringLiteral("karaoke"), db_->Host()));
    std::map<QString, std::vector<QString>> read;
    for (const auto& [id, song] : added) {
        StoredProcDataset call(&connection);
        call.SetCommandText(QStringLiteral("SelectLagu(%1);").arg(id));
        call.Open();
        const auto text = [&](const char* column) {
            return call.FieldByName(QLatin1String(column)).AsString();
        };
        // The key is the stored path, which has backslashes and leaves out the drive: NEW\Nada
        // Biru - Bintang.mp4.
        read[text("path")] = {text("judul"), text("artis"), text("voc"), text("xvoc"), text("vol")};
    }
    // Looking up a path that was not read gives an empty vector, so the size is asserted before
    // the cells are indexed.
    const std::vector<QString> bintang = read[QStringLiteral("NEW\\Nada Biru - Bintang.mp4")];
    ASSERT_EQ(bintang.size(), 5u);
    EXPECT_EQ(bintang[0], QStringLiteral("Bintang"));
    EXPECT_EQ(bintang[1], QStringLiteral("Nada Biru"));
    EXPECT_EQ(bintang[2] + bintang[3], QStringLiteral("10")) << "two streams: voc 1, xvoc 0";
    EXPECT_LT(bintang[4].toInt(), 100) << "its stream 0 is loud: it is turned down";
    // The subfolder was searched as well, and this song's only stream is the quiet tone, so its
    // volume stays at 100.
    EXPECT_EQ(read[QStringLiteral("NEW\\sub\\Kirana - Rindu.mkv")],
              (std::vector<QString>{"Rindu", "Kirana", "0", "0", "100"}));

    const ToolRun twice = Catalog(import);
    EXPECT_EQ(twice.out.count(QStringLiteral("added as ")), 0)
        << "what is named is not added again";

    // The program folder contains the drive folders but is not inside one, so the import is
    // refused with status 2, as a usage error is.
    const ToolRun outside = Catalog({"import", folder_->Path()});
    EXPECT_EQ(outside.status, 2);
    EXPECT_TRUE(outside.err.contains(QStringLiteral("none of the room's drive folders")));
}

TEST_F(RoomCatalogTest, ABadCommandLineOrNoSettingsStopsBeforeAnyServerIsReached)
{
    QTemporaryDir empty;
    QProcess process;
    // The program is started directly, since Start would add --settings; the empty working folder
    // has no setting.ini to offer.
    process.setWorkingDirectory(empty.path());
    process.start(QStringLiteral(ROOMCATALOG), {QStringLiteral("check")});
    const ToolRun none = Finish(process);
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("no setting.ini"))) << none.err.toStdString();
    // An unknown command, an import without a folder, zero jobs and a target above 0. Valid
    // settings are passed each time, so only the command line can cause the refusal.
    for (const QStringList& bad :
         {QStringList{"mend"}, QStringList{"import"}, QStringList{"check", "--jobs", "0"},
          QStringList{"loudness", "--target", "3"}}) {
        const ToolRun run = Catalog(bad);
        EXPECT_EQ(run.status, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: roomcatalog")))
            << run.err.toStdString();
    }
}

TEST(RoomCatalogParts, VolumeFollowsTheCubicCurveAndOnlyTurnsDown)
{
    // The volume is 100 times 10 to the power of (target - lufs) / 60, capped at 100. From -10 to
    // -16 that is 10^-0.1, giving 79; from 0 to -60 it is 10^-1, giving 10; from -25 to -16 it
    // would exceed 100 and stays there.
    const struct {
        double lufs, target;
        int vol;
    } cases[] = {{-16, -16, 100}, {-25, -16, 100}, {-10, -16, 79}, {-4, -16, 63},
                 {-10, -70, 10},  {0, -100, 2},    {0, -60, 10},   {-1, -61, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(VolumeForLoudness(c.lufs, c.target), c.vol) << c.lufs;
}

TEST(RoomCatalogParts, ImportRulesAndOutputCells)
{
    const FileNamePattern pattern(QStringLiteral("{any}. {artist} - {title}"));
    const auto names = pattern.Match(QStringLiteral("0012. Duo (Live) - 100% Cinta"));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->artist, QStringLiteral("Duo (Live)"));
    EXPECT_EQ(names->title, QStringLiteral("100% Cinta"));
    // Without a number and ". " in front the name does not fit, although artist and title are
    // there.
    EXPECT_FALSE(pattern.Match(QStringLiteral("Duo - Cinta")));
    // A pattern without a title is refused when it is made, before any file name is matched.
    EXPECT_THROW(FileNamePattern(QStringLiteral("{artist}")), std::exception);

    const StreamRule rule(QStringLiteral("2:1,0 1:0,0"));
    EXPECT_EQ(rule.For(2), std::make_pair(1, 0));
    EXPECT_EQ(rule.For(1), std::make_pair(0, 0));
    // A stream count the rule does not list gives no result instead of a default.
    EXPECT_FALSE(rule.For(3));
    // Refused are an empty rule, 2:2,0 because two streams are numbered 0 and 1, text that is no
    // rule, and 2:1 because the second number is missing.
    for (const char* bad : {"", "2:2,0", "x", "2:1"})
        EXPECT_THROW(StreamRule(QString::fromLatin1(bad)), std::exception) << bad;

    // A cell with a comma or quotes is wrapped in quotes and its own quotes are doubled; a plain
    // one is left as it is.
    EXPECT_EQ(CsvCell(QStringLiteral("a,\"b\"")), QStringLiteral("\"a,\"\"b\"\"\""));
    EXPECT_EQ(CsvCell(QStringLiteral("plain")), QStringLiteral("plain"));
    // Five of ten files fill half of a ten-wide bar. Five files in 2.0 seconds make 2.5 files/s,
    // and the remaining five at that rate take 2 seconds, shown as 0:02.
    EXPECT_EQ(ProgressText(5, 10, 2.0, 10),
              QByteArray("[#####.....] 5/10 files  2.5 files/s  0:02 left"));
}

} // namespace
