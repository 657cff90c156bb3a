#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "counters/RunCounters.h"

// The searching half of a run: HitFiles and patterns before the walk, the
// master gate and group scans for every decoded file, footers at the end.

// Creates the HitFiles and asks for the patterns. false when a HitFile
// cannot be created (the message is printed; no pattern is asked for).
bool PrepareSearchRun();

// Gates one decoded file's text with the master pattern and scans it for
// each entered pattern group, printing and writing hits as they are found.
void SearchDecodedFile(const uint8_t* text, uint32_t decodedLength);

// One file's search phase run away from its turn (on the thread that decoded
// it): everything the turn prints, writes and counts, with the text's hit
// lines copied, so that the text can go at once.
struct HeldGroupScan {
    uint32_t hits = 0;
    std::string lines;              // the hit lines, one after another, without LFs
    std::vector<uint32_t> lengths;  // each hit line's length, in order
    int32_t ticks = 0;              // the scan's span
};

struct HeldFileSearch {
    bool gateRan = false;   // the master pattern was entered
    bool gateOpen = true;   // some line matched it: the groups were scanned
    int32_t gateTicks = 0;
    HeldGroupScan group[4];
    RunCountersRecord counters;  // what the scans added to the run's counters
    uint64_t heldBytes = 0;      // bytes of hit lines held, as reserved
};

// Runs SearchDecodedFile's search into `held`, printing and writing nothing.
// reserve(bytes) is asked for room before hit lines are held (a line takes
// its length and 4 bytes); when it refuses, the search ends with that
// group's scan and returns false. held.heldBytes is what it reserved, whatever the outcome.
bool SearchFileAhead(const uint8_t* text, uint32_t decodedLength, HeldFileSearch& held,
                     const std::function<bool(uint64_t)>& reserve);

// At the file's turn: prints, writes and counts what SearchDecodedFile would
// have, from the held search.
void ReplayFileSearch(const HeldFileSearch& held);

// Closes the HTML of every HitFile whose group had hits during the run.
void FinishSearchRun();

// Hits per group over the run, and whether the group ever had one.
struct GroupRunState {
    int64_t groupHitTotal = 0;
    int32_t groupHadHits = 0;
};

// Written by SearchDecodedFile and ReplayFileSearch; read by FinishSearchRun.
extern GroupRunState groupRunState[4];
