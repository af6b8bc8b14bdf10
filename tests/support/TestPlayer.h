#pragma once

#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"
#include "support/TestFolders.h"

#include <functional>
#include <memory>

// A player window on a program folder of the test's own, whose settings point at the test
// server's catalogue "karaoke", send the sound nowhere (or to the given audio output) and use
// the given drive root; more [PlayerKaraoke] and [Linux] lines and a dsp.ini may be given. The
// preparation timer is stopped: the tests drive the window themselves. Message boxes are answered
// "no" and their texts kept.
struct TestPlayer {
    explicit TestPlayer(const QString& driveRoot = QString(),
                        const QString& playerLines = QString(),
                        const QByteArray& dspIni = QByteArray(),
                        const QString& audioOutput = QStringLiteral("null"),
                        const QString& linuxLines = QString());
    ~TestPlayer(); // the window goes before the data module it uses

    QStringList boxes;
    MessageBoxAnswerer previousAnswerer;

    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    std::unique_ptr<Tfplayer> window;
};

// Keeps the window thread working until the condition holds; false when it did not in time.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 30000);
