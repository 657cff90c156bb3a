#pragma once
#include <cstdint>

#include "match/WildcardTables.h"

// A wildcard pattern (a master or main pattern) made ready once for a scan
// over many lines: the matcher's tables, and what the pattern demands of every
// line it matches, so that the scanners can set aside lines that the matcher
// would certainly answer 0 for without matching them:
// - the line's length lies between the least and the most the pattern takes;
// - the pattern bytes before its first '*' or '@' each take one line byte from
//   the line's start, and those after its last '*' or '@' one each from its
//   end, so those line bytes must fit them;
// - the longest run of literal bytes in the pattern (no wildcard, no LF; at
//   most the first 272 of it) must occur in the line as it stands, letters of
//   either case.
// A line these tests reject never matches; a line they pass is answered by
// MatchPreparedWildcard, as WildcardMatch answers it.

struct PreparedWildcard {
    const uint8_t* pattern = nullptr;  // not copied; must stay in place
    int32_t length = 0;
    bool wholeLine = false;  // exactly "*": every line matches
    int32_t shortestLine = 0;
    int32_t longestLine = -1;  // -1: no limit (the pattern holds a '*')
    int32_t headLength = 0;  // pattern bytes before the first '*' or '@'
    int32_t tailLength = 0;  // pattern bytes after the last '*' or '@'
    int32_t literalLength = 0;  // 0: the pattern holds no literal byte
    // The pattern is the literal run whole between two '*' ("*the*"): a
    // line that holds the run matches, and no other line does.
    bool literalDecides = false;
    uint8_t literalLower[272];  // the run, letters in lower case
    uint8_t literalFold[272];  // 0x20 for letters (or'ed in before comparing), else 0
    WildcardTables tables;  // built when length < maxTablePositions
};

void PrepareWildcard(PreparedWildcard& prepared, const uint8_t* pattern, int32_t length);

// False only if the pattern certainly does not match this line. With
// literalKnown the caller has already found the literal run inside the line,
// and it is not looked for again.
bool WildcardCanMatch(const PreparedWildcard& prepared, const uint8_t* line, uint32_t length, bool literalKnown);

// Whether the line's length lies between the least and the most the pattern takes.
bool WildcardLengthFits(const PreparedWildcard& prepared, uint32_t length);

// 1 if the whole pattern matches the whole line, else 0, for a line whose
// length fits (WildcardCanMatch or WildcardLengthFits said so).
uint16_t MatchPreparedWildcard(const PreparedWildcard& prepared, const uint8_t* line, int32_t length);

// Offset of the first occurrence at or after from of the literal run in
// text[0..n-1], letters of either case, or -1. The pattern must hold one.
int64_t FindLiteral(const PreparedWildcard& prepared, const uint8_t* text, uint32_t n, uint32_t from);
