#pragma once
// Random wildcard patterns, and lines made from them that match now and
// then, for the tests that hold the matcher and its prepared shortcuts to a
// reference.
#include <cctype>
#include <cstdint>
#include <random>
#include <string>

inline std::string RandomString(std::mt19937& random, const std::string& alphabet, size_t length)
{
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += alphabet[random() % alphabet.size()];
    return s;
}

// How a pattern's bytes are drawn, as shares of 100: below `stars` a '*',
// below `ats` a '@', below `classes` one of '#', '$' and '%', else a literal.
struct PatternMix {
    uint32_t stars;
    uint32_t ats;
    uint32_t classes;
};

inline std::string RandomPattern(std::mt19937& random, size_t length, const std::string& literals, PatternMix mix)
{
    std::string pattern;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t pick = random() % 100;
        if (pick < mix.stars)
            pattern += '*';
        else if (pick < mix.ats)
            pattern += '@';
        else if (pick < mix.classes)
            pattern += "#$%"[random() % 3];
        else
            pattern += literals[random() % literals.size()];
    }
    return pattern;
}

// A line that follows the pattern byte by byte, each byte dropped one time
// in `dropOneIn`, and a stray literal added after it one time in
// `strayOneIn` (0: never).
inline std::string LineFromPattern(std::mt19937& random, const std::string& pattern, const std::string& literals,
                                   uint32_t dropOneIn, uint32_t strayOneIn)
{
    std::string line;
    for (char x : pattern) {
        if (random() % dropOneIn == 0)
            continue;
        if (x == '*')
            line += RandomString(random, literals, random() % 4);
        else if (x == '@')
            line += RandomString(random, literals, random() % 2);
        else if (x == '#' || x == '%')
            line += (random() % 2) ? '.' : '\xE9';
        else if (x == '$')
            line += (random() % 2) ? 'q' : 'Q';
        else
            line += (random() % 2) ? char(std::toupper(uint8_t(x))) : x;
        if (strayOneIn != 0 && random() % strayOneIn == 0)
            line += literals[random() % literals.size()];
    }
    return line;
}
