#include "support/DescriptorPressure.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing))
            count += entry->d_name[0] != '.';
        closedir(listing);
        --count; // the listing's own
    }
    return count;
}

DescriptorPressure::DescriptorPressure(int spare)
{
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0)
        return;
    // A limit just above the highest descriptor open now: the holes below it and the margin
    // above it are what the loop below takes.
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            highest = fd;
    const rlimit lowered = {rlim_t(highest + 1 + 32), saved_.rlim_max};
    lowered_ = lowered.rlim_cur <= saved_.rlim_cur && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    if (!lowered_)
        return;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        held_.push_back(fd);
    filled_ = errno == EMFILE && int(held_.size()) >= spare;
    for (int i = 0; i < spare && !held_.empty(); ++i) {
        close(held_.back());
        held_.pop_back();
    }
}

DescriptorPressure::~DescriptorPressure()
{
    Release();
}

void DescriptorPressure::Release()
{
    for (const int fd : held_)
        close(fd);
    held_.clear();
    if (lowered_)
        setrlimit(RLIMIT_NOFILE, &saved_);
    lowered_ = false;
}
