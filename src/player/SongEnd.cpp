/*
 * Turns the player's fractional seconds into whole numbers for the progress bar and decides from
 * them when a song is over.
 */
#include "player/SongEnd.h"

#include <cmath>
#include <limits>

int ProgressMaximum(double durationSeconds)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(durationSeconds > 0) || durationSeconds >= std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(std::trunc(durationSeconds));
}

int ProgressPosition(double durationSeconds, int maximum, double positionSeconds)
{
    if (maximum <= 0)
        return 0;
    // With a duration of 200.8, a maximum of 200 and a position of 100, this is 100.4, so the bar
    // shows 100.
    const double thumb = durationSeconds / maximum * positionSeconds;
    if (!(thumb > 0))
        return 0;
    return thumb >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(std::trunc(thumb));
}

bool SongIsEnding(int position, int maximum)
{
    // A maximum of 200 ends the song at 199.
    return maximum > 0 && position >= maximum - 1;
}
