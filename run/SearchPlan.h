#pragma once
#include <cstdint>

#include "match/LineScan.h"
#include "match/LineScanInParts.h"
#include "match/SearchAlgorithm.h"
#include "run/PatternSet.h"

// What a run searches for, fixed once the prompts are answered: the answers
// as they were taken, the exact search the nested patterns use, and, made
// ready for the line scanners, the master pattern and each group's main and
// nested patterns (these with that search). Made once before the walk and
// handed by const& to everything that searches or draws, on any thread; it
// never changes. Not copied: the prepared patterns point into its answers.
class SearchPlan {
public:
    SearchPlan(const PatternSetRecord& answers, SearchAlgorithmId algorithm);
    SearchPlan(const SearchPlan&) = delete;
    SearchPlan& operator=(const SearchPlan&) = delete;

    const PatternSetRecord& answers() const { return answers_; }
    SearchAlgorithmId algorithm() const { return algorithm_; }

    // Whether the master pattern (the gate) and group k were given.
    bool GateEntered() const { return answers_.masterPattern.length != 0; }
    bool GroupEntered(int k) const { return answers_.group[k].mainPattern.length != 0; }
    // The groups given: an empty main pattern ends the entry, so they are
    // groups 0 to GroupsEntered() - 1.
    int GroupsEntered() const;
    // Group k's hits are case-sensitive too: it has a nested pattern.
    bool CaseSensitive(int k) const { return answers_.group[k].nestedPattern[0].length != 0; }

    // The prepared patterns, as the scanners take them.
    const PreparedWildcard& MasterPattern() const { return master_; }
    const PreparedWildcard& MainPattern(int k) const { return main_[k]; }
    const PreparedNested& Nested(int k) const { return nested_[k]; }

    // The stretch scanners for the gate and for group k.
    StretchScanner GateScanner() const;
    StretchScanner GroupScanner(int k) const;

private:
    const PatternSetRecord answers_;
    const SearchAlgorithmId algorithm_;
    // Made by the constructor alone.
    PreparedWildcard master_;
    PreparedWildcard main_[patternGroupCount];
    PreparedNested nested_[patternGroupCount];
};
