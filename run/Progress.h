#pragma once
#include <cstdint>

#include "run/SearchPhase.h"

// The progress line of a long run: one self-overwriting line on standard
// error, shown only when standard error is a terminal and standard output is
// not (`brindlemox list < answers > run.log`). Otherwise it writes nothing at
// all, so pipes, logs and the console text stay byte for byte the same.
//
// The run calls, around its walk of the ListFile:
//     BeginProgress(listSize, groups);
//     ... NoteEntryDone(bytesWalked) after each listed file ...
//     EndProgress();
// Reads the run's counters and the groups' hit totals; changes nothing.

void BeginProgress(uint64_t listSize, const GroupRunStates& groups);

// bytesWalked: ListFile bytes read so far, the entry's line end included.
// Redraws at most a few times a second.
void NoteEntryDone(uint64_t bytesWalked);

// Erases the line; safe to call when nothing was shown.
void EndProgress();

// The line's text for a state of the run, for a terminal `columns` wide.
struct ProgressState {
    uint64_t filesDone = 0;
    uint64_t bytesWalked = 0;
    uint64_t listSize = 0;
    uint64_t decodedBytes = 0;
    int64_t groupHits[4] = {};
    int groups = 0;              // groups with a main pattern, 0 to 4
    double elapsedSeconds = 0;   // since the walk began
};
void FormatProgressLine(const ProgressState& state, unsigned columns, char* line, unsigned capacity);
