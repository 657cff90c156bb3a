#pragma once
#include <cstdint>

#include "match/ExactSearch.h"

// Hands out, in order, the occurrences of a prepared pattern in one long
// text, found by the prepared algorithm: a line scanner asks for the next
// occurrence at or after a line start instead of searching every line. The
// text is searched a stretch at a time; within a stretch the shift-table
// algorithms run several walks side by side over parts of it (a walk that
// starts anywhere finds every occurrence from there on), and the occurrences
// are kept until asked for. NextOccurrence answers exactly as FindPrepared on
// text + from, n - from, plus from.
struct OccurrenceWalk {
    static constexpr uint32_t stretch = 4096;  // windows searched at a time
    const PreparedPattern* prepared = nullptr;
    const uint8_t* text = nullptr;
    uint32_t n = 0;
    uint32_t searchedTo = 0;  // windows before this one have been searched
    uint32_t next = 0;        // first unread entry of found
    uint32_t foundCount = 0;
    uint32_t found[stretch];  // occurrences in the last stretch searched, in order
};

void StartOccurrenceWalk(OccurrenceWalk& walk, const PreparedPattern& prepared, const uint8_t* text, uint32_t n);
// Offset of the first occurrence at or after from, or -1.
int64_t NextOccurrence(OccurrenceWalk& walk, uint32_t from);
