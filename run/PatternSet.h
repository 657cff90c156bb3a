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

// Asks the 17 pattern prompts, skipping those an empty answer makes
// pointless, and returns the answers: each prompt is written to `prompts`
// and to `promptCopy` (either null: nowhere) before its answer is read from
// `input`. An answer cut to the 271 bytes an answer holds is named on
// `cutWarnings`, when given, as it is read ("brindlemox: Pattern1: answer of
// 279 bytes cut to 271, ...").
PatternSetRecord ReadPatternAnswers(FILE* input, FILE* prompts, FILE* promptCopy = nullptr,
                                    FILE* cutWarnings = nullptr);

// The run's prompts: answers from standard input, prompts on standard
// output (and on standard error too when the answers are typed on a
// terminal while standard output goes to a file), cuts named on standard
// error. Answers typed on a terminal are then kept beside the HitFiles (see
// run/TypedAnswers.h).
PatternSetRecord EnterPatternSet();
