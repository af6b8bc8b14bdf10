#pragma once

// Songs in a row whose files failed before they ever played (an unreadable share, a file that is
// no media). The room goes on with its queue after one such song, but not after the second in a
// row: a share mounted with the wrong rights would otherwise take every entry of the queue within
// seconds, and each guest's song would be gone. A song that plays starts the count again.
class SongStartFailures {
public:
    static constexpr int kStopAfter = 2;

    void SongPlayed() { inARow_ = 0; }
    // Counts one more failed start; true while the room should go on with its queue.
    bool CountFailure() { return ++inARow_ < kStopAfter; }

private:
    int inARow_ = 0;
};
