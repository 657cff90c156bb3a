#pragma once
#include <cstdint>

// What a wildcard pattern demands of every line it matches, worked out once
// per pattern, so that the scanners can set aside lines that WildcardMatch
// would certainly answer 0 for without handing them to it:
// - the line's length lies between the least and the most the pattern takes;
// - the pattern bytes before its first '*' or '@' each take one line byte from
//   the line's start, and those after its last '*' or '@' one each from its
//   end, so those line bytes must fit them;
// - the longest run of literal bytes in the pattern (no wildcard, no LF) must
//   occur in the line as it stands, letters of either case.
// A line these tests reject never matches; a line they pass still needs
// WildcardMatch for the answer.
struct PreparedWildcard {
    const uint8_t* pattern = nullptr;  // not copied; must stay in place
    int32_t length = 0;
    int32_t shortestLine = 0;
    int32_t longestLine = -1;  // -1: no limit (the pattern holds a '*')
    int32_t headLength = 0;    // pattern bytes before the first '*' or '@'
    int32_t tailLength = 0;    // pattern bytes after the last '*' or '@'
    int32_t literalLength = 0; // 0: the pattern holds no literal byte
    uint8_t literalLower[272]; // the run, letters in lower case
    uint8_t literalFold[272];  // 0x20 for letters (or'ed in before comparing), else 0
};

void PrepareWildcard(PreparedWildcard& prepared, const uint8_t* pattern, int32_t length);

// False only if WildcardMatch(pattern, 0, line, 0) is certainly 0 for this
// line. With literalKnown the caller has already found the literal run inside
// the line, and it is not looked for again.
bool WildcardCanMatch(const PreparedWildcard& prepared, const uint8_t* line, uint32_t length, bool literalKnown);

// Offset of the first occurrence at or after from of the literal run in
// text[0..n-1], letters of either case, or -1. The pattern must hold one.
int64_t FindLiteral(const PreparedWildcard& prepared, const uint8_t* text, uint32_t n, uint32_t from);
