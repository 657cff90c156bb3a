/*
 * Turns a wildcard pattern into a few facts that let a scanner dismiss a line cheaply, and leaves
 * the full match to lines that survive. PrepareWildcard must run first, since the other functions
 * read what it stores and keep using the caller's pattern bytes. The tests go from cheapest to
 * dearest: length, then fixed bytes at both ends, then a search for the longest literal run.
 * Passing them proves nothing by itself: "*ab*cd*" lets the line "cdab" through, and only the
 * matcher answers 0.
 */
#include "match/PreparedWildcard.h"

#include "match/Letters.h"
#include "match/WindowSearch.h"

namespace {

bool IsWildcard(uint8_t byte)
{
    return byte == '*' || byte == '@' || byte == '#' || byte == '$' || byte == '%';
}

// Whether one line byte can be taken by a pattern byte that takes exactly one.
bool Fits(uint8_t x, uint8_t c)
{
    switch (x) {
    case '#': return true;
    case '$': return IsLetter(c);
    case '%': return !IsLetter(c);
    default: return LowerCase(x) == LowerCase(c);
    }
}

}  // namespace

void PrepareWildcard(PreparedWildcard& prepared, const uint8_t* pattern, int32_t length)
{
    prepared.pattern = pattern;
    prepared.length = length;
    prepared.wholeLine = length == 1 && pattern[0] == '*';
    int32_t shortest = 0;
    int32_t longest = 0;
    bool unbounded = false;
    int32_t firstFree = -1;  // first '*' or '@'
    int32_t lastFree = -1;  // last '*' or '@'
    int32_t bestStart = 0;
    int32_t bestLength = 0;
    int32_t runStart = 0;
    // One step past the end closes a run that reaches the last byte. For "ab*cde@f" this gives the
    // run "cde", shortest 6, no upper limit, head 2 and tail 1. Of equally long runs the first is
    // kept.
    for (int32_t i = 0; i <= length; ++i) {
        const bool literal = i < length && !IsWildcard(pattern[i]) && pattern[i] != '\n';
        if (!literal) {
            if (i - runStart > bestLength) {
                bestStart = runStart;
                bestLength = i - runStart;
            }
            runStart = i + 1;
        }
        if (i == length)
            break;
        const uint8_t x = pattern[i];
        if (x == '*' || x == '@') {
            if (firstFree < 0)
                firstFree = i;
            lastFree = i;
        }
        if (x == '*')
            unbounded = true;
        else if (x == '@')
            ++longest;
        else
            ++shortest, ++longest;
    }
    prepared.shortestLine = shortest;
    prepared.longestLine = unbounded ? -1 : longest;
    // Without '*' or '@' the head covers the whole pattern, so the tail is 0 and no byte is tested
    // twice.
    prepared.headLength = firstFree < 0 ? length : firstFree;
    prepared.tailLength = firstFree < 0 ? 0 : length - 1 - lastFree;
    // Must be computed before bestLength is clipped below: finding only the start of a run does
    // not decide a match.
    prepared.literalDecides = length >= 3 && pattern[0] == '*' && pattern[length - 1] == '*' && bestStart == 1 &&
                              bestLength == length - 2 && bestLength <= int32_t(sizeof prepared.literalLower);
    // A line holds every part of the run it must hold: a run longer than the
    // room for it is looked for by its start.
    if (bestLength > int32_t(sizeof prepared.literalLower))
        bestLength = int32_t(sizeof prepared.literalLower);
    prepared.literalLength = bestLength;
    for (int32_t j = 0; j < bestLength; ++j) {
        const uint8_t x = pattern[bestStart + j];
        // Non-letters get 0 because or'ing in 0x20 would make different bytes equal, such as '['
        // and '{'.
        prepared.literalFold[j] = IsLetter(x) ? 0x20 : 0;
        prepared.literalLower[j] = LowerCase(x);
    }
    if (length < maxTablePositions)
        BuildWildcardTables(prepared.tables, pattern, length);
}

bool WildcardLengthFits(const PreparedWildcard& prepared, uint32_t length)
{
    return length >= uint32_t(prepared.shortestLine) &&
           (prepared.longestLine < 0 || length <= uint32_t(prepared.longestLine));
}

bool WildcardCanMatch(const PreparedWildcard& prepared, const uint8_t* line, uint32_t length, bool literalKnown)
{
    // Comes first because it keeps the loops below inside the line: shortestLine is at least
    // headLength plus tailLength.
    if (!WildcardLengthFits(prepared, length))
        return false;
    const uint8_t* pattern = prepared.pattern;
    for (int32_t i = 0; i < prepared.headLength; ++i) {
        if (!Fits(pattern[i], line[i]))
            return false;
    }
    for (int32_t j = 1; j <= prepared.tailLength; ++j) {
        if (!Fits(pattern[prepared.length - j], line[length - uint32_t(j)]))
            return false;
    }
    // FindLiteral returns -1 for an empty run, which here would wrongly reject the line.
    if (literalKnown || prepared.literalLength == 0)
        return true;
    return FindLiteral(prepared, line, length, 0) >= 0;
}

uint16_t MatchPreparedWildcard(const PreparedWildcard& prepared, const uint8_t* line, int32_t length)
{
    // The same limit as in PrepareWildcard, so tables that were not built are never read.
    if (prepared.length >= maxTablePositions)
        return MatchLongWildcard(prepared.pattern, prepared.length, line, length);
    return MatchWildcardTables(prepared.tables, line, length);
}

// (BM_CountMasterHits "*the*", 64 MiB, the lines holding "the" found here: 1.9 GB/s.)
int64_t FindLiteral(const PreparedWildcard& prepared, const uint8_t* text, uint32_t n, uint32_t from)
{
    const auto r = uint32_t(prepared.literalLength);
    // r > n is tested before n - r, which would otherwise wrap around.
    if (r == 0 || r > n || from > n - r)
        return -1;
    return FirstFoldedWindow(text, prepared.literalLower, prepared.literalFold, n, r, from);
}
