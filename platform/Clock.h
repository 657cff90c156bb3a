#pragma once
#include <cstdint>

// The program's clock: wall-clock milliseconds since the program started,
// 1000 ticks per second, as a signed 32-bit value. Spans are differences of
// two readings. (The C library's clock() counts processor time, so it is not
// used for this.)
int32_t ProgramClock();
