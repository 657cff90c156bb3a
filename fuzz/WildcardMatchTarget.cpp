#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "match/WildcardMatch.h"
#include "tests/support/ReferenceWildcardMatch.h"

namespace {

// The backtracking reference may take (line bytes + 1) to the power of the
// stars and '@'s; it is asked only where that stays below this many steps.
constexpr uint64_t referenceBudget = uint64_t(1) << 18;

bool ReferenceIsAffordable(const OwnedBytes& pattern, int32_t patternPos, int32_t lineRest)
{
    uint64_t steps = 1;
    for (uint32_t i = uint32_t(patternPos); i < pattern.length; ++i) {
        if (pattern.bytes[i] != '*' && pattern.bytes[i] != '@')
            continue;
        steps *= uint64_t(lineRest) + 1;
        if (steps > referenceBudget)
            return false;
    }
    return true;
}

void CheckMatch(const OwnedBytes& pattern, int32_t patternPos, const OwnedBytes& line, int32_t linePos)
{
    const int32_t patternLength = int32_t(pattern.length);
    const int32_t lineLength = int32_t(line.length);
    const uint16_t answer =
        WildcardMatch(pattern.bytes.get(), patternLength, patternPos, line.bytes.get(), lineLength, linePos);
    FUZZ_CHECK(answer == 0 || answer == 1);
    if (ReferenceIsAffordable(pattern, patternPos, lineLength - linePos)) {
        FUZZ_CHECK(answer == ReferenceWildcardMatch(pattern.bytes.get(), patternLength, patternPos, line.bytes.get(),
                                                    lineLength, linePos));
    }
}

}  // namespace

int FuzzWildcardMatch(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const OwnedBytes pattern = input.TakeLine();
    const OwnedBytes line = input.TakeRest();
    CheckMatch(pattern, 0, line, 0);
    // Continuing from inside both, as the recursion of the plain matcher does.
    CheckMatch(pattern, int32_t(pattern.length / 3), line, int32_t(line.length / 3));
    CheckMatch(pattern, int32_t(pattern.length), line, int32_t(line.length));

    // The matcher keeps tables built for the last pattern: a pattern of the
    // same length with one byte changed, and then the first one again, must
    // each get their own answers.
    if (pattern.length > 0) {
        OwnedBytes changed = CopyBytes(pattern.bytes.get(), pattern.length);
        uint8_t& last = changed.bytes[changed.length - 1];
        last = last == '*' ? 'a' : '*';
        CheckMatch(changed, 0, line, 0);
        CheckMatch(pattern, 0, line, 0);
    }
    return 0;
}
