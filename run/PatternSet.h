#pragma once
#include <cstdint>
#include <cstdio>

#include "match/LineScan.h"

// The prompts ask for up to four pattern groups; each has a HitFile of its own.
constexpr int patternGroupCount = 4;

// One typed answer: at most 271 characters and a NUL. A length of 0 means the
// answer was empty or its prompt was never shown.
struct PatternAnswer {
    char text[272];
    uint32_t length;
};

// A main pattern (case-insensitive wildcard) and up to three nested patterns
// (case-sensitive texts a hit line must all contain).
struct PatternGroup {
    PatternAnswer mainPattern;
    PatternAnswer nestedPattern[nestedPatternCount];
};

struct PatternSetRecord {
    PatternAnswer masterPattern;
    PatternGroup group[patternGroupCount];
};

// Written once by EnterPatternSet during run preparation; read by the search
// phase and fixed from then on.
extern PatternSetRecord PatternSet;

// Asks the 17 pattern prompts on the console, skipping those an empty answer
// makes pointless, and fills PatternSet. An answer cut to the 271 bytes an
// answer holds is named on standard error as it is read
// ("brindlemox: Pattern1: answer of 279 bytes cut to 271, ...").
// Answers typed on a terminal are then kept beside the HitFiles (see
// run/TypedAnswers.h).
void EnterPatternSet();

// The same, reading the answers from `input`; the cuts are named on
// `cutWarnings` when it is given.
void EnterPatternSetFrom(FILE* input, FILE* cutWarnings = nullptr);
