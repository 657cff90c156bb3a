#pragma once
#include <cstdint>
#include <cstring>

#include "match/Unroll.h"

// Shift-table walks that run side by side: the occurrence walk collects
// with them, the Horspool count counts with them.

// Window starts [from, to) searched by several walks side by side, each over
// its own part; take(k, i) gets the occurrences that walk k finds, in order.
// matches(i) compares the window at i; shift(i) is the algorithm's shift
// from it, at most maxShift, asked only below lastWindow, the text's last
// window (Quick Search and Smith read the byte after the window). A walk that
// starts anywhere finds every occurrence from there on, so the parts together
// find each occurrence once.
// Four walks keep their positions in registers; more spill them to memory.
constexpr uint32_t sideBySideWalks = 4;

template <uint32_t walks = sideBySideWalks, typename Matches, typename Shift, typename Take>
void WalkSideBySide(uint32_t from, uint32_t to, uint32_t lastWindow, uint32_t maxShift, Matches matches, Shift shift,
                    Take take)
{
    const uint32_t windows = to - from;
    uint32_t at[walks];
    uint32_t end[walks];
    for (uint32_t k = 0; k < walks; ++k) {
        at[k] = from + uint32_t(uint64_t(windows) * k / walks);
        end[k] = from + uint32_t(uint64_t(windows) * (k + 1) / walks);
    }
    for (;;) {
        // Rounds in which no walk can reach the end of its part, nor the
        // last window, even with the longest shift.
        uint32_t rounds = ~uint32_t(0);
        for (uint32_t k = 0; k < walks; ++k) {
            const uint32_t room = end[k] - at[k];
            const uint32_t fit = room > 1 ? (room - 1) / maxShift : 0;
            rounds = fit < rounds ? fit : rounds;
        }
        if (rounds == 0) break;
        // The positions live in registers of their own.
        uint32_t a[walks];
        UNROLL_LOOP(8)
        for (uint32_t k = 0; k < walks; ++k) a[k] = at[k];
        for (uint32_t r = 0; r < rounds; ++r) {
            UNROLL_LOOP(8)
            for (uint32_t k = 0; k < walks; ++k) {
                const uint32_t i = a[k];
                if (matches(i)) take(k, i);
                a[k] = i + shift(i);
            }
        }
        UNROLL_LOOP(8)
        for (uint32_t k = 0; k < walks; ++k) at[k] = a[k];
    }
    for (uint32_t k = 0; k < walks; ++k) {
        while (at[k] < end[k]) {
            const uint32_t i = at[k];
            if (matches(i)) take(k, i);
            at[k] = i == lastWindow ? end[k] : i + shift(i);
        }
    }
}

// Horspool's window test: both end bytes at once, without a branch (the last
// byte alone would agree too often for a branch to guess), then the rest.
struct HorspoolWindow {
    const uint8_t* text;
    const uint8_t* pattern;
    uint32_t m;
    bool operator()(uint32_t i) const
    {
        const bool ends = (text[i + m - 1] == pattern[m - 1]) & (text[i] == pattern[0]);
        return ends && (m <= 2 || std::memcmp(text + i + 1, pattern + 1, m - 2) == 0);
    }
};
