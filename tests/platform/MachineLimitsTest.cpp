/*
 * Checks ProcessorHasAvx2 against the flags that Linux lists in /proc/cpuinfo, so the expected
 * answer comes from the machine the test runs on.
 */
#include "platform/MachineLimits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The kernel's own list of the processor's features.
bool CpuinfoListsFlag(const std::string& flag)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string word; words >> word;) {
            if (word == flag)
                return true;
        }
        // Only the first flags line counts; without one, or without the file, the answer is false.
        return false;
    }
    return false;
}

TEST(ProcessorHasAvx2, AgreesWithTheKernelsFlags)
{
    EXPECT_EQ(ProcessorHasAvx2(), CpuinfoListsFlag("avx2"));
}

}  // namespace
