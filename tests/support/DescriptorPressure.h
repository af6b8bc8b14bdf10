#pragma once

#include <sys/resource.h>
#include <vector>

// Runs this process short of descriptors: lowers the soft limit to a little above what is open
// and holds every descriptor still free but `spare`, until Release() (or the end) closes them
// and puts the limit back.
class DescriptorPressure {
public:
    explicit DescriptorPressure(int spare);
    ~DescriptorPressure();
    DescriptorPressure(const DescriptorPressure&) = delete;
    DescriptorPressure& operator=(const DescriptorPressure&) = delete;

    bool Applied() const { return lowered_ && filled_; }
    void Release();

private:
    rlimit saved_ = {};
    bool lowered_ = false;
    bool filled_ = false;
    std::vector<int> held_;
};

// The descriptors this process has open.
int OpenDescriptorCount();
