#pragma once
#include <string_view>
#include <vector>

#include "report/TextEscape.h"
#include "run/PatternSet.h"

// Where a group's nested patterns occur in one of its hit lines: every
// occurrence of each (exact bytes, as the run looked for them), overlapping
// and touching ones joined, in order. None for a group without nested
// patterns.
std::vector<TextRange> NestedPatternMarks(std::string_view line, const PatternGroup& group);
