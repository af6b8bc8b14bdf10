// The activity log's journal: it holds each line before the call that logged it returns, goes at
// a normal close, is saved as the next numbered log after a run that did not close, writes again
// once a full disk has room, and a log folder that cannot be written costs one line and never a
// message box. Runs in a mount namespace of its own (see tests/CMakeLists.txt): the full and
// read-only log folders are file systems mounted on the test's own folders.
#include "player/LogJournal.h"
#include "player/JournalRecovery.h"
#include "player/LogFile.h"
#include "player/Tfplayer.h"
#include "support/TestMounts.h"
#include "support/TestPlayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// An unreadable file yields a marker rather than an empty array, so a lost file can never pass for
// an empty one, and the marker turns up in the failure message.
QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Expected bytes are built line by line with LogFileLine, the program's own line format. A
// comparison with them therefore checks which lines were written and in what order; the literal
// texts in the tests check the format itself.
QByteArray LogFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += LogFileLine(line);
    return bytes;
}

// A folder that does not exist also gives an empty list, so an empty result proves only that no
// journal lies there.
QStringList Journals(const QString& logFolder)
{
    return QDir(logFolder).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
}

// Sorted as text, not by number: "Log 10.txt" would come before "Log 2.txt". The tests stay below
// ten logs.
QStringList LogFiles(const QString& logFolder)
{
    return QDir(logFolder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A new window on the player's program folder, as a new start of the program makes it.
void StartAgain(TestPlayer& player)
{
    // The new window is built before the assignment destroys the one held so far. Callers reset
    // player.window first, otherwise two windows would share the log folder for a moment.
    player.window = std::make_unique<Tfplayer>(*player.module);
    // Without its timer the preparation step does not run, and so adds no lines of its own to the
    // log under test.
    player.window->TimerPreparation->stop();
}

// Keeps the window thread working for a while, without waiting for anything in particular.
void WorkFor(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition itself ends the wait, so WaitUntil's own time limit has to be longer than the
    // span asked for.
    WaitUntil([&deadline] { return deadline.hasExpired(); });
}

} // namespace

TEST(LogJournal, FollowsTheLogByteForByteAndGoesWhenTheLogFileIsWritten)
{
    TestPlayer player;
    Tfplayer& window = *player.window;
    const QString logFolder = player.folder.Path() + QStringLiteral("log");
    // Lines as commands arrive bare: empty, with a line break inside, text beyond Latin-1.
    for (const QString& line :
         {QString(), QStringLiteral("a\r\nb"), QStringLiteral("lagu \u00e9\u4e2d\U0001F3A4"),
          QStringLiteral("4#")})
        window.MemLog.AppendLine(line);
    window.AddLog(QStringLiteral("something happened"));

    const QStringList journals = Journals(logFolder);
    ASSERT_EQ(journals.size(), 1);
    const QString journal = logFolder + QLatin1Char('/') + journals.first();
    // In the file as soon as the calls returned: a kill now would lose none of them.
    const QByteArray lines = LogFileBytes(window.MemLog.Lines());
    EXPECT_EQ(Content(journal), lines);

    player.window.reset();
    EXPECT_EQ(LogFiles(logFolder), QStringList{QStringLiteral("Log 1.txt")});
    const QByteArray log = Content(logFolder + QStringLiteral("/Log 1.txt"));
    EXPECT_TRUE(log.startsWith(lines));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Form Fplayer Close\r\n$"))
            .match(QString::fromLocal8Bit(log.mid(lines.size())))
            .hasMatch())
        << log.data();
    EXPECT_EQ(Journals(logFolder), QStringList());
}

TEST(LogJournal, AJournalLeftByARunIsSavedAsTheNextLogWithItsWholeLines)
{
    const QByteArray lines = "MemLog\r\n*21:00:00 =>Form Create Fplayer\r\n37#9001\r\n4#9001\r\n";
    const QByteArray closing = "*21:04:17 =>Form Fplayer ended without closing\r\n";
    const struct {
        const char* what;
        QByteArray journal;
        QByteArray expected; // empty: no log file
    } cases[] = {
        {"whole lines", lines, lines + closing},
        {"the last line cut by a power cut", lines + "37#90", lines + closing},
        {"an empty journal", "", ""},
        {"not one whole line", "MemL", ""},
        // A close that could not write its log file kept the journal: the run did close.
        {"a close that kept its journal",
         lines + "*21:04:16 =>Form Fplayer Close\r\n*21:04:16 =>Log file Cannot write\r\n",
         lines + "*21:04:16 =>Form Fplayer Close\r\n*21:04:16 =>Log file Cannot write\r\n"},
        {"a controller's text that only looks like the close",
         lines + "x*21:04:16 =>Form Fplayer Close\r\n",
         lines + "x*21:04:16 =>Form Fplayer Close\r\n" + closing},
    };
    for (const auto& c : cases) {
        TestProgramFolder folder;
        const QString logFolder = folder.Path() + QStringLiteral("log");
        folder.WriteFile(QStringLiteral("log/Log 1.txt"), "earlier");
        folder.WriteFile(QStringLiteral("log/Run 20261213-210000 pid 77.journal"), c.journal);
        QFile journal(logFolder + QStringLiteral("/Run 20261213-210000 pid 77.journal"));
        ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
        ASSERT_TRUE(journal.setFileTime(QDateTime(QDate::currentDate(), QTime(21, 4, 17)),
                                        QFileDevice::FileModificationTime));
        journal.close();

        const QStringList written = SaveUnclosedJournals(logFolder);
        EXPECT_EQ(Journals(logFolder), QStringList()) << c.what;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(written, QStringList()) << c.what;
            EXPECT_EQ(LogFiles(logFolder), QStringList{QStringLiteral("Log 1.txt")}) << c.what;
            continue;
        }
        EXPECT_EQ(written, QStringList{logFolder + QStringLiteral("/Log 2.txt")}) << c.what;
        EXPECT_EQ(Content(logFolder + QStringLiteral("/Log 2.txt")), c.expected) << c.what;
        EXPECT_EQ(Content(logFolder + QStringLiteral("/Log 1.txt")), "earlier") << c.what;
    }
}

TEST(LogJournal, TheJournalOfAPlayerStillRunningInTheSameFolderIsLeftAlone)
{
    // TestPlayer brings its own open window, whose journal already lies in the log folder.
    TestPlayer first;
    const QString logFolder = first.folder.Path() + QStringLiteral("log");
    // An older run's journal, left by a kill.
    first.folder.WriteFile(QStringLiteral("log/Run 20261213-200000 pid 5.journal"),
                           "MemLog\r\n*20:00:00 =>Form Create Fplayer\r\n");

    // A second window on the same folder saves the older run's journal only.
    Tfplayer second(*first.module);
    second.TimerPreparation->stop();
    // Saving happens while the second window is created, so the result is there without waiting.
    EXPECT_EQ(LogFiles(logFolder), QStringList{QStringLiteral("Log 1.txt")});
    EXPECT_TRUE(
        Content(logFolder + QStringLiteral("/Log 1.txt")).startsWith("MemLog\r\n*20:00:00"));
    // Of three journals the old one is gone; those of the two open windows remain.
    EXPECT_EQ(Journals(logFolder).size(), 2) << "the first window's journal was taken";
    EXPECT_EQ(second.MemLog.Lines().filter(QStringLiteral("Log journal")), QStringList());
}

TEST(LogJournal, ALogFolderThatCannotBeWrittenCostsOneLineAndTheRoomGoesOn)
{
    TestPlayer player;
    // The window has to be closed first, since it writes to the log folder as it closes.
    player.window.reset();
    ASSERT_TRUE(QDir(player.folder.Path() + QStringLiteral("log")).removeRecursively());
    // A plain file under the folder's name stops its creation even for root, whom folder
    // permissions would not stop.
    player.folder.WriteFile(QStringLiteral("log"), "a file where the folder should be");

    StartAgain(player);
    player.window->AddLog(QStringLiteral("still logging"));
    // Long enough for a repeated attempt to show itself as a second failure line.
    WorkFor(1500);
    const QStringList lines = player.window->MemLog.Lines();
    const QStringList failures = lines.filter(QStringLiteral("=>Log journal "));
    ASSERT_EQ(failures.size(), 1) << Text(lines);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("Cannot create folder")))
        << Text(failures);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("=>still logging")));
    // After the failure the window holds no journal any more, while the log list above goes on
    // taking lines.
    EXPECT_EQ(player.window->MemLogJournal, nullptr);
}

// A log folder on a small file system that fills up while the room runs: one line, the journal
// keeps whole lines, and the log file at close has every line once there is room.
TEST(LogJournal, AFullDiskCostsOneLineAndTheLogFileStillHasEveryLine)
{
    TestPlayer player;
    player.window.reset();
    const QString logFolder = player.folder.Path() + QStringLiteral("log");
    const auto disk = TestMount::Tmpfs(logFolder, "64k");
    if (!disk)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << TestMount::LastError().toStdString();
    const QString filler = FillDisk(logFolder, 3 * 4096);
    ASSERT_FALSE(filler.isEmpty());

    StartAgain(player);
    Tfplayer& window = *player.window;
    const auto failures = [&window] {
        return window.MemLog.Lines().filter(QStringLiteral("=>Log journal "));
    };
    for (int i = 0; i < 1000; ++i)
        window.MemLog.AppendLine(QStringLiteral("37#%1 a request of the evening").arg(i));
    ASSERT_TRUE(WaitUntil([&] { return !failures().isEmpty(); }));
    for (int i = 0; i < 100; ++i)
        window.MemLog.AppendLine(QStringLiteral("after the failure %1").arg(i));
    WorkFor(1500);
    ASSERT_EQ(failures().size(), 1) << Text(failures());
    EXPECT_TRUE(failures().first().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << Text(failures());

    const QStringList journals = Journals(logFolder);
    ASSERT_EQ(journals.size(), 1);
    const QByteArray journal = Content(logFolder + QLatin1Char('/') + journals.first());
    EXPECT_TRUE(journal.startsWith("MemLog\r\n"));
    EXPECT_TRUE(journal.endsWith("a request of the evening\r\n"));

    const QStringList lines = window.MemLog.Lines();
    ASSERT_TRUE(QFile::remove(filler));
    player.window.reset();
    const QByteArray log = Content(logFolder + QStringLiteral("/Log 1.txt"));
    EXPECT_TRUE(log.startsWith(LogFileBytes(lines))) << log.left(200).data();
    EXPECT_TRUE(log.endsWith(" =>Form Fplayer Close\r\n"));
    EXPECT_EQ(Journals(logFolder), QStringList());
    EXPECT_EQ(player.boxes, QStringList());
}

// The journal of a disk that fills up and empties again: off at the failure, it looks at the disk
// only at its interval and writes again once there is room, saying so once.
TEST(LogJournal, AnOffJournalWritesAgainOnceTheDiskHasRoom)
{
    TestProgramFolder folder;
    const QString logFolder = folder.Path() + QStringLiteral("log");
    ASSERT_TRUE(QDir().mkpath(logFolder));
    const auto disk = TestMount::Tmpfs(logFolder, "4m");
    if (!disk)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << TestMount::LastError().toStdString();

    std::mutex reportsLock;
    QStringList reports;
    LogJournal* journal = nullptr;
    const auto reported = [&] {
        std::lock_guard guard(reportsLock);
        return reports;
    };
    // As the player does: the report is itself a line of the log.
    const auto report = [&](const QString& message) {
        {
            std::lock_guard guard(reportsLock);
            reports.append(message);
        }
        journal->Append(QStringLiteral("Log journal ") + message);
    };
    const auto owned = LogJournal::Start(logFolder, report, std::chrono::milliseconds(300));
    journal = owned.get();
    journal->Append(QStringLiteral("before the disk filled"));
    const QString filler = FillDisk(logFolder, 0);
    ASSERT_FALSE(filler.isEmpty());
    const QByteArray lost(5000, 'x'); // more than a page: it cannot fit in the file's last one
    journal->Append(QString::fromLatin1(lost));
    journal->Append(QStringLiteral("while the disk is full"));
    ASSERT_TRUE(WaitUntil([&] { return !reported().isEmpty(); }, 5000));
    EXPECT_TRUE(
        reported().first().startsWith(QStringLiteral("Cannot write file \"") + journal->Path()))
        << Text(reported());
    // Several looks at a disk that is still full: nothing changes.
    WorkFor(1000);
    EXPECT_EQ(reported().size(), 1) << Text(reported());
    EXPECT_FALSE(journal->IsWriting());

    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(WaitUntil([&] { return reported().size() == 2; }, 5000)) << Text(reported());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^File \".*\" written again after \\d+ s off; "
                                                  "the lines of that time are missing from it$"))
                    .match(reported().last())
                    .hasMatch())
        << Text(reported());
    journal->Append(QStringLiteral("after the disk had room"));
    EXPECT_EQ(Content(journal->Path()),
              LogFileBytes({QStringLiteral("before the disk filled"),
                            QStringLiteral("Log journal ") + reported().last(),
                            QStringLiteral("after the disk had room")}));
    EXPECT_EQ(reported().size(), 2);
}

TEST(LogJournal, AFullJournalSaysSoInItsLastLineAndOnceInTheLog)
{
    TestProgramFolder folder;
    const QString logFolder = folder.Path() + QStringLiteral("log");
    std::mutex reportsLock;
    QStringList reports;
    LogJournal* journal = nullptr;
    const auto report = [&](const QString& message) {
        {
            std::lock_guard guard(reportsLock);
            reports.append(message);
        }
        journal->Append(QStringLiteral("Log journal ") + message); // as the player does
    };
    constexpr qint64 bound = 16 * 1024;
    const auto owned = LogJournal::Start(logFolder, report, LogJournal::kRetryInterval, bound);
    journal = owned.get();
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines.append(QStringLiteral("37#%1 ").arg(i) + QString(90, QLatin1Char('x')));
        journal->Append(lines.last());
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard guard(reportsLock);
            return !reports.isEmpty();
        },
        5000));
    journal->Stop();

    const QByteArray content = Content(journal->Path());
    EXPECT_LE(content.size(), bound);
    EXPECT_GT(content.size(), bound - 8192);
    const QList<QByteArray> written = content.chopped(2).split('\n');
    const qsizetype kept = written.size() - 1;
    EXPECT_EQ(content.left(content.size() - written.last().size() - 2),
              LogFileBytes(lines.mid(0, kept)));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Log journal File \".*\" full at 16 KiB; "
                           "the lines after this one are only in the log file written at "
                           "close$"))
            .match(QString::fromLocal8Bit(written.last()))
            .hasMatch())
        << written.last().toStdString();
    std::lock_guard guard(reportsLock);
    EXPECT_EQ(reports.size(), 1);
}

TEST(LogJournal, AnEarlierJournalThatCannotBeSavedStaysAndThisRunsJournalStartsAllTheSame)
{
    TestPlayer player;
    player.window.reset();
    const QString logFolder = player.folder.Path() + QStringLiteral("log");
    const QString stale = logFolder + QStringLiteral("/Run 20261213-200000 pid 5.journal");
    // A journal that cannot be opened: its name leads nowhere.
    ASSERT_TRUE(QFile::link(logFolder + QStringLiteral("/gone"), stale));

    StartAgain(player);
    player.window->AddLog(QStringLiteral("still logging"));
    const QStringList failures =
        player.window->MemLog.Lines().filter(QStringLiteral("=>Log journal "));
    ASSERT_EQ(failures.size(), 1) << Text(failures);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("Cannot open file"))) << Text(failures);
    ASSERT_NE(player.window->MemLogJournal, nullptr);
    EXPECT_EQ(Content(player.window->MemLogJournal->Path()),
              LogFileBytes(player.window->MemLog.Lines()));
    EXPECT_TRUE(QFileInfo(stale).isSymLink());
}

// A close whose log file cannot be made (log/ read-only, its journal still open for writing):
// no box, no log file, the journal keeps every line and the failure, and the next start saves
// it as the log of a run that closed.
TEST(LogJournal, ACloseThatCannotWriteTheLogFileKeepsItsLinesInTheJournal)
{
    TestPlayer player;
    const QString logFolder = player.folder.Path() + QStringLiteral("log");
    player.window->MemLog.AppendLine(QStringLiteral("37#9001"));
    QStringList lines;
    {
        const auto readOnly = TestMount::ReadOnly(logFolder);
        if (!readOnly)
            GTEST_SKIP() << "cannot mount log/ read-only here: "
                         << TestMount::LastError().toStdString();
        lines = player.window->MemLog.Lines();
        player.window.reset();
        EXPECT_EQ(player.boxes, QStringList());
        EXPECT_EQ(LogFiles(logFolder), QStringList());
    }
    const QStringList journals = Journals(logFolder);
    ASSERT_EQ(journals.size(), 1);
    const QString journal = Content(logFolder + QLatin1Char('/') + journals.first());
    EXPECT_TRUE(journal.startsWith(QString::fromLatin1(LogFileBytes(lines))))
        << journal.toStdString();
    const QStringList closing =
        journal.mid(LogFileBytes(lines).size()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(closing.size(), 3) << journal.toStdString();
    EXPECT_TRUE(closing[0].endsWith(QStringLiteral(" =>Form Fplayer Close")))
        << journal.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Log file Cannot create "
                                          "file \".*/Log 1\\.txt\"\\. .+$"))
            .match(closing[1])
            .hasMatch())
        << journal.toStdString();

    StartAgain(player);
    EXPECT_EQ(Content(logFolder + QStringLiteral("/Log 1.txt")), journal.toLatin1());
}
