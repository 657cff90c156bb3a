#include "platform/Clock.h"

#include <time.h>

namespace {

int64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Taken during static initialisation, so readings count from program start.
const int64_t programStart = MonotonicMilliseconds();

}  // namespace

int32_t ProgramClock()
{
    return int32_t(uint32_t(MonotonicMilliseconds() - programStart));
}
