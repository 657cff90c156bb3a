#include "match/WildcardTables.h"

#include <cstdlib>
#include <cstring>

#include "match/Letters.h"

// The matcher answers exactly as a backtracking matcher that tries every way a
// '*' or '@' can take bytes, but it never backtracks: it carries the set of
// pattern positions that the line bytes read so far can reach (one bit per
// position, bit P meaning "whole pattern used") and moves the whole set on by
// one line byte at a time. The work is at most (line length + 1) times a few
// operations per 64 pattern positions, so no pattern and line, however long or
// full of stars, can make it slow.
//
// Patterns of more than maxTablePositions - 1 bytes (the prompts allow 271) use
// a set of line positions moved on by one pattern byte at a time instead.

namespace {

// 64-bit words for positions 0..length.
int32_t WordsFor(int32_t length)
{
    return (length + 1 + 63) / 64;
}

void SetBit(uint64_t* set, int32_t position)
{
    set[position >> 6] |= uint64_t(1) << (position & 63);
}

// Adds every position reachable for free: from a '*' or '@' to the position
// after it, through whole runs of them. Within each run, Tops - (set & inner)
// borrows from the run's top down to the lowest reached position, which lights
// every position from there up; no borrow leaves a run.
uint64_t Closure1(uint64_t set, uint64_t inner, uint64_t tops)
{
    const uint64_t reached = set & inner;
    const uint64_t filled = tops - reached;
    return set | ((filled | reached) & inner) | (tops & ~filled);
}

// The per-position sets: stars, the runs of '*' and '@' with their tops, and
// for each line byte the positions that consume it.
void MarkPositions(WildcardTables& t, const uint8_t* pattern, int32_t length)
{
    // From the length, not t.words: the step table's loop then runs 5-15%
    // faster for wide tables (BM_PrepareWildcard/3).
    const int32_t words = WordsFor(length);
    std::memset(t.star, 0, sizeof t.star);
    std::memset(t.inner, 0, sizeof t.inner);
    std::memset(t.tops, 0, sizeof t.tops);
    uint64_t any[maxTableWords] = {};
    uint64_t letter[maxTableWords] = {};
    uint64_t nonLetter[maxTableWords] = {};
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t x = pattern[i];
        if (x == '*') {
            SetBit(t.star, i);
            SetBit(t.inner, i);
        } else if (x == '@') {
            SetBit(any, i);
            SetBit(t.inner, i);
        } else if (x == '#') {
            SetBit(any, i);
        } else if (x == '$') {
            SetBit(letter, i);
        } else if (x == '%') {
            SetBit(nonLetter, i);
        }
        const bool inRun = x == '*' || x == '@';
        const bool nextInRun = i + 1 < length && (pattern[i + 1] == '*' || pattern[i + 1] == '@');
        if (inRun && !nextInRun)
            SetBit(t.tops, i + 1);
    }
    for (int c = 0; c < 256; ++c) {
        const uint64_t* byClass = IsLetter(uint8_t(c)) ? letter : nonLetter;
        for (int32_t w = 0; w < words; ++w)
            t.step[c * words + w] = any[w] | byClass[w];
    }
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t x = pattern[i];
        if (x == '*' || x == '@' || x == '#' || x == '$' || x == '%')
            continue;
        const uint8_t lower = LowerCase(x);
        SetBit(&t.step[lower * words], i);
        if (IsLetter(lower))
            SetBit(&t.step[(lower - 32) * words], i);
    }
}

// A trailing run of '*' and '@' that holds a '*' completes every line from
// any of its positions up to its last '*'.
void MarkSettled(WildcardTables& t, const uint8_t* pattern, int32_t length)
{
    std::memset(t.settled, 0, sizeof t.settled);
    int32_t runStart = length;
    while (runStart > 0 && (pattern[runStart - 1] == '*' || pattern[runStart - 1] == '@'))
        --runStart;
    int32_t lastStar = length - 1;
    while (lastStar >= runStart && pattern[lastStar] != '*')
        --lastStar;
    for (int32_t i = runStart; i <= lastStar; ++i)
        SetBit(t.settled, i);
}

// With a leading '*', every line byte that no position of the start set
// consumes leaves the set as it is; such bytes are skipped in a tight loop.
void FindStartMovers(WildcardTables& t, const uint8_t* pattern)
{
    t.leadingStar = pattern[0] == '*';
    t.soleMover = -1;
    if (t.words != 1)
        return;
    t.start = Closure1(1, t.inner[0], t.tops[0]);
    int movers = 0;
    for (int c = 0; c < 256; ++c) {
        t.moves[c] = (t.start & t.step[c]) != 0;
        if (t.moves[c]) {
            ++movers;
            t.soleMover = c;
        }
    }
    if (movers != 1)
        t.soleMover = -1;
}

// "*core*", "core*" and "*core", where the core has neither '*' nor '@':
// their core's positions per line byte, taken from the step table.
void FindPlainCore(WildcardTables& t, const uint8_t* pattern, int32_t length)
{
    const int32_t words = t.words;
    int32_t leading = 0;
    while (leading < length && pattern[leading] == '*')
        ++leading;
    int32_t trailing = 0;
    while (trailing < length - leading && pattern[length - 1 - trailing] == '*')
        ++trailing;
    const int32_t coreLength = length - leading - trailing;
    bool plainCore = coreLength >= 1 && coreLength <= 64 && (leading > 0 || trailing > 0);
    for (int32_t i = leading; plainCore && i < leading + coreLength; ++i) {
        plainCore = pattern[i] != '*' && pattern[i] != '@';
    }
    t.coreForm = 0;
    if (!plainCore)
        return;
    t.coreForm = leading > 0 && trailing > 0 ? coreAnywhere : leading > 0 ? coreAtEnd : coreAtStart;
    t.coreStart = leading;
    t.coreLength = coreLength;
    for (int c = 0; c < 256; ++c) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < coreLength; ++j) {
            const int32_t i = leading + j;
            bits |= ((t.step[c * words + (i >> 6)] >> (i & 63)) & 1) << j;
        }
        t.core[c] = bits;
    }
}

}  // namespace

void BuildWildcardTables(WildcardTables& t, const uint8_t* pattern, int32_t length)
{
    t.length = length;
    t.words = WordsFor(length);
    std::memcpy(t.bytes, pattern, size_t(length));
    MarkPositions(t, pattern, length);
    MarkSettled(t, pattern, length);
    FindStartMovers(t, pattern);
    FindPlainCore(t, pattern, length);
}

namespace {

// "*core*": Shift-And, bit j of the state set when the last j + 1 line bytes
// fit the core's first j + 1 bytes; three operations per line byte.
// (BM_WildcardLines "*%love%*" 0.6 GB/s, "*license*" 0.6 GB/s.)
__attribute__((noinline)) uint16_t MatchCoreAnywhere(const WildcardTables& t, const uint8_t* line, int32_t lineLength)
{
    const uint64_t* core = t.core;
    const uint64_t done = uint64_t(1) << (t.coreLength - 1);
    uint64_t state = 0;
    for (int32_t i = 0; i < lineLength; ++i) {
        state = ((state << 1) | 1) & core[line[i]];
        if (state & done)
            return 1;
    }
    return 0;
}

// "core*" and "*core": the core's bytes against the line's first or last ones.
uint16_t MatchCoreAt(const WildcardTables& t, const uint8_t* line, int32_t lineLength)
{
    const int32_t k = t.coreLength;
    if (lineLength < k)
        return 0;
    const uint8_t* at = t.coreForm == coreAtStart ? line : line + (lineLength - k);
    for (int32_t j = 0; j < k; ++j) {
        if (((t.core[at[j]] >> j) & 1) == 0)
            return 0;
    }
    return 1;
}

__attribute__((noinline)) uint16_t MatchSingleWord(const WildcardTables& t, const uint8_t* line, int32_t lineLength)
{
    const uint64_t* step = t.step;
    const uint64_t star = t.star[0];
    const uint64_t inner = t.inner[0];
    const uint64_t tops = t.tops[0];
    const uint64_t settled = t.settled[0];
    const uint64_t start = t.start;
    uint64_t set = start;
    for (int32_t i = 0; i < lineLength; ++i) {
        if (set & settled)
            return 1;
        if (t.leadingStar && set == start) {
            if (t.soleMover >= 0) {
                const void* next = std::memchr(line + i, t.soleMover, size_t(lineLength - i));
                if (next == nullptr)
                    break;
                i = int32_t(static_cast<const uint8_t*>(next) - line);
            } else {
                while (i < lineLength && !t.moves[line[i]])
                    ++i;
                if (i == lineLength)
                    break;
            }
        }
        set = Closure1(((set & step[line[i]]) << 1) | (set & star), inner, tops);
        if (set == 0)
            return 0;
    }
    return uint16_t((set >> t.length) & 1);
}

void ClosureWide(const WildcardTables& t, uint64_t* set, int32_t words)
{
    uint64_t borrow = 0;
    for (int32_t w = 0; w < words; ++w) {
        const uint64_t reached = set[w] & t.inner[w];
        const uint64_t top = t.tops[w];
        const uint64_t difference = top - reached - borrow;
        borrow = (top < reached || (top - reached) < borrow) ? 1 : 0;
        set[w] |= ((difference | reached) & t.inner[w]) | (top & ~difference);
    }
}

__attribute__((noinline)) uint16_t MatchWide(const WildcardTables& t, const uint8_t* line, int32_t lineLength)
{
    const int32_t words = t.words;
    uint64_t set[maxTableWords] = {};
    set[0] = 1;
    ClosureWide(t, set, words);
    for (int32_t i = 0; i < lineLength; ++i) {
        uint64_t any = 0;
        uint64_t settled = 0;
        for (int32_t w = 0; w < words; ++w)
            settled |= set[w] & t.settled[w];
        if (settled)
            return 1;
        const uint64_t* step = &t.step[line[i] * words];
        uint64_t carry = 0;
        for (int32_t w = 0; w < words; ++w) {
            const uint64_t moved = set[w] & step[w];
            const uint64_t next = (moved << 1) | carry | (set[w] & t.star[w]);
            carry = moved >> 63;
            set[w] = next;
        }
        ClosureWide(t, set, words);
        for (int32_t w = 0; w < words; ++w)
            any |= set[w];
        if (any == 0)
            return 0;
    }
    return uint16_t((set[t.length >> 6] >> (t.length & 63)) & 1);
}

// Long patterns: the set of line positions 0..L that the pattern bytes read
// so far can end at, moved on by one pattern byte at a time. Storage grows with
// the line, so lines past the static set take a buffer of their own.
constexpr int32_t maxStaticLinePositions = 1 << 20;
thread_local uint64_t staticLineSet[maxStaticLinePositions / 64 + 1];

bool TestBit(const uint64_t* set, int32_t position)
{
    return (set[position >> 6] >> (position & 63)) & 1;
}

void ClearBit(uint64_t* set, int32_t position)
{
    set[position >> 6] &= ~(uint64_t(1) << (position & 63));
}

uint16_t MatchByLinePositions(const uint8_t* pattern, int32_t patternLength, const uint8_t* line, int32_t lineLength,
                              uint64_t* set)
{
    const int32_t words = lineLength / 64 + 1;
    std::memset(set, 0, size_t(words) * sizeof(uint64_t));
    set[0] = 1;
    for (int32_t p = 0; p < patternLength; ++p) {
        const uint8_t x = pattern[p];
        if (x == '*') {
            int32_t w = 0;
            while (w < words && set[w] == 0)
                ++w;
            if (w == words)
                return 0;
            set[w] |= ~(set[w] - 1);
            for (++w; w < words; ++w)
                set[w] = ~uint64_t(0);
        } else if (x == '@' || x == '#') {
            const bool keep = x == '@';
            uint64_t carry = 0;
            for (int32_t w = 0; w < words; ++w) {
                const uint64_t old = set[w];
                set[w] = (old << 1) | carry | (keep ? old : 0);
                carry = old >> 63;
            }
        } else {
            for (int32_t i = lineLength - 1; i >= 0; --i) {
                const uint8_t c = line[i];
                bool fits;
                if (x == '$')
                    fits = IsLetter(c);
                else if (x == '%')
                    fits = !IsLetter(c);
                else
                    fits = LowerCase(c) == LowerCase(x);
                if (fits && TestBit(set, i))
                    SetBit(set, i + 1);
                else
                    ClearBit(set, i + 1);
            }
            ClearBit(set, 0);
        }
        // Positions past the line's end are never reached.
        const int32_t spare = 64 - ((lineLength + 1) & 63);
        if (spare < 64)
            set[words - 1] &= ~uint64_t(0) >> spare;
        uint64_t any = 0;
        for (int32_t w = 0; w < words; ++w)
            any |= set[w];
        if (any == 0)
            return 0;
    }
    return uint16_t(TestBit(set, lineLength));
}

}  // namespace

uint16_t MatchLongWildcard(const uint8_t* pattern, int32_t patternLength, const uint8_t* line, int32_t lineLength)
{
    if (lineLength < maxStaticLinePositions) {
        return MatchByLinePositions(pattern, patternLength, line, lineLength, staticLineSet);
    }
    // A pattern of over a thousand bytes against a line of over a million: no
    // caller comes near this, but the answer must still be right.
    uint64_t* set = static_cast<uint64_t*>(std::malloc((size_t(lineLength) / 64 + 1) * sizeof(uint64_t)));
    if (set == nullptr)
        return 0;
    const uint16_t result = MatchByLinePositions(pattern, patternLength, line, lineLength, set);
    std::free(set);
    return result;
}

uint16_t MatchWildcardTables(const WildcardTables& t, const uint8_t* line, int32_t lineLength)
{
    if (t.coreForm == coreAnywhere)
        return MatchCoreAnywhere(t, line, lineLength);
    if (t.coreForm != 0)
        return MatchCoreAt(t, line, lineLength);
    if (t.words == 1)
        return MatchSingleWord(t, line, lineLength);
    return MatchWide(t, line, lineLength);
}
