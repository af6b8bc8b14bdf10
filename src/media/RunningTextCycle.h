#pragma once

#include "platform/DbDataset.h"

#include <QString>
#include <QStringList>

class Tfmodule;

// The texts of the running-text band over the TV: the room's messages from the catalogue, one
// pass each, every cycle starting with one empty pass and reading the messages afresh. Window
// thread only.
class RunningTextCycle {
public:
    explicit RunningTextCycle(Tfmodule& module);

    // The text of the next pass. Raises when a new cycle cannot read the room's messages; the
    // cycle then starts over with the texts it had.
    QString NextPass(const QString& room);
    void Restart(); // no texts; the next pass starts a cycle

    const QStringList& Texts() const { return texts_; } // the cycle's passes, the empty one first
    int PassesShown() const { return shown_; }          // in this cycle

private:
    Tfmodule& module_;
    StoredProcDataset dataset_;
    QStringList texts_;
    int shown_ = 0;
};
