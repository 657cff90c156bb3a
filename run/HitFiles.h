#pragma once
#include <cstdint>
#include <cstdio>

// The four HTML report files, HitFile k for PatternGroup k (index k - 1).
// Opened by OpenHitFiles during run preparation and held open to the end of
// the process, which flushes and closes them.
extern FILE* hitFiles[4];

// Creates "Brindlemox.hits.pattern1.html" to "...4.html" in the current
// directory, in order, each with its HTML head. On the first file that cannot
// be opened it prints the failure line and returns false; the later files are
// not touched.
bool OpenHitFiles();

// Numbers one hit (RunCounters.hitSequence), echoes it to the console as
// "ddd,ddd,ddd " and the line, and appends the line to hitFile. `length`
// counts the bytes before the line's LF; each record ends with one LF, also
// for a last line that had none. line[length] is never read.
void WriteHitRecord(const uint8_t* line, uint32_t length, FILE* hitFile);

// The closing tags, written once at the end of a run to a HitFile that got hits.
void WriteHitFileFooter(FILE* hitFile);

// WriteHitRecord in the shape of a line scanner's hit sink; the context is the
// group's HitFile.
void EmitHitRecord(void* hitFile, const uint8_t* line, uint32_t length);
