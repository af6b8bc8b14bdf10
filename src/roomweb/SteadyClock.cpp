/*
 * Gives whole milliseconds; only the difference between two readings means anything.
 */
#include "roomweb/SteadyClock.h"

#include <chrono>

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
