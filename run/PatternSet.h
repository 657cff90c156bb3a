#pragma once
#include <cstdint>
#include <cstdio>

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
    PatternAnswer nestedPattern[3];
};

struct PatternSetRecord {
    PatternAnswer masterPattern;
    PatternGroup group[4];
};

// Written once by EnterPatternSet during run preparation; read by the search
// phase and fixed from then on.
extern PatternSetRecord PatternSet;

// Asks the 17 pattern prompts on the console, skipping those an empty answer
// makes pointless, and fills PatternSet.
void EnterPatternSet();

// The same, reading the answers from `input`.
void EnterPatternSetFrom(FILE* input);
