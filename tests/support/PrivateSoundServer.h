#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PulseAudio server of the test's own, on a socket in a folder of its own (never the server
// that scripts/test shares between the tests), with the null sinks it was made with. It can be
// killed as in a crash and started again on the same socket with the same sinks, and made the
// server of this program (PULSE_SERVER, which pactl, parec and the player's sound follow) until
// it is destroyed.
class PrivateSoundServer {
public:
    // sinks: the null sinks in the order of their numbers; defaultSink: empty leaves it to the
    // server.
    explicit PrivateSoundServer(const QStringList& sinks = {}, const QString& defaultSink = {});
    ~PrivateSoundServer();

    // Starts the server and waits until it answers (at most 10 s).
    bool Start();
    // Ends it at once, as a crash does (SIGKILL), and waits until it has gone.
    void Kill();
    // Its address, as PULSE_SERVER takes it.
    QString Address() const;
    // From now on until destruction this program's sound goes to this server.
    void MakeTheProgramsServer();

private:
    QTemporaryDir folder_;
    QProcess server_;
    bool replacedServer_ = false;
    QByteArray previousServer_;
};
