#include "match/LineTally.h"

#include <immintrin.h>

namespace {

// The LFs of 64 bytes come as one mask. Lines that end in the same 64 bytes
// are shorter than 64, so only the first LF of a mask can end a long line:
// each mask is taken whole with popcount, whatever the number of lines in it.
// The body is compiled twice, with 32-byte compares and with 16-byte ones.
#define TALLY_BODY(LINE_FEEDS)                                                                  \
    uint32_t start = lineStart;                                                                 \
    uint32_t at = lineStart;                                                                    \
    while (at < to) {                                                                           \
        uint64_t mask;                                                                          \
        if (uint64_t(at) + 64 <= n) {                                                           \
            mask = LINE_FEEDS(text + at);                                                       \
            if (to - at < 64) mask &= (uint64_t(1) << (to - at)) - 1;                           \
        } else {                                                                                \
            mask = 0;                                                                           \
            for (uint32_t i = at; i < to; ++i) mask |= uint64_t(text[i] == '\n') << (i - at);   \
        }                                                                                       \
        if (mask != 0) {                                                                        \
            const uint32_t firstEnd = at + uint32_t(__builtin_ctzll(mask));                     \
            const uint32_t lastEnd = at + 63 - uint32_t(__builtin_clzll(mask));                 \
            const auto count = uint32_t(__builtin_popcountll(mask));                            \
            const uint32_t firstLength = firstEnd - start;                                      \
            /* Bytes of all these lines: the span up to the last LF less the LFs. */           \
            uint64_t bytes = uint64_t(lastEnd + 1 - start) - count;                             \
            uint32_t shortCount = count;                                                        \
            if (firstLength > longestTestedLine) {                                              \
                bytes -= firstLength;                                                           \
                shortCount -= 1;                                                                \
            }                                                                                   \
            tally.lines += count;                                                               \
            tally.shortLines += shortCount;                                                     \
            tally.shortBytes += bytes;                                                          \
            start = lastEnd + 1;                                                                \
        }                                                                                       \
        at += 64;                                                                               \
    }                                                                                           \
    return start;

inline uint64_t LineFeedsSse2(const uint8_t* bytes)
{
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))) << (16 * k);
    }
    return mask;
}

__attribute__((target("avx2"))) inline uint64_t LineFeedsAvx2(const uint8_t* bytes)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)))) |
           (uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)))) << 32);
}

__attribute__((target("avx2"))) uint32_t TallyAvx2(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to,
                                                   LineTally& tally)
{
    TALLY_BODY(LineFeedsAvx2)
}

uint32_t TallySse2(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally)
{
    TALLY_BODY(LineFeedsSse2)
}

#undef TALLY_BODY

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

// (BM_TallyLines, 64 MiB: 10.9 GB/s.)
uint32_t TallyLines(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally)
{
    return hasAvx2 ? TallyAvx2(text, n, lineStart, to, tally) : TallySse2(text, n, lineStart, to, tally);
}
