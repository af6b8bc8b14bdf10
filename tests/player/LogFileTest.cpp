// The activity log and its numbered file: no earlier log overwritten, lines whole from any
// thread.
#include "player/LogFile.h"
#include "player/ActivityLog.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Tests the log in its two stages: lines gathered in memory, possibly by several threads, and
// lines written to a file whose number must not hit an existing one. The file tests build a log
// folder, write once and read everything back, old files included. The memory tests compare
// Lines() with what was added, title line first.
QByteArray Content(const QString& path)
{
    QFile file(path);
    // The marker tells a file that cannot be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(LogFile, TheNumberIsOneMoreThanTheTextFilesAndNoEarlierLogIsOverwritten)
{
    // The number starts at the count of text files plus one and moves on while that name is taken:
    // "Log 2.txt" alone gives 2, which exists, so 3. Hidden files and upper-case endings count,
    // other.log does not.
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
        // With null the folder is left out, so the writer has to make it.
        if (c.existing) {
            QDir().mkpath(logFolder);
            for (const QString& name :
                 QString::fromUtf8(c.existing).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                // A closing slash marks an entry to be made as a folder.
                if (name.endsWith(QLatin1Char('/')))
                    QDir().mkpath(logFolder + QLatin1Char('/') + name);
                else
                    folder.WriteFile(QStringLiteral("log/") + name, "earlier " + name.toUtf8());
            }
        }
        const QString written =
            WriteNumberedLogFile(logFolder, {QStringLiteral("MemLog"), QStringLiteral("b")});
        EXPECT_EQ(written, logFolder + QLatin1Char('/') + QLatin1String(c.expected)) << c.existing;
        // Every line ends in CR LF, the last one too.
        EXPECT_EQ(Content(written), QByteArray("MemLog\r\nb\r\n"));
        if (!c.existing)
            continue;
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
    // A plain file in the way stops the folder from being made even for root, whom permissions
    // would not stop.
    folder.WriteFile(QStringLiteral("log"), "a file where the folder should be");
    EXPECT_THROW(WriteNumberedLogFile(folder.Path() + QStringLiteral("log"), {QStringLiteral("x")}),
                 std::exception);
}

TEST(ActivityLog, LinesFromManyThreadsStayWholeAndAllArrive)
{
    ActivityLog log(QStringLiteral("MemLog"));
    const int threads = 4;
    const int perThread = 2000;
    std::vector<std::thread> writers;
    // t is copied, as the loop changes it while the threads run.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < perThread; ++i)
                log.AddLog(QStringLiteral("writer %1 line %2").arg(t).arg(i));
        });
    for (auto& writer : writers)
        writer.join();

    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 1 + threads * perThread);
    EXPECT_EQ(lines.first(), QStringLiteral("MemLog"));
    // Anchored at both ends, so a line mixed with another writer's does not match.
    const QRegularExpression shape(
        QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>writer (\\d) line (\\d+)$"));
    // The next line number due from each writer; lines of different writers may interleave freely.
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
    // Lines as commands arrive bare: empty, with line breaks, a NUL, text beyond Latin-1.
    const QStringList odd = {QString(), QStringLiteral("a\r\nb"), QString(QChar(0)) + 'x',
                             QStringLiteral("lagu \u00e9\u4e2d\U0001F3A4")};
    ActivityLog log(QStringLiteral("MemLog"));
    QStringList expected{QStringLiteral("MemLog")};
    // Two full runs and seven lines more, so that reading back has to join whole runs with a
    // started one.
    for (qsizetype i = 0; i < 2 * ActivityLog::kLinesPerRun + 7; ++i) {
        // The number makes each line unique, so a lost or swapped line shows.
        const QString line = odd[i % odd.size()] + QString::number(i);
        log.AppendLine(line);
        expected.append(line);
    }
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_FALSE(log.IsEmpty());

    log.Clear();
    EXPECT_TRUE(log.IsEmpty());
    // Clearing removes the title line too.
    EXPECT_EQ(log.Lines(), QStringList());
    log.AppendLine(QStringLiteral("after"));
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("after")});
}
