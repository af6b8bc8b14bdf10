#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A MariaDB server of the test's own, for tests that stop the database under a running room:
// its data in a temporary folder, listening on a free loopback port, with the venue database
// and the tests' rooms and songs loaded. Stopping and starting it again keeps its data and port,
// as a venue's server restart would. Failures to set it up fail the running test.
class PrivateMariaDb {
public:
    PrivateMariaDb();  // installs, starts and loads it
    ~PrivateMariaDb(); // stops it

    bool Start();                          // true once it answers
    bool LoadFile(const QString& sqlFile); // runs a file of statements; true when all ran
    void Stop();                           // a clean shutdown, as the service manager would ask for
    // A server that stops answering without closing anything (SIGSTOP), as a hung or swapping
    // machine would, and its return (SIGCONT).
    void Freeze();
    void Thaw();
    bool Running() const { return server_.state() != QProcess::NotRunning; }

    // The host setting that reaches it: "127.0.0.1;Port=NNNN".
    QString Host() const;

private:
    bool Install();
    bool Load();
    bool Answers();
    QString Socket() const;

    QTemporaryDir dir_;
    int port_ = 0;
    QProcess server_;
};
