// The activity log and its numbered file: no earlier log overwritten, lines whole from any
// thread.
#include "player/LogFile.h"
#include "player/ActivityLog.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

// The marker "<missing>" stands in for a file that will not open, so a comparison that fails shows
// whether the file was absent or merely empty.
QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(LogFile, TheNumberIsOneMoreThanTheTextFilesAndNoEarlierLogIsOverwritten)
{
    const struct {
        const char* existing; // files already in the log folder, separated by '|'
        const char* expected;
    } cases[] = {
        {nullptr, "Log 1.txt"}, // no folder at all
        {"", "Log 1.txt"},      // an empty folder
        {"Log 1.txt|Log 2.txt", "Log 3.txt"},
        {"Log 1.txt|Log 2.txt|notes.TXT", "Log 4.txt"},
        {"Log 1.txt|Log 2.txt|.hidden.txt|other.log", "Log 4.txt"},
        {"Log 2.txt", "Log 3.txt"}, // Log 1 was removed: Log 2 stays
        {"Log 2.txt|Log 3.txt", "Log 4.txt"},
        {"folder.txt/", "Log 1.txt"}, // folders do not count
    };
    for (const auto& c : cases) {
        TestProgramFolder folder;
        const QString logFolder = folder.Path() + QStringLiteral("log");
        // A null `existing` leaves the folder unmade, so WriteNumberedLogFile has to create it. An
        // empty string makes the folder but puts nothing in it, because SkipEmptyParts yields no
        // names.
        if (c.existing) {
            QDir().mkpath(logFolder);
            for (const QString& name :
                 QString::fromUtf8(c.existing).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                // A trailing slash makes a directory, which tests that a folder whose name ends in
                // .txt is not counted.
                if (name.endsWith(QLatin1Char('/')))
                    QDir().mkpath(logFolder + QLatin1Char('/') + name);
                else
                    folder.WriteFile(QStringLiteral("log/") + name, "earlier " + name.toUtf8());
            }
        }
        // The expected number is the count of text files plus one, moved up while that name is
        // taken. With only "Log 2.txt" the count gives 2, which exists, so 3 is used; "Log
        // 1.txt|Log 2.txt|notes.TXT" gives 4 directly.
        const QString written =
            WriteNumberedLogFile(logFolder, {QStringLiteral("MemLog"), QStringLiteral("b")});
        EXPECT_EQ(written, logFolder + QLatin1Char('/') + QLatin1String(c.expected)) << c.existing;
        EXPECT_EQ(Content(written), QByteArray("MemLog\r\nb\r\n"));
        if (!c.existing)
            continue;
        // Each earlier file holds its own name, so an overwritten or exchanged file shows up here.
        for (const QString& name :
             QString::fromUtf8(c.existing).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            if (!name.endsWith(QLatin1Char('/'))) {
                EXPECT_EQ(Content(logFolder + QLatin1Char('/') + name), "earlier " + name.toUtf8());
            }
        }
    }
}

TEST(LogFile, AFolderThatCannotBeMadeRaises)
{
    TestProgramFolder folder;
    folder.WriteFile(QStringLiteral("log"), "a file where the folder should be");
    // A plain file already has the folder's name, so creating the folder fails whatever rights the
    // test runs with.
    EXPECT_THROW(WriteNumberedLogFile(folder.Path() + QStringLiteral("log"), {QStringLiteral("x")}),
                 std::exception);
}

TEST(ActivityLog, LinesFromManyThreadsStayWholeAndAllArrive)
{
    ActivityLog log(QStringLiteral("MemLog"));
    const int threads = 4;
    const int perThread = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < perThread; ++i)
                log.AddLog(QStringLiteral("writer %1 line %2").arg(t).arg(i));
        });
    // Every writer must have finished before the lines are read, or the count below would vary
    // from run to run.
    for (auto& writer : writers)
        writer.join();

    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 1 + threads * perThread);
    EXPECT_EQ(lines.first(), QStringLiteral("MemLog"));
    const QRegularExpression shape(
        QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>writer (\\d) line (\\d+)$"));
    // The line number due next from each writer. Writers may interleave freely, but a lost,
    // repeated or swapped line of one writer breaks its own sequence.
    std::vector<int> next(threads, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto match = shape.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        // Each writer's lines keep the order in which its calls completed.
        const int writer = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[writer]++);
    }
}

TEST(ActivityLog, LinesOfEverySortComeBackWholeAcrossCompressedRuns)
{
    // Lines of every sort: empty, with line breaks (kept one line, escaped), a NUL, a backslash,
    // text beyond Latin-1.
    const struct {
        QString line;
        // What Lines() gives back. A backslash is not itself escaped, so the host path returns
        // unchanged.
        QString held;
    } odd[] = {
        {QString(), QString()},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        {QString(QChar(0)) + 'x', QStringLiteral("\\x00x")},
        {QStringLiteral("\\\\host\\share"), QStringLiteral("\\\\host\\share")},
        {QStringLiteral("lagu \u00e9\u4e2d\U0001F3A4"),
         QStringLiteral("lagu \u00e9\u4e2d\U0001F3A4")},
    };
    ActivityLog log(QStringLiteral("MemLog"));
    QStringList expected{QStringLiteral("MemLog")};
    QByteArray file = "MemLog\r\n";
    // Two full runs' worth of lines and seven more, so reading back has to join several runs and a
    // partly filled one.
    for (qsizetype i = 0; i < 2 * ActivityLog::kLinesPerRun + 7; ++i) {
        const auto& c = odd[i % std::size(odd)];
        log.AppendLine(c.line + QString::number(i));
        expected.append(c.held + QString::number(i));
        file += LogFileLine(expected.last());
    }
    log.AddLog(QStringLiteral("Play Promo a\nb"));
    ASSERT_TRUE(log.Lines().last().endsWith(QStringLiteral(" =>Play Promo a\\nb")));
    // The time stamp cannot be known beforehand, so the line is taken from the log once its ending
    // has been checked.
    expected.append(log.Lines().last());
    file += LogFileLine(expected.last());
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(log.FileContent(), file);
    // HeldBytes counts the lines as the log file would hold them, line ends included.
    EXPECT_EQ(log.HeldBytes(), file.size());
    EXPECT_FALSE(log.IsEmpty());

    log.Clear();
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_EQ(log.Lines(), QStringList());
    log.AppendLine(QStringLiteral("after"));
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("after")});
}

TEST(ActivityLog, AFloodDropsTheOldestLinesAfterTheFirstRunAndSaysHowMany)
{
    ActivityLog log(QStringLiteral("MemLog"));
    constexpr qint64 bound = 64 * 1024;
    log.SetMaxBytes(bound);
    // Distinct lines that compress poorly, as a flood of different commands would be.
    const auto line = [](int i) {
        // Seeding with the line's number makes line(i) return the same text at each call, so the
        // checks below can rebuild any line without keeping all 20000.
        std::mt19937_64 random{quint64(i)};
        QString text = QStringLiteral("99#%1 ").arg(i);
        for (int part = 0; part < 12; ++part)
            text += QString::number(random(), 36);
        return text;
    };
    const int count = 20000;
    qint64 added = 0;
    for (int i = 0; i < count; ++i) {
        log.AppendLine(line(i));
        added += LogFileLine(line(i)).size();
        // Checked after each append, so going over the bound even briefly between two drops fails.
        ASSERT_LE(log.HeldBytes(), bound) << i;
        ASSERT_LE(log.MemoryBytes(), bound) << i;
    }
    ASSERT_GT(added, 10 * bound);

    const QStringList lines = log.Lines();
    EXPECT_EQ(log.FileContent().size(), log.HeldBytes());
    // The first lines stay, then the one line that says what was dropped, then the newest.
    EXPECT_EQ(lines[0], QStringLiteral("MemLog"));
    EXPECT_EQ(lines[1], line(0));
    EXPECT_EQ(lines.last(), line(count - 1));
    const QRegularExpression dropped(
        QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Activity log: (\\d+) lines \\(([0-9.]+) MiB\\) "
                       "dropped here to stay within 64 KiB$"));
    const QStringList notes = lines.filter(dropped);
    // Many drops still leave a single note, so its count has to cover all of them.
    ASSERT_EQ(notes.size(), 1) << lines.mid(0, 3).join(QLatin1Char('\n')).toStdString();
    const qsizetype at = lines.indexOf(notes.first());
    const int droppedCount = dropped.match(notes.first()).captured(1).toInt();
    // Every line is either held, in order, or counted as dropped.
    EXPECT_EQ(lines.size() - 2 + droppedCount, count);
    // lines[0] is "MemLog", so before the note lines[k] is line(k - 1). With the note at 101 and
    // 19000 dropped, lines[100] is line(99) and lines[102] is line(19100).
    EXPECT_EQ(lines[at - 1], line(at - 2));
    EXPECT_EQ(lines[at + 1], line(at - 1 + droppedCount));
    // More than 640 KiB was added and at most 64 KiB is held, so over 576 KiB must be reported;
    // the factor 1024 turns MiB into KiB.
    EXPECT_GT(dropped.match(notes.first()).captured(2).toDouble() * 1024, 9 * 64);

    // A normal amount of lines is never touched by the bound.
    log.Clear();
    log.AppendLine(QStringLiteral("MemLog"));
    for (int i = 0; i < 100; ++i)
        log.AppendLine(line(i));
    // "MemLog" and the hundred lines. At no more than 162 characters each they need about 16 KB, a
    // quarter of the bound set above.
    EXPECT_EQ(log.Lines().size(), 101);
    EXPECT_TRUE(log.Lines().filter(QStringLiteral("=>Activity log: ")).isEmpty());
}
