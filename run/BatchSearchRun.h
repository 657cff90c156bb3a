#pragma once

#include "console/ErrorLines.h"
#include "match/SearchAlgorithm.h"

// Search mode: the run over the ListFile, from the help screen to the final
// status line. listFileName is null when the command line named none;
// `algorithm` is the exact search the nested patterns use.
// Returns 0, 1, or 13 when some decode failed.
// Why it ended early goes into errorLines, for the entry point to write on
// standard error after the console text.
int BatchSearchRun(const char* listFileName, SearchAlgorithmId algorithm, char* messageBuffer,
                   HeldErrorLines& errorLines);
