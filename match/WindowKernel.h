#pragma once
// The window kernel's one body, included only by WindowKernelSse2.cpp and
// WindowKernelAvx2.cpp, which build it for 16-byte and for 32-byte compares
// (the AVX2 file with -mavx2). Everything here has internal linkage, so that
// no AVX2 instruction leaks into code the SSE2 build shares.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "match/WindowKernels.h"

namespace {

// Lanes of `bytes` text bytes, compared with the compiler's vector
// operations; only the mask needs the instruction set's own call.
template <uint32_t bytes>
struct Lanes {
    typedef signed char Bytes __attribute__((vector_size(bytes)));
    static constexpr uint32_t width = bytes;
    static Bytes Load(const uint8_t* at)
    {
        Bytes lanes;
        std::memcpy(&lanes, at, bytes);
        return lanes;
    }
    static Bytes Splat(uint8_t byte) { return Bytes{} + static_cast<signed char>(byte); }
    static Bytes Equal(Bytes a, Bytes b) { return a == b; }
    static Bytes And(Bytes a, Bytes b) { return a & b; }
    static Bytes Or(Bytes a, Bytes b) { return a | b; }
    static uint32_t Mask(Bytes a)
    {
        if constexpr (bytes == 16)
            return uint32_t(_mm_movemask_epi8(__m128i(a)));
        else
            return uint32_t(_mm256_movemask_epi8(__m256i(a)));
    }
};
using Sse2 = Lanes<16>;
using Avx2 = Lanes<32>;  // used only where the file is built with -mavx2

// What a window must hold to be looked at further: probe 0 its first byte,
// probe 1 its byte at lastAt, probe 2 its second byte. With folding, each
// text byte has the probe's fold or'ed in before the compare.
struct WindowTest {
    uint8_t byte[3];
    uint8_t fold[3];
    uint32_t lastAt;

    uint32_t Offset(int probe) const { return probe == 0 ? 0 : probe == 1 ? lastAt : 1; }
};

// The window compare: the first `probes` probes of the test over Ops::width
// neighbouring windows at once.
template <class Ops, int probes, bool folded>
class WindowCompare {
public:
    using Bytes = typename Ops::Bytes;

    explicit WindowCompare(const WindowTest& test) : test_(test)
    {
        for (int k = 0; k < probes; ++k) {
            byte_[k] = Ops::Splat(test.byte[k]);
            fold_[k] = Ops::Splat(test.fold[k]);
        }
    }

    // Lane j all ones: window at + j agrees with every probe.
    Bytes Agree(const uint8_t* at) const
    {
        Bytes all = Probe(at, 0);
        for (int k = 1; k < probes; ++k)
            all = Ops::And(all, Probe(at, k));
        return all;
    }
    uint32_t Mask(const uint8_t* at) const { return Ops::Mask(Agree(at)); }

    // The same for one window, byte by byte.
    bool AgreesOne(const uint8_t* at) const
    {
        for (int k = 0; k < probes; ++k) {
            const uint8_t x = at[test_.Offset(k)];
            if (uint8_t(folded ? x | test_.fold[k] : x) != test_.byte[k])
                return false;
        }
        return true;
    }

private:
    Bytes Probe(const uint8_t* at, int k) const
    {
        Bytes bytes = Ops::Load(at + test_.Offset(k));
        if constexpr (folded)
            bytes = Ops::Or(bytes, fold_[k]);
        return Ops::Equal(bytes, byte_[k]);
    }

    WindowTest test_;
    Bytes byte_[probes];
    Bytes fold_[probes];
};

// Hands take(mask, base) the agreeing windows among [from, windows), in
// order (bit j of mask: window base + j), until it returns true. The wide
// compares run while they fit, then 16-byte ones; the last fewer than 16
// windows are taken in one compare of the text's last 16, leaving out those
// seen already, so short texts need no byte loop.
template <class Wide, int probes, bool folded, class Take>
void TakeAgreeingWindows(const uint8_t* text, uint32_t from, uint32_t windows, const WindowTest& test, Take take)
{
    uint32_t i = from;
    const WindowCompare<Wide, probes, folded> wide(test);
    for (; i + Wide::width <= windows; i += Wide::width) {
        const uint32_t mask = wide.Mask(text + i);
        if (mask != 0 && take(mask, i))
            return;
    }
    const WindowCompare<Sse2, probes, folded> narrow(test);
    if constexpr (Wide::width > Sse2::width) {
        for (; i + Sse2::width <= windows; i += Sse2::width) {
            const uint32_t mask = narrow.Mask(text + i);
            if (mask != 0 && take(mask, i))
                return;
        }
    }
    if (i == windows)
        return;
    if (windows >= Sse2::width) {
        const uint32_t base = windows - Sse2::width;
        uint32_t mask = narrow.Mask(text + base);
        if (i > base)
            mask &= ~((uint32_t(1) << (i - base)) - 1);
        if (mask != 0)
            take(mask, base);
        return;
    }
    for (; i < windows; ++i) {
        if (narrow.AgreesOne(text + i) && take(1, i))
            return;
    }
}

WindowTest ExactTest(const uint8_t* pattern, uint32_t m)
{
    return WindowTest{{pattern[0], pattern[m - 1], pattern[m >= 3 ? 1 : 0]}, {0, 0, 0}, m - 1};
}

// From three bytes on, the second byte is compared with the two ends, as in
// the count below.
template <class Wide>
int32_t FirstExactWindowOf(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint32_t from)
{
    int32_t found = -1;
    const WindowTest test = ExactTest(pattern, m);
    auto take = [&](uint32_t mask, uint32_t base) {
        for (; mask != 0; mask &= mask - 1) {
            const uint32_t i = base + uint32_t(__builtin_ctz(mask));
            if (m <= 3 || std::memcmp(text + i + 2, pattern + 2, m - 3) == 0) {
                found = int32_t(i);
                return true;
            }
        }
        return false;
    };
    if (m <= 2)
        TakeAgreeingWindows<Wide, 2, false>(text, from, n - m + 1, test, take);
    else
        TakeAgreeingWindows<Wide, 3, false>(text, from, n - m + 1, test, take);
    return found;
}

// Up to two bytes, the first and last are the whole window; from three on
// the second is compared with them (common words agree at both ends too
// often for one candidate at a time), so up to three bytes the windows that
// agree are counted by popcount alone.
// (BM_CountHeavySet<CountKarpRabinVont>, 64 MiB, "the": 10.6 ms with the two
// ends alone, 5.0 ms now.)
template <class Wide>
uint32_t CountExactWindowsOf(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    uint32_t count = 0;
    const WindowTest test = ExactTest(pattern, m);
    if (m <= 2) {
        TakeAgreeingWindows<Wide, 2, false>(text, 0, n - m + 1, test, [&](uint32_t mask, uint32_t) {
            count += uint32_t(__builtin_popcount(mask));
            return false;
        });
        return count;
    }
    TakeAgreeingWindows<Wide, 3, false>(text, 0, n - m + 1, test, [&](uint32_t mask, uint32_t base) {
        if (m == 3) {
            count += uint32_t(__builtin_popcount(mask));
            return false;
        }
        for (; mask != 0; mask &= mask - 1) {
            const uint8_t* window = text + base + uint32_t(__builtin_ctz(mask));
            count += std::memcmp(window + 2, pattern + 2, m - 3) == 0;
        }
        return false;
    });
    return count;
}

template <class Ops, int probes>
uint64_t CandidateBlocksBy(const uint8_t* text, const WindowTest& test, uint32_t from, uint32_t fullBlocks)
{
    const WindowCompare<Ops, probes, false> compare(test);
    uint64_t blocks = 0;
    for (uint32_t b = 0; b < fullBlocks; ++b) {
        const uint8_t* at = text + from + 64 * b;
        typename Ops::Bytes any = compare.Agree(at);
        for (uint32_t k = 1; k < 64 / Ops::width; ++k)
            any = Ops::Or(any, compare.Agree(at + Ops::width * k));
        blocks |= uint64_t(Ops::Mask(any) != 0) << b;
    }
    return blocks;
}

// The second byte of a window in a full block lies inside the text, as its
// last byte does.
template <class Wide>
uint64_t CandidateBlocksOf(const uint8_t* text, const uint8_t* pattern, uint32_t m, uint32_t from, uint32_t fullBlocks)
{
    const WindowTest test = ExactTest(pattern, m);
    return m >= 3 ? CandidateBlocksBy<Wide, 3>(text, test, from, fullBlocks)
                  : CandidateBlocksBy<Wide, 2>(text, test, from, fullBlocks);
}

template <class Wide>
int64_t FirstFoldedWindowOf(const uint8_t* text, const uint8_t* lower, const uint8_t* fold, uint32_t n, uint32_t r,
                            uint32_t from)
{
    const WindowTest test{{lower[0], lower[r - 1], 0}, {fold[0], fold[r - 1], 0}, r - 1};
    int64_t found = -1;
    TakeAgreeingWindows<Wide, 2, true>(text, from, n - r + 1, test, [&](uint32_t mask, uint32_t base) {
        for (; mask != 0; mask &= mask - 1) {
            const uint32_t i = base + uint32_t(__builtin_ctz(mask));
            uint32_t j = 1;
            while (j + 1 < r && uint8_t(text[i + j] | fold[j]) == lower[j])
                ++j;
            if (j + 1 >= r) {
                found = i;
                return true;
            }
        }
        return false;
    });
    return found;
}

// The LFs of 64 bytes come as one mask. Lines that end in the same 64 bytes
// are shorter than 64, so only the first LF of a mask can end a long line:
// each mask is taken whole with popcount, whatever the number of lines in it.
// (BM_TallyLines, 64 MiB: 10.9 GB/s.)
template <class Wide>
uint32_t TallyLinesOf(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally)
{
    const WindowCompare<Wide, 1, false> lineFeed(WindowTest{{'\n', 0, 0}, {0, 0, 0}, 0});
    uint32_t start = lineStart;
    uint32_t at = lineStart;
    while (at < to) {
        uint64_t mask = 0;
        if (uint64_t(at) + 64 <= n) {
            for (uint32_t k = 0; k < 64 / Wide::width; ++k)
                mask |= uint64_t(lineFeed.Mask(text + at + Wide::width * k)) << (Wide::width * k);
            if (to - at < 64)
                mask &= (uint64_t(1) << (to - at)) - 1;
        } else {
            for (uint32_t i = at; i < to; ++i)
                mask |= uint64_t(text[i] == '\n') << (i - at);
        }
        if (mask != 0) {
            const uint32_t firstEnd = at + uint32_t(__builtin_ctzll(mask));
            const uint32_t lastEnd = at + 63 - uint32_t(__builtin_clzll(mask));
            const auto count = uint32_t(__builtin_popcountll(mask));
            const uint32_t firstLength = firstEnd - start;
            // Bytes of all these lines: the span up to the last LF less the LFs.
            uint64_t bytes = uint64_t(lastEnd + 1 - start) - count;
            uint32_t shortCount = count;
            if (firstLength > longestTestedLine) {
                bytes -= firstLength;
                shortCount -= 1;
            }
            tally.lines += count;
            tally.shortLines += shortCount;
            tally.shortBytes += bytes;
            start = lastEnd + 1;
        }
        at += 64;
    }
    return start;
}

// One build's entry points.
template <class Wide>
constexpr WindowKernels KernelsOf()
{
    return WindowKernels{&FirstExactWindowOf<Wide>, &CountExactWindowsOf<Wide>, &CandidateBlocksOf<Wide>,
                         &FirstFoldedWindowOf<Wide>, &TallyLinesOf<Wide>};
}

}  // namespace
