#include "match/PreparedWildcard.h"

#include <immintrin.h>

namespace {

bool IsLetter(uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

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
    default: return (IsLetter(x) ? (x | 0x20) : x) == (IsLetter(c) ? (c | 0x20) : c);
    }
}

bool LiteralAt(const PreparedWildcard& prepared, const uint8_t* at)
{
    for (int32_t j = 0; j < prepared.literalLength; ++j) {
        if (uint8_t(at[j] | prepared.literalFold[j]) != prepared.literalLower[j]) return false;
    }
    return true;
}

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The first and last bytes of 32 windows compared at once, letters folded by
// or'ing in 0x20 (which makes a letter's two cases one byte and no other byte
// equal to a lower-case letter). Returns the window where the vector loop
// stopped, leaving the rest to the byte loop.
__attribute__((target("avx2"))) uint32_t FindLiteralAvx2(const PreparedWildcard& prepared, const uint8_t* text,
                                                        uint32_t from, uint32_t windows, int64_t& found)
{
    const int32_t r = prepared.literalLength;
    const __m256i firstFold = _mm256_set1_epi8(char(prepared.literalFold[0]));
    const __m256i firstByte = _mm256_set1_epi8(char(prepared.literalLower[0]));
    const __m256i lastFold = _mm256_set1_epi8(char(prepared.literalFold[r - 1]));
    const __m256i lastByte = _mm256_set1_epi8(char(prepared.literalLower[r - 1]));
    uint32_t i = from;
    for (; i + 32 <= windows; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + r - 1));
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), firstByte),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b, lastFold), lastByte));
        uint32_t mask = uint32_t(_mm256_movemask_epi8(both));
        while (mask != 0) {
            const uint32_t at = i + uint32_t(__builtin_ctz(mask));
            mask &= mask - 1;
            if (LiteralAt(prepared, text + at)) {
                found = at;
                return i;
            }
        }
    }
    return i;
}

uint32_t FindLiteralSse2(const PreparedWildcard& prepared, const uint8_t* text, uint32_t from, uint32_t windows,
                         int64_t& found)
{
    const int32_t r = prepared.literalLength;
    const __m128i firstFold = _mm_set1_epi8(char(prepared.literalFold[0]));
    const __m128i firstByte = _mm_set1_epi8(char(prepared.literalLower[0]));
    const __m128i lastFold = _mm_set1_epi8(char(prepared.literalFold[r - 1]));
    const __m128i lastByte = _mm_set1_epi8(char(prepared.literalLower[r - 1]));
    uint32_t i = from;
    for (; i + 16 <= windows; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + r - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), firstByte),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, lastFold), lastByte));
        uint32_t mask = uint32_t(_mm_movemask_epi8(both));
        while (mask != 0) {
            const uint32_t at = i + uint32_t(__builtin_ctz(mask));
            mask &= mask - 1;
            if (LiteralAt(prepared, text + at)) {
                found = at;
                return i;
            }
        }
    }
    return i;
}

}  // namespace

void PrepareWildcard(PreparedWildcard& prepared, const uint8_t* pattern, int32_t length)
{
    prepared.pattern = pattern;
    prepared.length = length;
    int32_t shortest = 0;
    int32_t longest = 0;
    bool unbounded = false;
    int32_t firstFree = -1;  // first '*' or '@'
    int32_t lastFree = -1;   // last '*' or '@'
    int32_t bestStart = 0;
    int32_t bestLength = 0;
    int32_t runStart = 0;
    for (int32_t i = 0; i <= length; ++i) {
        const bool literal = i < length && !IsWildcard(pattern[i]) && pattern[i] != '\n';
        if (!literal) {
            if (i - runStart > bestLength) {
                bestStart = runStart;
                bestLength = i - runStart;
            }
            runStart = i + 1;
        }
        if (i == length) break;
        const uint8_t x = pattern[i];
        if (x == '*' || x == '@') {
            if (firstFree < 0) firstFree = i;
            lastFree = i;
        }
        if (x == '*') unbounded = true;
        else if (x == '@') ++longest;
        else ++shortest, ++longest;
    }
    prepared.shortestLine = shortest;
    prepared.longestLine = unbounded ? -1 : longest;
    prepared.headLength = firstFree < 0 ? length : firstFree;
    prepared.tailLength = firstFree < 0 ? 0 : length - 1 - lastFree;
    prepared.literalLength = bestLength;
    for (int32_t j = 0; j < bestLength; ++j) {
        const uint8_t x = pattern[bestStart + j];
        prepared.literalFold[j] = IsLetter(x) ? 0x20 : 0;
        prepared.literalLower[j] = IsLetter(x) ? uint8_t(x | 0x20) : x;
    }
}

bool WildcardCanMatch(const PreparedWildcard& prepared, const uint8_t* line, uint32_t length, bool literalKnown)
{
    if (length < uint32_t(prepared.shortestLine)) return false;
    if (prepared.longestLine >= 0 && length > uint32_t(prepared.longestLine)) return false;
    const uint8_t* pattern = prepared.pattern;
    for (int32_t i = 0; i < prepared.headLength; ++i) {
        if (!Fits(pattern[i], line[i])) return false;
    }
    for (int32_t j = 1; j <= prepared.tailLength; ++j) {
        if (!Fits(pattern[prepared.length - j], line[length - uint32_t(j)])) return false;
    }
    if (literalKnown || prepared.literalLength == 0) return true;
    return FindLiteral(prepared, line, length, 0) >= 0;
}

// (BM_CountMasterHits "*the*", 64 MiB, with the lines holding "the" found
// here: 0.43 GB/s line by line, 1.92 GB/s.)
int64_t FindLiteral(const PreparedWildcard& prepared, const uint8_t* text, uint32_t n, uint32_t from)
{
    const auto r = uint32_t(prepared.literalLength);
    if (r == 0 || r > n || from > n - r) return -1;
    const uint32_t windows = n - r + 1;
    int64_t found = -1;
    uint32_t i = hasAvx2 ? FindLiteralAvx2(prepared, text, from, windows, found) : from;
    if (found >= 0) return found;
    i = FindLiteralSse2(prepared, text, i, windows, found);
    if (found >= 0) return found;
    for (; i < windows; ++i) {
        if (LiteralAt(prepared, text + i)) return i;
    }
    return -1;
}
