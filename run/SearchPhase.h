#pragma once
#include <cstdint>

// The searching half of a run: HitFiles and patterns before the walk, the
// master gate and group scans for every decoded file, footers at the end.

// Creates the HitFiles and asks for the patterns. false when a HitFile
// cannot be created (the message is printed; no pattern is asked for).
bool PrepareSearchRun();

// Gates one decoded file's text with the master pattern and scans it for
// each entered pattern group.
void SearchDecodedFile(const uint8_t* text, uint32_t decodedLength);

// Closes the HTML of every HitFile whose group had hits during the run.
void FinishSearchRun();

// Hits per group over the run, and whether the group ever had one.
struct GroupRunState {
    int64_t groupHitTotal = 0;
    int32_t groupHadHits = 0;
};

// Written by SearchDecodedFile; read by FinishSearchRun.
extern GroupRunState groupRunState[4];
