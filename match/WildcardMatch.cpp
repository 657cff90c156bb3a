#include "match/WildcardMatch.h"

#include <cstring>

#include "match/PreparedWildcard.h"

namespace {

// The pattern of the last call on this thread, prepared: callers match one
// pattern against many lines, so it is prepared once. The line scanners take
// patterns prepared once for the run and do not come here.
thread_local PreparedWildcard lastPrepared;

bool SameBytes(const uint8_t* a, const uint8_t* b, int32_t length)
{
    // Patterns are short: eight bytes at a time, without a library call.
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool PreparedFor(const PreparedWildcard& prepared, const uint8_t* pattern, int32_t length)
{
    return prepared.tables.length == length && SameBytes(prepared.tables.bytes, pattern, length);
}

}  // namespace

uint16_t WildcardMatch(const uint8_t* pattern, int32_t patternLength, int32_t patternPos, const uint8_t* line,
                       int32_t lineLength, int32_t linePos)
{
    const int32_t patternRest = patternLength - patternPos;
    const int32_t lineRest = lineLength - linePos;
    if (patternPos < 0 || linePos < 0 || lineRest < 0)
        return 0;
    if (patternRest <= 0)
        return lineRest == 0 ? 1 : 0;
    pattern += patternPos;
    line += linePos;
    if (patternRest >= maxTablePositions)
        return MatchLongWildcard(pattern, patternRest, line, lineRest);
    PreparedWildcard& prepared = lastPrepared;
    if (!PreparedFor(prepared, pattern, patternRest))
        PrepareWildcard(prepared, pattern, patternRest);
    // Only lines of a length the pattern can take are walked.
    if (!WildcardLengthFits(prepared, uint32_t(lineRest)))
        return 0;
    return MatchWildcardTables(prepared.tables, line, lineRest);
}
