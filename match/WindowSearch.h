#pragma once
#include <cstdint>

#include "match/WindowKernels.h"
#include "platform/MachineLimits.h"

// The window compare behind the exact searches, the statistics passes'
// count, the line scanner's walk of NestedPattern1, the wildcard literal
// search and the line tally: the first byte, the last and sometimes others of
// 16 or 32 neighbouring windows compared at once, and only the windows that
// agree looked at further. One body (WindowKernel.h), built for SSE2 and for AVX2;
// each call takes the AVX2 build on processors that have it. Windows are
// visited in order, so a first answer and a count are those of the
// one-window-at-a-time loop.

// The build this processor runs, chosen at the first call.
inline const WindowKernels& ChosenWindowKernels()
{
    static const WindowKernels& chosen = ProcessorHasAvx2() ? avx2WindowKernels : sse2WindowKernels;
    return chosen;
}

// The first window of m bytes at or after window `from` (from < n - m + 1)
// that equals the pattern, or -1. Windows whose first and last bytes agree
// are compared whole.
inline int32_t FirstExactWindow(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint32_t from)
{
    return ChosenWindowKernels().firstExact(text, pattern, n, m, from);
}

// The number of windows equal to the pattern, overlapping ones included:
// up to eight bytes every byte of each window compared, 32 windows at once,
// two 64-byte lines of them a step. With marks, each such window is also
// marked there: bit j of marks[b] for the window at 64 b + j, the n / 64 + 1
// words written whole (no other bit set).
inline uint32_t CountExactWindows(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                  uint64_t* marks = nullptr)
{
    return ChosenWindowKernels().countExact(text, pattern, n, m, marks);
}

// A run of r bytes looked for with letters of either case: lower holds it
// with letters in lower case, fold 0x20 for each letter, else 0 (or'ed into
// the text byte before comparing, it makes a letter's two cases one byte and
// no other byte equal to a lower-case letter). The first window at or after
// from (from < n - r + 1) that holds the run, or -1.
inline int64_t FirstFoldedWindow(const uint8_t* text, const uint8_t* lower, const uint8_t* fold, uint32_t n, uint32_t r,
                                 uint32_t from)
{
    return ChosenWindowKernels().firstFolded(text, lower, fold, n, r, from);
}

// The windows of m bytes that hold a run, a bit each: bit j of masks[b] for
// the window at from + 64 b + j, set when the window lies inside text[0..n-1]
// and, byte by byte, (text byte | fold) == lower (fold null: text byte ==
// lower, the case-sensitive compare). The run holds no wildcard of its own.
inline void WindowMasks(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                        uint32_t from, uint32_t blocks, uint64_t* masks)
{
    ChosenWindowKernels().windowMasks(text, n, lower, fold, m, from, blocks, masks);
}

// The lines that hold a window of a run, found as WindowMasks finds the
// windows, over the blocks of a text's line ends (LineEnds.h): lines[b] is
// within[b] (ends, or some of them) where a carry from a window runs up to
// the end; carry goes in and out, from block to block. Returns the bits set
// in lines. lines may be within.
inline uint32_t LinesHolding(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                             uint32_t from, uint32_t blocks, const uint64_t* ends, const uint64_t* within,
                             uint64_t& carry, uint64_t* lines)
{
    uint32_t count = 0;
    for (uint32_t at = 0; at < blocks; at += linesHoldingBlocks) {
        const uint32_t piece = blocks - at < linesHoldingBlocks ? blocks - at : linesHoldingBlocks;
        count += ChosenWindowKernels().linesHolding(text, n, lower, fold, m, from + 64 * at, piece, ends + at,
                                                    within + at, carry, lines + at);
    }
    return count;
}

// The same for windows marked already (windows[b], a bit at each window's
// first byte, in the frame of the line ends): lines[b] = within[b] &
// (~ends[b] + windows[b] + carry), the carry passed on as above.
inline uint32_t LinesOfWindows(const uint64_t* ends, const uint64_t* within, const uint64_t* windows, uint32_t blocks,
                               uint64_t& carry, uint64_t* lines)
{
    return ChosenWindowKernels().linesOfWindows(ends, within, windows, blocks, carry, lines);
}

// The bits set in words[0..count-1].
inline uint32_t CountBits(const uint64_t* words, uint32_t count)
{
    return ChosenWindowKernels().countBits(words, count);
}
