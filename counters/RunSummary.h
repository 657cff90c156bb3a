#pragma once

// Prints the closing statistics block of a search run from RunCounters to
// standard output. Reads the counters only.
void PrintRunSummary();
