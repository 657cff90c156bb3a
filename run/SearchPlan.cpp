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
    for (int k = 0; k < patternGroupCount; ++k) {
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
    while (groups < patternGroupCount && GroupEntered(groups))
        ++groups;
    return groups;
}

const uint8_t* SearchPlan::MasterPattern() const
{
    return Bytes(answers_.masterPattern);
}

const uint8_t* SearchPlan::MainPattern(int k) const
{
    return Bytes(answers_.group[k].mainPattern);
}

StretchScanner SearchPlan::GateScanner() const
{
    return StretchScanner::Master(MasterPattern());
}

StretchScanner SearchPlan::GroupScanner(int k) const
{
    return StretchScanner::Group(MainPattern(k), nested_[k]);
}
