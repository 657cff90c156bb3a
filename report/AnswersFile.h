#pragma once
#include <string>

#include "run/PatternSet.h"

// The pattern set a run took from an answers file, read by the run's own
// pattern entry (its rules for long lines, CR and the end of input), its
// prompts written nowhere. false when the file cannot be read.
bool ReadAnswersFile(const char* name, PatternSetRecord& patterns);

// The answers a typed run kept beside its HitFiles in `hitFolder` ("" for
// the current folder), or "" when there are none.
std::string TypedAnswersIn(const std::string& hitFolder);
