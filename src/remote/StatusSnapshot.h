#pragma once

#include <QString>
#include <mutex>

// What the status poll ("38") reports: the song loaded (0: none), the progress bar's maximum and
// position, and the microphone level.
struct PlaybackStatus {
    int song = 0;
    int progressMaximum = 0;
    int progressPosition = 0;
    int microphoneLevel = 0;

    bool operator==(const PlaybackStatus&) const = default;
    // "11#" song ";" maximum ";" position ";" level
    QString Answer() const;
};

// The status as the window thread had it at the end of one of its steps, so that a poll answered
// on a connection thread never mixes values of two steps, nor sees a value that a step set and
// took back before it ended. Published by one thread, read as a whole by any.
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
