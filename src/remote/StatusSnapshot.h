#pragma once

#include <QString>
#include <mutex>

// What the commands that only read the room report: for the status poll ("38") the song loaded
// (0: none), the progress bar's maximum and position and the microphone level; for the song's
// length ("33") the current media's length in seconds; for the key and tempo codes the key step.
struct PlaybackStatus {
    int song = 0;
    int progressMaximum = 0;
    int progressPosition = 0;
    int microphoneLevel = 0;
    double mediaLength = 0;
    int key = 0;

    bool operator==(const PlaybackStatus&) const = default;
    // "11#" song ";" maximum ";" position ";" level
    QString Answer() const;
};

// The room's status as the window thread had it at the end of one of its steps, so that a poll
// answered on a connection thread never mixes values of two steps, nor sees a value that a step set
// and took back before it ended. Published by one thread, read as a whole by any.
class StatusSnapshot {
public:
    // On the publishing thread only; a status equal to the last one costs no lock.
    void Publish(const PlaybackStatus& status);
    PlaybackStatus Read() const;

private:
    PlaybackStatus lastPublished_; // the publishing thread's own copy
    mutable std::mutex lock_;
    PlaybackStatus shared_;
};
