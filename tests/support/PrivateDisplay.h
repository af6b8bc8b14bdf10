#pragma once

#include <string>
#include <sys/types.h>

// An X server of the test's own: an Xvfb that picks a free display number itself (-displayfd),
// so that no number is guessed and the desktop's display is never touched. It ends with this
// object, or with the test program when that ends without running its destructors.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "640x480x24"); // WIDTHxHEIGHTxDEPTH
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N" once the server accepts clients; empty when it did not start.
    const std::string& Name() const { return name_; }

private:
    void Stop();

    pid_t server_ = -1;
    std::string name_;
};
