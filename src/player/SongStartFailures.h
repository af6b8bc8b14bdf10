#pragma once

// Songs in a row whose files failed before they ever played (an unreadable share, a file that is
// no media, a file on none of the drives) or that ended by themselves within a second of
// starting to play. The room goes on with its queue after one such song, but not after the
// second in a row: a share mounted with the wrong rights would otherwise take every entry of the
// queue within seconds, and each guest's song would be gone. A song that plays starts the count
// again, unless it ends within that second.
class SongStartFailures {
public:
    static constexpr int kStopAfter = 2;
    static constexpr int kShortestPlayMs = 1000;

    // The song began to play.
    void SongPlayed()
    {
        beforePlay_ = inARow_;
        inARow_ = 0;
    }
    // Counts one more failed start; true while the room should go on with its queue.
    bool CountFailure() { return ++inARow_ < kStopAfter; }
    // The song that began to play ended within a second: it counts as a failed start after the
    // songs that failed before it.
    bool CountEarlyEnd()
    {
        inARow_ = beforePlay_;
        return CountFailure();
    }

private:
    int inARow_ = 0;
    int beforePlay_ = 0;
};
