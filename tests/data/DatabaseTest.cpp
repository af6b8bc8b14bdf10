// The database layer and the data module against the private server of the test script.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/DbDataset.h"
#include "platform/DbWaits.h"
#include "shared/Quote.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs stored-procedure calls on a real server in two settings. ModuleOnTestServer writes a
// setting.ini and lets Tfmodule make its own connections, while the TestDatabaseCalls fixture
// points a single connection at the database of helper procedures named here. In both, a test sets
// a command text, calls Open for rows or ExecProc where none are wanted, and reads fields by name.
// Datasets are used again after errors, time-outs and cancellations, which proves that the
// connection is still fit for the next call.
const QString kTestDatabase = QStringLiteral("roomplayer_test");

// A program folder whose settings point at the private server.
class ModuleOnTestServer {
public:
    // The host is written as it stands, so it may carry further connection options such as
    // ";Port=". The extra settings follow the [Transaksi] keys and therefore need a section header
    // of their own, or they would be read as part of that section.
    explicit ModuleOnTestServer(const QString& catalogue = TestCatalogueName(),
                                const QString& host = TestServerHost(),
                                const QString& extraSettings = QString())
    {
        folder_.WriteFile(QStringLiteral("setting.ini"),
                          (QStringLiteral("[PlayerKaraoke]\nServerLaguHost=") + host +
                           QStringLiteral("\nDatabaseLagu=") + catalogue +
                           QStringLiteral("\n[Transaksi]\nServerTransaksi=127.0.0.1\n") +
                           extraSettings)
                              .toUtf8());
        // Built only after the file is written, because the module reads its settings while it is
        // constructed.
        module_ = std::make_unique<Tfmodule>(folder_.Path());
    }
    Tfmodule& operator*() { return *module_; }
    Tfmodule* operator->() { return module_.get(); }

private:
    // Declared before the module, so it is destroyed after it and the folder outlives its user.
    TestProgramFolder folder_;
    std::unique_ptr<Tfmodule> module_;
};

// The test framework makes a new fixture for each test, so a changed MaxRecords or CommandTimeout
// does not reach the next one.
class TestDatabaseCalls : public ::testing::Test {
protected:
    TestDatabaseCalls() { connection.SetConnectionString(TestConnectionString(kTestDatabase)); }

    // Returns the fixture's own dataset so that a field can be read in the same expression. The
    // next call replaces the rows, so values must be read before it.
    StoredProcDataset& Open(const QString& callText)
    {
        dataset.SetCommandText(callText);
        dataset.Open();
        return dataset;
    }

    // The dataset keeps a pointer to the connection, so the connection has to be declared first
    // and destroyed last.
    DbConnection connection;
    StoredProcDataset dataset{&connection, QStringLiteral("SpTest")};
};

// Identifies the server session behind a connection: equal numbers from two calls mean that the
// connection was kept, different ones that it was opened anew. The call itself opens a closed
// connection.
int SessionId(DbConnection& connection)
{
    StoredProcDataset dataset(&connection);
    dataset.SetCommandText(QStringLiteral("SessionId()"));
    dataset.Open();
    return dataset.FieldByName(QStringLiteral("id")).AsInteger();
}

} // namespace

TEST(VenueDatabase, TheCallsOfRoomSevenAndRoomAQuoteBRunAsWritten)
{
    ModuleOnTestServer module;
    module->Connected();
    module->ConnectedAuthen();
    StoredProcDataset SpCall(&module->AdoConn, QStringLiteral("SpCall"));
    StoredProcDataset SpCallAuthen(&module->AdoAuthen, QStringLiteral("SpCallAuthen"));
    const QString room = QStringLiteral("A'B");

    SpCall.SetCommandText(CallText::CekRoom_id(7));
    EXPECT_NO_THROW(SpCall.Open());
    // Clears the room's playlist first, so that the empty results expected from ListPlayList and
    // Selectnextsong below do not depend on what was in the database before.
    SpCall.SetCommandText(CallText::DeleteLaguALLPlaylist(room));
    EXPECT_NO_THROW(SpCall.ExecProc());
    SpCall.SetCommandText(CallText::ListPlayList(room));
    SpCall.Open();
    EXPECT_EQ(SpCall.RecordCount(), 0);
    SpCall.SetCommandText(CallText::RunningText(QString()));
    EXPECT_NO_THROW(SpCall.Open());
    SpCallAuthen.SetCommandText(CallText::Koneksi(7));
    EXPECT_NO_THROW(SpCallAuthen.Open());

    // Empty results read as 0 and empty texts.
    SpCall.SetCommandText(CallText::Validasi_room(QStringLiteral("nobody's pc")));
    SpCall.Open();
    EXPECT_TRUE(SpCall.Eof());
    EXPECT_EQ(SpCall.FieldByName(QStringLiteral("idroom")).AsInteger(), 0);
    SpCall.SetCommandText(CallText::Selectnextsong(room));
    SpCall.Open();
    EXPECT_EQ(SpCall.RecordCount(), 0);
    EXPECT_EQ(SpCall.FieldByName(QStringLiteral("judul")).AsString(), QString());
}

TEST_F(TestDatabaseCalls, QuotedTextsReachTheProcedureExactlyAsWritten)
{
    // The texts aim at the places where quoting can break: a quote, a backslash before the closing
    // quote, statement separators, comment marks, wildcards, characters outside ASCII and a null
    // string.
    const QString texts[] = {
        QStringLiteral("A'B"),
        QStringLiteral("back\\slash"),
        QStringLiteral("\\'"),
        QStringLiteral("x\\"),
        QStringLiteral("a;b"),
        QStringLiteral("-- not a comment"),
        QStringLiteral("'); DROP PROCEDURE EchoNumber; --"),
        QStringLiteral("\\\\''\\"),
        QStringLiteral("%_"),
        QStringLiteral("Lagu Ñoño 日本"),
        QString(),
    };
    for (const QString& text : texts) {
        const QString callText =
            QStringLiteral("EchoTexts(") + Quoted(text) + QStringLiteral(",'second');");
        Open(callText);
        EXPECT_EQ(dataset.FieldByName(QStringLiteral("a")).AsString(), text)
            << callText.toStdString();
        // The hexadecimal form shows the bytes as the server holds them. A wrong character set
        // that is undone on the way back would pass the plain comparison above, but not this one.
        EXPECT_EQ(dataset.FieldByName(QStringLiteral("hexa")).AsString().toLower(),
                  QString::fromLatin1(text.toUtf8().toHex()));
        // A text that escaped its quotes, for example by a trailing backslash, would swallow or
        // shift the second argument.
        EXPECT_EQ(dataset.FieldByName(QStringLiteral("b")).AsString(), QStringLiteral("second"));
    }
    EXPECT_EQ(Open(QStringLiteral("EchoNumber(-42)")).FieldByName(QStringLiteral("n")).AsInteger(),
              -42);
}

TEST_F(TestDatabaseCalls, FieldsReadAsIntegerTextAndDateTime)
{
    Open(QStringLiteral("Kinds()"));
    EXPECT_EQ(dataset.RecordCount(), 1);
    // Field names match without regard to case. A NULL reads as 0, as an empty text or as
    // ZeroDateTime, depending on the accessor.
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("NOTHING")).AsInteger(), 0);
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("nothing")).AsString(), QString());
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("nothing")).AsDateTime(), ZeroDateTime());
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("answer")).AsInteger(), 42);
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("negative")).AsInteger(), -7);
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("words")).AsString(), QStringLiteral("tekst"));
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("moment")).AsDateTime(),
              QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12)));
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("zero")).AsDateTime(), ZeroDateTime());
    // A text that is no number raises; only missing values turn into 0.
    EXPECT_THROW(dataset.FieldByName(QStringLiteral("words")).AsInteger(), std::exception);

    // With no row at all the columns are still known, and they read like NULL instead of raising.
    Open(QStringLiteral("NoRows()"));
    EXPECT_TRUE(dataset.Eof());
    EXPECT_EQ(dataset.RecordCount(), 0);
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("t")).AsDateTime(), ZeroDateTime());
}

TEST_F(TestDatabaseCalls, FailuresRaiseWithTheServersMessage)
{
    // Runs one call by Open or ExecProc and returns the text of its exception, or "no failure", so
    // that each case below fits in one expectation.
    const auto messageOf = [this](const QString& callText, bool open) {
        try {
            dataset.SetCommandText(callText);
            open ? dataset.Open() : dataset.ExecProc();
        } catch (const std::exception& failure) {
            return QString::fromUtf8(failure.what());
        }
        return QStringLiteral("no failure");
    };
    EXPECT_TRUE(
        messageOf(QStringLiteral("Missing(1);"), true).contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(
        messageOf(QStringLiteral("EchoNumber(1,2);"), false).contains(QStringLiteral("arguments")));
    EXPECT_TRUE(
        messageOf(QStringLiteral("NoResult()"), true).contains(QStringLiteral("no result set")));
    // An Open that failed must not leave the dataset active.
    EXPECT_FALSE(dataset.Active());
    // Text after the closing parenthesis is refused, so a command text can hold nothing but a
    // single call.
    EXPECT_TRUE(messageOf(QStringLiteral("EchoNumber(1) OR 1=1"), true)
                    .contains(QStringLiteral("Invalid")));
    // The same procedure that fails under Open is fine here, as ExecProc asks for no result set.
    EXPECT_EQ(messageOf(QStringLiteral("NoResult()"), false), QStringLiteral("no failure"));

    Open(QStringLiteral("EchoNumber(5)"));
    EXPECT_THROW(dataset.FieldByName(QStringLiteral("missing")), std::exception);
    dataset.Close();
    // The field existed a moment ago; once the dataset is closed, even a known name raises.
    EXPECT_THROW(dataset.FieldByName(QStringLiteral("n")), std::exception);
}

TEST_F(TestDatabaseCalls, ExtraResultsAndUnwantedRowsAreDrainedSoTheNextCallWorks)
{
    Open(QStringLiteral("TwoResults()"));
    // Only the first result is kept. The second has to be read off the connection all the same, or
    // the server protocol would refuse the next call.
    EXPECT_EQ(dataset.FieldByName(QStringLiteral("first")).AsInteger(), 1);
    EXPECT_EQ(Open(QStringLiteral("EchoNumber(3)")).FieldByName(QStringLiteral("n")).AsInteger(),
              3);

    dataset.MaxRecords = 50;
    Open(QStringLiteral("ManyRows(120)"));
    // MaxRecords caps the rows kept, not those sent: of 120 rows the first 50 remain, so the last
    // value of i is 50, and the other 70 must not disturb the call that follows.
    EXPECT_EQ(dataset.RecordCount(), 50);
    int last = 0;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        last = dataset.FieldByName(QStringLiteral("i")).AsInteger();
    EXPECT_EQ(last, 50);
    EXPECT_EQ(Open(QStringLiteral("EchoNumber(4)")).FieldByName(QStringLiteral("n")).AsInteger(),
              4);
}

TEST_F(TestDatabaseCalls, ACallLongerThanItsTimeOutIsCancelledAndTheConnectionRecovers)
{
    // Counted in seconds, and far shorter than the procedure takes.
    dataset.CommandTimeout = 1;
    dataset.SetCommandText(QStringLiteral("Slow(600)"));
    try {
        dataset.Open();
        FAIL() << "the call was not cancelled";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "Query timeout expired");
    }
    // Restored so that the recovery check is not itself held to one second.
    dataset.CommandTimeout = 30;
    EXPECT_EQ(Open(QStringLiteral("EchoNumber(6)")).FieldByName(QStringLiteral("n")).AsInteger(),
              6);
}

TEST_F(TestDatabaseCalls, ACancelledCallGivesUpAtOnceAndCallsWorkAgainOnceItIsWithdrawn)
{
    DbCancellation workerStopped;
    // Makes calls heed workerStopped as long as this object lives. The program-end cancellation in
    // the loop below is obeyed without such a registration.
    const WatchedDbCancellation watched(workerStopped);
    dataset.CommandTimeout = 30;
    for (DbCancellation* cancellation : {&workerStopped, &ProgramEndCancellation()}) {
        // Given while the call waits for its answer, and given before the call starts.
        for (const auto delay : {std::chrono::milliseconds(300), std::chrono::milliseconds(0)}) {
            std::thread giver([&] {
                std::this_thread::sleep_for(delay);
                cancellation->Give();
            });
            // With no delay, the thread is joined before the call starts, which guarantees that
            // the cancellation is already given. With 300 ms it arrives while Open is waiting.
            if (delay.count() == 0)
                giver.join();
            QElapsedTimer clock;
            clock.start();
            dataset.SetCommandText(QStringLiteral("Slow(600)"));
            try {
                dataset.Open();
                ADD_FAILURE() << "the call was not cancelled";
            } catch (const std::exception& failure) {
                EXPECT_STREQ(failure.what(), "Database call cancelled");
            }
            // Well below the 30-second CommandTimeout, so a call ended by its time-out could not
            // pass for a cancelled one.
            EXPECT_LT(clock.elapsed(), 10000);
            // Only the delayed thread is still joinable here. It must be joined before it is
            // destroyed, since destroying a joinable std::thread terminates the program, and
            // before Withdraw, so that Give cannot come after it.
            if (giver.joinable())
                giver.join();
            // A cancellation stays in force until it is withdrawn; without this, the next call
            // would be cancelled as well.
            cancellation->Withdraw();
            EXPECT_EQ(
                Open(QStringLiteral("EchoNumber(7)")).FieldByName(QStringLiteral("n")).AsInteger(),
                7);
        }
    }
}

TEST(DataModule, ConnectedOpensOnceAndAClosedConnectionReopensOnTheNextCall)
{
    // Uses the helper database instead of the catalogue, because SessionId calls a procedure
    // there.
    ModuleOnTestServer module(kTestDatabase);
    module->Connected();
    ASSERT_TRUE(module->AdoConn.Connected());
    const int first = SessionId(module->AdoConn);
    module->Connected();
    EXPECT_EQ(SessionId(module->AdoConn), first);

    module->AdoConn.Close();
    EXPECT_FALSE(module->AdoConn.Connected());
    EXPECT_NE(SessionId(module->AdoConn), first); // opened again by the call itself
    EXPECT_TRUE(module->AdoConn.Connected());
}

TEST(DataModule, AConnectionThatFailsStaysClosedAndItsErrorsNameNoSecret)
{
    // Two ways to fail: the first host names a port on which nothing listens, the second reaches
    // the server with a wrong password.
    const struct {
        QString host;
        QString extraSettings;
    } cases[] = {
        {QStringLiteral("127.0.0.1;Port=") + QString::number(ClosedLoopbackPort()), QString()},
        {TestServerHost(),
         QStringLiteral("[Security]\nDatabasePassword=Wrong-Password-Of-37-Characters-xx\n")},
    };
    for (const auto& c : cases) {
        ModuleOnTestServer module(TestCatalogueName(), c.host, c.extraSettings);
        // Connected and ConnectedAuthen keep a failure to themselves; it comes to light as an
        // exception when a dataset on that connection is opened.
        EXPECT_NO_THROW(module->Connected());
        EXPECT_NO_THROW(module->ConnectedAuthen());
        EXPECT_FALSE(module->AdoConn.Connected());
        EXPECT_FALSE(module->AdoAuthen.Connected());

        StoredProcDataset call(&module->AdoConn);
        call.SetCommandText(CallText::CekRoom_id(1));
        try {
            call.Open();
            ADD_FAILURE() << "the call did not fail";
        } catch (const std::exception& failure) {
            const QString message = QString::fromUtf8(failure.what());
            // Without this, an empty message would satisfy the two checks below while telling the
            // user nothing.
            EXPECT_FALSE(message.isEmpty());
            EXPECT_FALSE(message.contains(module->UserDBLagu)) << failure.what();
            EXPECT_FALSE(message.contains(module->PassDBLagu)) << failure.what();
        }
        EXPECT_FALSE(module->AdoConn.Connected());
    }
}
