#pragma once
#include <cstdio>

#include "counters/RunCounters.h"

// Prints the closing statistics block of a search run (the lines of
// summaryLines, after an empty line) from `counters` to `out`.
void PrintRunSummary(FILE* out, const RunCountersRecord& counters);
