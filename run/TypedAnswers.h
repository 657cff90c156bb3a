#pragma once
#include <string>

#include "run/PatternSet.h"

// The answers of a run typed on the terminal, kept beside the HitFiles in
// the current folder as an answers file of the run's own, so that the run
// can be reported with its patterns (brindlemox-report finds it there) or
// run again (`brindlemox list < Brindlemox.answers.txt`). Standard output
// and the HitFiles do not change for it.
inline constexpr const char* typedAnswersName = "Brindlemox.answers.txt";

// After the prompts. With standard input a terminal, writes the answers the
// run took (a cut answer as it was cut) to typedAnswersName, replacing the
// file of an earlier run; a symbolic link planted by another user in a shared
// folder is not followed. Otherwise the file an earlier typed run left is
// removed, so that it is never taken for this run's, unless it is where this
// run reads its answers from. A file that cannot be written or removed is
// named on standard error; the run goes on without it.
void KeepTypedAnswers(const PatternSetRecord& patterns);

// An answers file that gives `patterns` when read back by the prompts, one
// answer a line in prompt order up to the empty answer that ends the entry.
std::string AnswersText(const PatternSetRecord& patterns);
