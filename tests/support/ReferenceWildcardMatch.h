#pragma once
#include <cstdint>

// The plain backtracking matcher, step by step as the matcher's contract
// describes it: a '*' or '@' first tries to take nothing, recursively, then
// takes one more byte. Its answers are the ones WildcardMatch must give; its
// running time can grow with the line length raised to the number of stars.
inline uint16_t ReferenceWildcardMatch(const uint8_t* pattern, int32_t patternLength, int32_t p, const uint8_t* line,
                                       int32_t lineLength, int32_t t)
{
    auto isLetter = [](uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); };
    auto folded = [](uint8_t b) { return (b >= 'a' && b <= 'z') ? uint8_t(b - 32) : b; };
    while (p < patternLength) {
        const uint8_t x = pattern[p];
        if (x == '*') {
            if (ReferenceWildcardMatch(pattern, patternLength, p + 1, line, lineLength, t))
                return 1;
            if (t == lineLength)
                return 0;
            ++t;
        } else if (x == '@') {
            if (ReferenceWildcardMatch(pattern, patternLength, p + 1, line, lineLength, t))
                return 1;
            if (t == lineLength)
                return 0;
            ++p;
            ++t;
        } else if (x == '#') {
            if (t == lineLength)
                return 0;
            ++p;
            ++t;
        } else if (x == '$') {
            if (t == lineLength || !isLetter(line[t]))
                return 0;
            ++p;
            ++t;
        } else if (x == '%') {
            if (t == lineLength || isLetter(line[t]))
                return 0;
            ++p;
            ++t;
        } else {
            if (t == lineLength || folded(x) != folded(line[t]))
                return 0;
            ++p;
            ++t;
        }
    }
    return t == lineLength ? 1 : 0;
}
