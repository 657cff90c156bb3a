#pragma once
// The window kernel's one body, included only by WindowKernelSse2.cpp and
// WindowKernelAvx2.cpp, which build it for 16-byte and for 32-byte compares
// (the AVX2 file with -mavx2). Everything here has internal linkage, so that
// no AVX2 instruction leaks into code the SSE2 build shares.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "match/WindowKernels.h"

namespace {

// Lanes of `bytes` text bytes, compared with the compiler's vector
// operations; only the mask needs the instruction set's own call.
template <uint32_t bytes>
struct Lanes {
    typedef signed char Bytes __attribute__((vector_size(bytes)));
    typedef unsigned char Counts __attribute__((vector_size(bytes)));
    static constexpr uint32_t width = bytes;
    static Bytes Load(const uint8_t* at)
    {
        Bytes lanes;
        std::memcpy(&lanes, at, bytes);
        return lanes;
    }
    // The `bytes` bytes at at + k (k < 8), where at holds the last `bytes`
    // of a 64-byte line: each view with k >= 1 reaches into the next line,
    // and a load that crosses a line costs about as much as two. Shifted,
    // with 32 bytes, out of the line's last 32 and the 32 from its last 16
    // on (one load that crosses, shared by every k); else loaded.
    template <uint32_t k, bool shifted>
    static Bytes LastView(const uint8_t* at)
    {
        if constexpr (bytes == 16 || k == 0 || !shifted)
            return Load(at + k);
        else
            return Bytes(_mm256_alignr_epi8(__m256i(Load(at + 16)), __m256i(Load(at)), k));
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
    // Adds 1 to each count whose lane in agree is all ones (and 0 where it
    // is 0), wrapping past 255.
    static Counts Count(Counts counts, Bytes agree) { return counts - Counts(agree); }
    static uint64_t Sum(Counts a)
    {
        if constexpr (bytes == 16) {
            const __m128i sums = _mm_sad_epu8(__m128i(a), _mm_setzero_si128());
            return uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(sums, 8)));
        } else {
            const __m256i sums = _mm256_sad_epu8(__m256i(a), _mm256_setzero_si256());
            return uint64_t(_mm256_extract_epi64(sums, 0)) + uint64_t(_mm256_extract_epi64(sums, 1)) +
                   uint64_t(_mm256_extract_epi64(sums, 2)) + uint64_t(_mm256_extract_epi64(sums, 3));
        }
    }
};
using Sse2 = Lanes<16>;
using Avx2 = Lanes<32>;  // used only where the file is built with -mavx2

// What a window must hold to be looked at further: probe 0 its first byte,
// probe 1 its byte at lastAt, probe 2 its second byte, probe 3 the byte
// before lastAt, probes 4 to 7 its bytes 2 to 5. With folding, each text
// byte has the probe's fold or'ed in before the compare.
struct WindowTest {
    static constexpr int most = 8;
    uint8_t byte[most];
    uint8_t fold[most];
    uint32_t lastAt;

    uint32_t Offset(int probe) const
    {
        return probe == 0 ? 0 : probe == 1 ? lastAt : probe == 2 ? 1 : probe == 3 ? lastAt - 1 : uint32_t(probe - 2);
    }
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

// Up to eight bytes the count compares every byte of each window, one probe
// a byte, and adds up the windows that agree in byte-wide lanes, the 128
// windows of two 64-byte lines a step, without a mask or a branch (until a
// lane could pass 255 and the lanes are summed); longer patterns are
// compared at four bytes, the first two and the last two, and the rare
// windows that agree there in full. The windows before the first line start
// and the last ones go through TakeAgreeingWindows.
// Over text in cache the loads set the pace: one that crosses into the next
// line costs about as much as two, and with steps from wherever the text
// began half or more of the loads at offsets 1 to m - 1 did. Steps over
// whole lines keep all but the views of each line's last 32 bytes inside
// it, and from four bytes on those are shifted out of two loads
// (Lanes::LastView). Shifting every view out of aligned loads was slower:
// the shifts then set the pace.
// (BM_CountInCachedStretches on a Zen 3 core, the twelve patterns of the
// heavy set one after another: 26.2 ms with steps of 64 windows from the
// text's start, 22.4 ms now; "if" 1.55 to 1.21 ms, "the" 1.85 to 1.73,
// "define" 3.33 to 2.76. Over the whole 64 MiB from memory, BM_CountWholeText,
// the memory sets the pace either way.)
template <class Wide, uint32_t m>
class WholeWindowCompare {
public:
    using Bytes = typename Wide::Bytes;

    explicit WholeWindowCompare(const uint8_t* pattern)
    {
        for (uint32_t k = 0; k < m; ++k)
            byte_[k] = Wide::Splat(pattern[k]);
    }

    // Lane j all ones: the window at + j equals the pattern.
    Bytes Agree(const uint8_t* at) const { return Agree(at, std::make_index_sequence<m>{}); }
    // The same for the windows of a line's last Wide::width bytes, at. Up to
    // three bytes the shifts cost more than the loads that cross.
    Bytes AgreeLast(const uint8_t* at) const { return AgreeLast(at, std::make_index_sequence<m>{}); }

private:
    static constexpr bool shifted = m >= 4;

    template <size_t... k>
    Bytes Agree(const uint8_t* at, std::index_sequence<k...>) const
    {
        return (Wide::Equal(Wide::Load(at + k), byte_[k]) & ...);
    }
    template <size_t... k>
    Bytes AgreeLast(const uint8_t* at, std::index_sequence<k...>) const
    {
        return (Wide::Equal(Wide::template LastView<k, shifted>(at), byte_[k]) & ...);
    }

    Bytes byte_[m];
};

// The marks of a count that also marks its windows: bit j of marks[b] for
// the window at 64 b + j. Mark ors into words the count has cleared.
struct WindowMarker {
    uint64_t* marks;

    // A mask of up to 32 windows from window base on.
    void Mark(uint32_t mask, uint32_t base) const
    {
        const unsigned __int128 bits = (unsigned __int128)(mask) << (base % 64);
        marks[base / 64] |= uint64_t(bits);
        if (uint64_t(bits >> 64) != 0)
            marks[base / 64 + 1] |= uint64_t(bits >> 64);
    }
};

template <class Wide, uint32_t m, bool marking>
uint32_t CountWholeWindows(const uint8_t* text, const uint8_t* pattern, uint32_t n, const WindowTest& test,
                           const WindowMarker& marker)
{
    constexpr uint32_t line = 64;
    constexpr uint32_t perLine = line / Wide::width;
    constexpr uint32_t step = 2 * line;
    // Four sums, so that no add waits for the one before; each takes
    // perSum compares a step, and mostSteps steps before a lane could pass
    // 255.
    constexpr uint32_t sums = 4;
    constexpr uint32_t perSum = step / Wide::width / sums;
    constexpr uint32_t mostSteps = 255 / perSum;
    // A step reads up to 16 bytes past its two lines (LastView), and so past
    // its last window's last byte.
    constexpr uint32_t stepReach = step + 16;
    const uint32_t windows = n - m + 1;
    uint64_t count = 0;
    auto add = [&](uint32_t mask, uint32_t base) {
        count += uint32_t(__builtin_popcount(mask));
        if constexpr (marking)
            marker.Mark(mask, base);
        return false;
    };
    const auto toLine = uint32_t((line - reinterpret_cast<uintptr_t>(text) % line) % line);
    uint32_t i = toLine < windows ? toLine : windows;
    // Marking, the words are written in order: the first (the windows
    // before the first line take only its low bits) and, after the steps,
    // those the last windows are or'ed into are cleared first.
    if constexpr (marking)
        marker.marks[0] = 0;
    TakeAgreeingWindows<Wide, m, false>(text, 0, i, test, add);
    const WholeWindowCompare<Wide, m> compare(pattern);
    while (uint64_t(i) + stepReach <= n) {
        const uint32_t fit = (n - i - (stepReach - step)) / step;
        const uint32_t steps = fit < mostSteps ? fit : mostSteps;
        typename Wide::Counts counts[sums] = {};
        // Marking, a word of marks a line: the lines start at bit `shift` of
        // a word of marks, the word's rest carried into the next (whose bits
        // from the windows before are none).
        const uint32_t shift = i % 64;
        uint64_t* into = marking ? marker.marks + i / 64 : nullptr;
        uint64_t carried = marking ? *into : 0;
        for (uint32_t s = 0; s < steps; ++s, i += step) {
            uint64_t words[2] = {};
            // Unrolled, so that each sum stays in a register.
#pragma GCC unroll 8
            for (uint32_t v = 0; v < 2 * perLine; ++v) {
                const uint8_t* at = text + i + v * Wide::width;
                const auto agree = v % perLine + 1 < perLine ? compare.Agree(at) : compare.AgreeLast(at);
                counts[v % sums] = Wide::Count(counts[v % sums], agree);
                if constexpr (marking)
                    words[v / perLine] |= uint64_t(Wide::Mask(agree)) << (v % perLine * Wide::width);
            }
            if constexpr (marking) {
                for (const uint64_t word : words) {
                    *into++ = carried | word << shift;
                    carried = word >> 1 >> (63 - shift);
                }
            }
        }
        if constexpr (marking)
            *into = carried;
        for (const typename Wide::Counts& lanes : counts)
            count += Wide::Sum(lanes);
    }
    if constexpr (marking) {
        for (uint32_t w = i / 64 + 1; w <= n / 64; ++w)
            marker.marks[w] = 0;
    }
    TakeAgreeingWindows<Wide, m, false>(text, i, windows, test, add);
    return uint32_t(count);
}

// Longer patterns: windows that agree at four bytes, compared in full.
template <class Wide, bool marking>
uint32_t CountLongWindows(const uint8_t* text, const uint8_t* pattern, uint32_t windows, uint32_t m,
                          const WindowTest& test, const WindowMarker& marker)
{
    constexpr uint32_t step = 2 * Wide::width;
    const WindowCompare<Wide, 4, false> compare(test);
    uint64_t count = 0;
    uint32_t i = 0;
    auto verify = [&](uint32_t mask, uint32_t base) {
        for (; mask != 0; mask &= mask - 1) {
            const uint32_t at = base + uint32_t(__builtin_ctz(mask));
            if (std::memcmp(text + at + 2, pattern + 2, m - 4) == 0) {
                ++count;
                if constexpr (marking)
                    marker.Mark(1, at);
            }
        }
        return false;
    };
    for (; i + step <= windows; i += step) {
        const auto low = compare.Agree(text + i);
        const auto high = compare.Agree(text + i + Wide::width);
        if (Wide::Mask(low | high) == 0)
            continue;
        verify(Wide::Mask(low), i);
        verify(Wide::Mask(high), i + Wide::width);
    }
    TakeAgreeingWindows<Wide, 4, false>(text, i, windows, test, verify);
    return uint32_t(count);
}

template <class Wide, bool marking>
uint32_t CountExactWindowsBy(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                             const WindowMarker& marker)
{
    WindowTest test{{}, {}, m - 1};
    for (int k = 0; k < WindowTest::most; ++k)
        test.byte[k] = k < int(m) ? pattern[test.Offset(k)] : 0;
    switch (m) {
    case 1: return CountWholeWindows<Wide, 1, marking>(text, pattern, n, test, marker);
    case 2: return CountWholeWindows<Wide, 2, marking>(text, pattern, n, test, marker);
    case 3: return CountWholeWindows<Wide, 3, marking>(text, pattern, n, test, marker);
    case 4: return CountWholeWindows<Wide, 4, marking>(text, pattern, n, test, marker);
    case 5: return CountWholeWindows<Wide, 5, marking>(text, pattern, n, test, marker);
    case 6: return CountWholeWindows<Wide, 6, marking>(text, pattern, n, test, marker);
    case 7: return CountWholeWindows<Wide, 7, marking>(text, pattern, n, test, marker);
    case 8: return CountWholeWindows<Wide, 8, marking>(text, pattern, n, test, marker);
    default: return CountLongWindows<Wide, marking>(text, pattern, n - m + 1, m, test, marker);
    }
}

// Marking, a word of marks for every 64 windows through byte n: n / 64 + 1
// words in all, each written.
template <class Wide>
uint32_t CountExactWindowsOf(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint64_t* marks)
{
    if (marks == nullptr)
        return CountExactWindowsBy<Wide, false>(text, pattern, n, m, WindowMarker{nullptr});
    if (m > 8)
        std::memset(marks, 0, (size_t(n) / 64 + 1) * sizeof(uint64_t));
    return CountExactWindowsBy<Wide, true>(text, pattern, n, m, WindowMarker{marks});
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

// Hands take(b, mask) the windows of each block b in turn: bit j of mask
// for the window that starts at from + 64 b + j, set when it holds the
// pattern (lower, with fold or'ed into each text byte first when folded) and
// ends before n. Up to four bytes every byte of a window is compared;
// longer patterns at their first, second and last bytes, and the windows
// that agree there in full (LinesHolding over a 256 KiB stretch in cache,
// with every byte compared against the three: "error" 11.0 against 13.3
// GB/s, "return" 10.3 against 13.0, "License" 9.4 against 13.7, "define"
// 10.1 against 9.9; "char" 13.0 either way). The blocks whose windows would
// read at or past n are compared byte by byte.
template <class Wide, int probes, bool folded, class Take>
void TakeWindowMasks(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                     uint32_t from, uint32_t blocks, Take take)
{
    WindowTest test{{}, {}, m - 1};
    for (int k = 0; k < probes; ++k) {
        test.byte[k] = lower[test.Offset(k)];
        test.fold[k] = folded ? fold[test.Offset(k)] : 0;
    }
    const WindowCompare<Wide, probes, folded> compare(test);
    auto holds = [&](uint32_t i, uint32_t j) {
        for (; j < m; ++j) {
            if (uint8_t(folded ? text[i + j] | fold[j] : text[i + j]) != lower[j])
                return false;
        }
        return true;
    };
    // The blocks whose windows all lie inside the text and read nothing past it.
    const uint64_t end = uint64_t(from) + 64 * uint64_t(blocks) + m - 1;
    const uint32_t inside = end <= n ? blocks : n >= uint64_t(from) + 64 + m - 1 ? (n - m + 1 - from) / 64 : 0;
    for (uint32_t b = 0; b < inside; ++b) {
        const uint8_t* at = text + from + 64 * b;
        uint64_t mask = 0;
        for (uint32_t k = 0; k < 64 / Wide::width; ++k)
            mask |= uint64_t(compare.Mask(at + Wide::width * k)) << (Wide::width * k);
        if (probes < int(m)) {
            for (uint64_t left = mask; left != 0; left &= left - 1) {
                const uint32_t j = uint32_t(__builtin_ctzll(left));
                if (!holds(from + 64 * b + j, 2))
                    mask &= ~(uint64_t(1) << j);
            }
        }
        take(b, mask);
    }
    for (uint32_t b = inside; b < blocks; ++b) {
        const uint32_t at = from + 64 * b;
        uint64_t mask = 0;
        for (uint32_t j = 0; j < 64 && uint64_t(at) + j + m <= n; ++j)
            mask |= uint64_t(holds(at + j, 0)) << j;
        take(b, mask);
    }
}

// The same for any pattern, by its length: take(b, mask) for each block.
template <class Wide, bool folded, class Take>
void TakeWindowMasksOf(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                       uint32_t from, uint32_t blocks, Take take)
{
    switch (m) {
    case 1: return TakeWindowMasks<Wide, 1, folded>(text, n, lower, fold, m, from, blocks, take);
    case 2: return TakeWindowMasks<Wide, 2, folded>(text, n, lower, fold, m, from, blocks, take);
    case 3: return TakeWindowMasks<Wide, 3, folded>(text, n, lower, fold, m, from, blocks, take);
    case 4: return TakeWindowMasks<Wide, 4, folded>(text, n, lower, fold, m, from, blocks, take);
    default: return TakeWindowMasks<Wide, 3, folded>(text, n, lower, fold, m, from, blocks, take);
    }
}

template <class Wide>
void WindowMasksOf(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                   uint32_t from, uint32_t blocks, uint64_t* masks)
{
    auto store = [masks](uint32_t b, uint64_t mask) { masks[b] = mask; };
    if (fold == nullptr)
        TakeWindowMasksOf<Wide, false>(text, n, lower, fold, m, from, blocks, store);
    else
        TakeWindowMasksOf<Wide, true>(text, n, lower, fold, m, from, blocks, store);
}

// The lines of within that hold a window, the windows given: lines[b] =
// within[b] & (~ends[b] + windows[b] + carry), the carry passed from block
// to block (and in and out through `carry`); returns the bits set in lines.
uint32_t LinesOfWindowsOf(const uint64_t* ends, const uint64_t* within, const uint64_t* windows, uint32_t blocks,
                          uint64_t& carry, uint64_t* lines)
{
    // No window and no carry coming in: no line, and no carry going out.
    if (carry == 0) {
        uint64_t any = 0;
        for (uint32_t b = 0; b < blocks; ++b)
            any |= windows[b];
        if (any == 0) {
            std::memset(lines, 0, blocks * sizeof(uint64_t));
            return 0;
        }
    }
    // Two blocks an addition of 128 bits, so that the carry waits for half
    // as many additions (LinesHolding over a stretch in cache, "the" 19.8 ->
    // 21.9 GB/s, "define" 14.7 -> 16.3).
    unsigned __int128 in = carry != 0;
    uint32_t count = 0;
    uint32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const unsigned __int128 notEnds = (unsigned __int128)(~ends[b + 1]) << 64 | ~ends[b];
        const unsigned __int128 found = (unsigned __int128)(windows[b + 1]) << 64 | windows[b];
        unsigned __int128 sum;
        const bool out = __builtin_add_overflow(notEnds, found, &sum);
        const bool outToo = __builtin_add_overflow(sum, in, &sum);  // never both
        in = out || outToo;
        // In registers: lines may be within, so a line read back from
        // memory would wait for its store.
        const uint64_t low = within[b] & uint64_t(sum);
        const uint64_t high = within[b + 1] & uint64_t(sum >> 64);
        lines[b] = low;
        lines[b + 1] = high;
        count += uint32_t(__builtin_popcountll(low)) + uint32_t(__builtin_popcountll(high));
    }
    unsigned char last = in != 0;
    for (; b < blocks; ++b) {
        unsigned long long sum;
        last = _addcarry_u64(last, ~ends[b], windows[b], &sum);
        lines[b] = within[b] & sum;
        count += uint32_t(__builtin_popcountll(lines[b]));
    }
    carry = last;
    return count;
}

// The lines that hold a window of the pattern, with the windows found as
// WindowMasksOf finds them, then the carry chain in a loop of its own:
// interleaved, the chain held up the compares (LinesHolding over a 256 KiB
// stretch in cache, "the": 11.6 GB/s that way, 15.8 GB/s in a loop of its
// own, the windows alone 24.6; measured beside each other on a loaded
// machine).
template <class Wide>
uint32_t LinesHoldingOf(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                        uint32_t from, uint32_t blocks, const uint64_t* ends, const uint64_t* within, uint64_t& carry,
                        uint64_t* lines)
{
    uint64_t windows[linesHoldingBlocks];
    WindowMasksOf<Wide>(text, n, lower, fold, m, from, blocks, windows);
    return LinesOfWindowsOf(ends, within, windows, blocks, carry, lines);
}

// The bits set in words[0..count-1] (popcount is an instruction in the AVX2
// build only).
uint32_t CountBitsOf(const uint64_t* words, uint32_t count)
{
    uint32_t bits = 0;
    for (uint32_t b = 0; b < count; ++b)
        bits += uint32_t(__builtin_popcountll(words[b]));
    return bits;
}

// One build's entry points.
template <class Wide>
constexpr WindowKernels KernelsOf()
{
    return WindowKernels{&FirstExactWindowOf<Wide>,
                         &CountExactWindowsOf<Wide>,
                         &FirstFoldedWindowOf<Wide>,
                         &WindowMasksOf<Wide>,
                         &LinesHoldingOf<Wide>,
                         &LinesOfWindowsOf,
                         &CountBitsOf};
}

}  // namespace
