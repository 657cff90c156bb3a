/*
 * Walks the text line by line in the simplest way to produce the hits and counts that the scans
 * are compared with. Each line short enough is tested on its own for the master pattern and for
 * the group, where the nested patterns come before the main one. A second pass counts the nested
 * patterns over the whole text, without regard to lines. The hits point into the caller's text,
 * which must outlive the result.
 */
#include "fuzz/ReferenceScan.h"

#include <cstring>

#include "match/WildcardMatch.h"

namespace {

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

bool Matches(const char* pattern, const uint8_t* line, uint32_t length)
{
    if (strcmp(pattern, "*") == 0)
        return true;
    return WildcardMatch(Bytes(pattern), int32_t(strlen(pattern)), 0, line, int32_t(length), 0) != 0;
}

bool Contains(const uint8_t* line, uint32_t length, const char* pattern)
{
    const size_t m = strlen(pattern);
    // m <= length comes first, as length - m would wrap for a pattern longer than the line.
    for (size_t i = 0; m <= length && i <= length - m; ++i) {
        if (memcmp(line + i, pattern, m) == 0)
            return true;
    }
    return false;
}

bool Excluded(const uint8_t* line, uint32_t length)
{
    return memchr(line, '<', length) || memchr(line, '>', length);
}

}  // namespace

ExpectedScan ReferenceScan(const ScanPatterns& patterns, const uint8_t* text, uint32_t n)
{
    ExpectedScan expected;
    // The walk ends when the next line would start at the text's last byte
    // or beyond; a stretch without LF ends at n.
    for (uint32_t start = 0; n > 0;) {
        const void* lf = memchr(text + start, '\n', n - start);
        const uint32_t end = lf ? uint32_t(static_cast<const uint8_t*>(lf) - text) : n;
        const uint8_t* line = text + start;
        const uint32_t length = end - start;
        expected.lines += 1;
        // A line of more than 960 bytes still counts as a line but is not tested, so it adds no
        // hits and no search calls.
        if (length <= 960) {
            if (Matches(patterns.master, line, length) && !Excluded(line, length))
                expected.masterHits += 1;
            bool holdsNested = true;
            // Stops at the first empty pattern or the first one missing from the line. With
            // "would", "take" and "it", a line without "would" costs one call, and a line holding
            // "would" but not "take" costs two.
            for (int k = 0; k < 3 && holdsNested && patterns.nested[k][0]; ++k) {
                expected.exactSearchCalls += 1;
                holdsNested = Contains(line, length, patterns.nested[k]);
            }
            if (holdsNested && Matches(patterns.main, line, length) && !Excluded(line, length))
                expected.hits.push_back({line, length});
        }
        // With "a\nb", end is 1 and 2 >= 2 stops the walk before "b"; with "a\nbc", 2 >= 3 fails
        // and "bc" is read. The 64-bit sums cannot wrap for an end near the top of the 32-bit
        // range.
        if (uint64_t(end) + 1 >= uint64_t(n) - 1)
            break;
        start = end + 1;
    }
    for (const char* nested : patterns.nested) {
        const size_t m = strlen(nested);
        // Overlapping occurrences count, as do those in lines too long to be tested above.
        for (uint32_t i = 0; m > 0 && m <= n && i <= n - m; ++i)
            expected.occurrences += memcmp(text + i, nested, m) == 0;
    }
    return expected;
}
