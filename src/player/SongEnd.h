#pragma once

// The progress bar and the end-of-song rule of the playback clock.

// The bar's maximum: the length in whole seconds (fraction cut off).
int ProgressMaximum(double durationSeconds);
// The bar's position: duration / maximum x position, fraction cut off.
int ProgressPosition(double durationSeconds, int maximum, double positionSeconds);
// The song is over (the next one starts) once the bar's position reaches maximum - 1; a bar
// without a maximum never ends a song.
bool SongIsEnding(int position, int maximum);
