#include "roomweb/VenueDatabase.h"

#include "platform/DbConnectionString.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The controllers' account that the test script's venue made.
QString ControllerPassword()
{
    QFile file(qEnvironmentVariable("ROOMWEB_TEST_DB_PASSWORD_FILE"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "ROOMWEB_TEST_DB_PASSWORD_FILE is not readable: run the tests through "
                         "scripts/test";
        return QString();
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

QString ControllerConnectionString(const QString& host, const QString& password)
{
    return ComposeConnectionString(host, TestCatalogueName(),
                                   qEnvironmentVariable("ROOMWEB_TEST_DB_USER"), password);
}

QString ControllerConnectionString(const QString& host = TestServerHost())
{
    return ControllerConnectionString(host, ControllerPassword());
}

ProcedureCall Call(const char* text)
{
    return ParseProcedureCall(QString::fromUtf8(text));
}

// Keeps the event loop running until the condition holds or the time is up.
bool ProcessEventsUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// One call's outcome, and the thread it was delivered on.
struct Delivered {
    std::optional<VenueDbOutcome> outcome;
    QThread* thread = nullptr;
};

Delivered CallAndWait(VenueDatabase& database, const char* callText, int timeoutSeconds = 5)
{
    auto delivered = std::make_shared<Delivered>();
    database.Call(
        Call(callText),
        [delivered](const VenueDbOutcome& outcome) {
            delivered->outcome = outcome;
            delivered->thread = QThread::currentThread();
        },
        timeoutSeconds);
    EXPECT_FALSE(delivered->outcome) << "delivered within Call";
    EXPECT_TRUE(ProcessEventsUntil([&] { return delivered->outcome.has_value(); }, 20000))
        << callText;
    return *delivered;
}

} // namespace

TEST(VenueDatabaseThreads, ACallGivesItsRowsOnTheOwnersThread)
{
    VenueDatabase database(ControllerConnectionString());
    const Delivered listed = CallAndWait(database, "ListRoom()");
    ASSERT_TRUE(listed.outcome);
    EXPECT_TRUE(listed.outcome->ok) << listed.outcome->problem.toStdString();
    EXPECT_EQ(listed.thread, QThread::currentThread());
    EXPECT_TRUE(listed.outcome->result.columns.contains(QStringLiteral("channel")));
    EXPECT_FALSE(listed.outcome->result.rows.isEmpty());

    // a procedure without a result set (an unknown song's play counts nothing)
    const Delivered none = CallAndWait(database, "SavePopularSong(999999)");
    ASSERT_TRUE(none.outcome);
    EXPECT_TRUE(none.outcome->ok) << none.outcome->problem.toStdString();
    EXPECT_TRUE(none.outcome->result.columns.isEmpty());
}

TEST(VenueDatabaseThreads, ARefusalGivesTheProceduresOwnMessageAndTheSessionGoesOn)
{
    VenueDatabase database(ControllerConnectionString(), 1);
    const Delivered refused = CallAndWait(database, "CekKodeChannel('0101','12345x')");
    ASSERT_TRUE(refused.outcome);
    EXPECT_FALSE(refused.outcome->ok);
    EXPECT_TRUE(refused.outcome->refused);
    EXPECT_FALSE(refused.outcome->noAnswer);
    EXPECT_EQ(refused.outcome->problem,
              QStringLiteral("CekKodeChannel: the code must be six decimal digits"));
    const Delivered unknown = CallAndWait(database, "KirimRunningText(999999,'halo')");
    ASSERT_TRUE(unknown.outcome);
    EXPECT_TRUE(unknown.outcome->refused);
    EXPECT_EQ(unknown.outcome->problem, QStringLiteral("KirimRunningText: unknown room"));

    // the server's own errors are no refusal
    const Delivered missing = CallAndWait(database, "NoSuchProcedure()");
    ASSERT_TRUE(missing.outcome);
    EXPECT_FALSE(missing.outcome->ok || missing.outcome->refused || missing.outcome->noAnswer);
    EXPECT_FALSE(missing.outcome->problem.isEmpty());
    const Delivered after = CallAndWait(database, "ListGolongan()");
    ASSERT_TRUE(after.outcome);
    EXPECT_TRUE(after.outcome->ok) << after.outcome->problem.toStdString();
}

TEST(VenueDatabaseThreads, AServerThatIsDownOrRefusesTheAccountGivesAProblemWithoutThePassword)
{
    const QString password = ControllerPassword();
    const QString closed = QStringLiteral("127.0.0.1;Port=%1").arg(ClosedLoopbackPort());
    struct Case {
        QString connectionString;
        bool noAnswer;
    };
    const Case cases[] = {
        {ControllerConnectionString(closed, password), true},
        {ControllerConnectionString(TestServerHost(), password + QStringLiteral("-wrong")), false},
    };
    for (const Case& c : cases) {
        VenueDatabase database(c.connectionString);
        const Delivered down = CallAndWait(database, "ListRoom()");
        ASSERT_TRUE(down.outcome);
        EXPECT_FALSE(down.outcome->ok);
        EXPECT_EQ(down.outcome->noAnswer, c.noAnswer) << down.outcome->problem.toStdString();
        EXPECT_FALSE(down.outcome->refused);
        EXPECT_FALSE(down.outcome->problem.isEmpty());
        EXPECT_FALSE(down.outcome->problem.contains(password))
            << down.outcome->problem.toStdString();
        EXPECT_FALSE(down.outcome->problem.contains(qEnvironmentVariable("ROOMWEB_TEST_DB_USER")))
            << down.outcome->problem.toStdString();
    }
}

TEST(VenueDatabaseThreads, ACallIsBoundedByItsTimeout)
{
    // the tests' own procedures, for the player's account
    VenueDatabase database(TestConnectionString(QStringLiteral("roomplayer_test")));
    const Delivered slow = CallAndWait(database, "Slow(10)", 1);
    ASSERT_TRUE(slow.outcome);
    EXPECT_TRUE(slow.outcome->noAnswer);
    EXPECT_EQ(slow.outcome->problem, QStringLiteral("Query timeout expired"));
    const Delivered next = CallAndWait(database, "EchoNumber(7)");
    ASSERT_TRUE(next.outcome);
    EXPECT_TRUE(next.outcome->ok) << next.outcome->problem.toStdString();
}

TEST(VenueDatabaseThreads, CallsRunSideBySideOnTheirOwnSessions)
{
    VenueDatabase database(ControllerConnectionString(), 4);
    int done = 0;
    int ok = 0;
    for (int i = 0; i < 40; ++i)
        database.Call(Call(i % 2 ? "ListGolongan()" : "ListRoom()"),
                      [&](const VenueDbOutcome& outcome) {
                          ++done;
                          ok += outcome.ok;
                      });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done == 40; }, 20000));
    EXPECT_EQ(ok, 40);
}

TEST(VenueDatabaseThreads, CallsBeyondTheWaitingBoundAreBusyAndTheEndDropsTheRest)
{
    // A server that takes the connection and never greets: the one thread's opening waits.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("127.0.0.1;Port=%1").arg(silent.serverPort());
    auto database = std::make_unique<VenueDatabase>(ControllerConnectionString(host), 1);
    int busy = 0;
    int other = 0;
    const int calls = VenueDatabase::kMaxWaiting + 20;
    for (int i = 0; i < calls; ++i)
        database->Call(Call("ListRoom()"), [&](const VenueDbOutcome& outcome) {
            (outcome.busy ? busy : other)++;
            EXPECT_EQ(outcome.busy, outcome.problem == QStringLiteral("busy"));
        });
    // one call is running or about to: the calls past it and the bound are refused at once
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return busy >= calls - 1 - VenueDatabase::kMaxWaiting; }, 2000));
    EXPECT_LE(busy, calls - VenueDatabase::kMaxWaiting);
    EXPECT_EQ(other, 0);
    QElapsedTimer ending;
    ending.start();
    database.reset(); // cuts the waiting opening short
    EXPECT_LT(ending.elapsed(), 3000);
    const int busyAtEnd = busy;
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(busy, busyAtEnd);
    EXPECT_EQ(other, 0); // no callback for the calls that were waiting or running
}
