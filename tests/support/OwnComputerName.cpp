/*
 * Tells whether the process has a namespace apart from its parent's, and renames the computer only
 * if so.
 */
#include "support/OwnComputerName.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool InNamespaceOfItsOwn(const char* kind)
{
    const std::string ownPath = std::string("/proc/self/ns/") + kind;
    const std::string starterPath = "/proc/" + std::to_string(getppid()) + "/ns/" + kind;
    struct stat own {};
    struct stat starter {};
    // Two /proc links lead to one namespace when device and inode agree; if either cannot be read,
    // the answer is false, which blocks renaming.
    return stat(ownPath.c_str(), &own) == 0 && stat(starterPath.c_str(), &starter) == 0 &&
           (own.st_dev != starter.st_dev || own.st_ino != starter.st_ino);
}

void SetOwnComputerName(const char* name)
{
    ASSERT_TRUE(InNamespaceOfItsOwn("uts"))
        << "run through ctest, which gives the test a UTS namespace of its own: the machine's "
           "name is left alone";
    ASSERT_EQ(sethostname(name, std::strlen(name)), 0) << std::strerror(errno);
}
