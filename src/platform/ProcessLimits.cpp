/*
 * Sets process-wide kernel limits and allocator options; a refused setting leaves the old one in
 * force and raises no error.
 */
#include "platform/ProcessLimits.h"

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <sys/prctl.h>

namespace {

constexpr int kBigBlockBytes = 384 * 1024;

// fs.nr_open: no process may have a descriptor limit above it.
rlim_t KernelDescriptorCeiling()
{
    std::ifstream file("/proc/sys/fs/nr_open");
    unsigned long long ceiling = 0;
    // An unreadable ceiling counts as unlimited, so the hard limit alone then decides.
    return file >> ceiling ? rlim_t(ceiling) : RLIM_INFINITY;
}

} // namespace

rlim_t RaiseDescriptorLimit()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // A hard limit above the kernel's ceiling (such as "unlimited") cannot be the soft one.
    for (const rlim_t wanted :
         {limit.rlim_max, std::min(limit.rlim_max, KernelDescriptorCeiling())}) {
        // Keeps the soft limit from ever being lowered: with soft and hard both 4096, setrlimit
        // isn't called.
        if (wanted <= limit.rlim_cur)
            break;
        const rlimit raised = {wanted, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit.rlim_cur = wanted;
            break;
        }
    }
    return limit.rlim_cur;
}

void ReturnBigBlocksToSystem()
{
    mallopt(M_MMAP_THRESHOLD, kBigBlockBytes);
}

void LimitAllocatorArenas()
{
    // The cap only stops new arenas being made, so it must precede the threads.
    mallopt(M_ARENA_MAX, kAllocatorArenas);
}

void ReturnFreedMemoryToSystem()
{
    // The 0 asks for no spare space at the heap's top.
    malloc_trim(0);
}

bool StopCoreDumps()
{
    const rlimit none = {0, 0};
    // Stored first so that prctl still runs when this fails.
    const bool limited = setrlimit(RLIMIT_CORE, &none) == 0;
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
}

void ApplyPlayerProcessSettings()
{
    ReturnBigBlocksToSystem();
    LimitAllocatorArenas();
    RaiseDescriptorLimit();
}
