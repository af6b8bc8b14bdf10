#pragma once

#include <atomic>
#include <functional>

class ProgressBar;

// Runs work(i) for i in 0 .. count-1 on `jobs` threads, and finished(i) for each on the calling
// thread as soon as it is done (in the order they finish), redrawing the progress bar. Once
// `stop` is set no further item starts; the items under way end as their work lets them.
// Returns the number of items finished.
int RunInParallel(int count, int jobs, const std::function<void(int)>& work,
                  const std::function<void(int)>& finished, const std::atomic<bool>& stop,
                  ProgressBar& progress);

// The parallelism to use: `asked` when above 0, else one job per core.
int JobsFor(int asked);
