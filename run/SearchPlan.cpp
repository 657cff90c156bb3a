/*
 * Turns the typed answers into prepared patterns once, in the constructor, from which the gate and
 * group scanners are then built on request.
 */
#include "run/SearchPlan.h"

namespace {

const uint8_t* Bytes(const PatternAnswer& answer)
{
    return reinterpret_cast<const uint8_t*>(answer.text);
}

}  // namespace

SearchPlan::SearchPlan(const PatternSetRecord& answers, SearchAlgorithmId algorithm)
    : answers_(answers), algorithm_(algorithm)
{
    // Reads the member copy, not the parameter: prepared patterns point into this text, which must
    // live as long as they do.
    PrepareLinePattern(master_, Bytes(answers_.masterPattern));
    for (int k = 0; k < patternGroupCount; ++k) {
        PrepareLinePattern(main_[k], Bytes(answers_.group[k].mainPattern));
        NestedPattern nested[nestedPatternCount];
        for (int j = 0; j < nestedPatternCount; ++j) {
            const PatternAnswer& answer = answers_.group[k].nestedPattern[j];
            nested[j] = {Bytes(answer), answer.length};
        }
        nested_[k] = PrepareNested(nested, algorithm_);
    }
}

int SearchPlan::GroupsEntered() const
{
    int groups = 0;
    // The bound is tested first, so a full set never indexes past the last group; with groups 0
    // and 1 entered and 2 empty, the result is 2.
    while (groups < patternGroupCount && GroupEntered(groups))
        ++groups;
    return groups;
}

StretchScanner SearchPlan::GateScanner() const
{
    return StretchScanner::Master(master_);
}

// k is not checked here: it must be from 0 to patternGroupCount - 1.
StretchScanner SearchPlan::GroupScanner(int k) const
{
    return StretchScanner::Group(main_[k], nested_[k]);
}
