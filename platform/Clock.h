#pragma once
#include <cstdint>

// The program's clock: wall-clock milliseconds since the program started,
// 1000 ticks per second, as a signed 32-bit value. Spans are differences of
// two readings. (The C library's clock() counts processor time, so it is not
// used for this.)
int32_t ProgramClock();

// Ticks from start to stop, two readings of ProgramClock: their signed 32-bit
// difference, taken without overflow when the clock wraps.
inline int32_t ClockSpan(int32_t start, int32_t stop)
{
    return int32_t(uint32_t(stop) - uint32_t(start));
}
