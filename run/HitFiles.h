#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "run/PatternSet.h"

// One HTML report file: its descriptor and a buffer of whole records that
// are not on disk yet. Records are batched so that hits do not cost one
// write call each (the walk writes them out after every listed file); the buffer only ever holds finished records, and
// a fatal signal writes them out before the program dies, so that a HitFile never ends in a cut record.
struct HitFile {
    int fd = -1;
    const char* name = "";  // for the messages
    std::unique_ptr<char[]> buffer;
    // Bytes of whole records in the buffer. Grows only after a record's bytes
    // are in place, so a signal handler that reads it writes whole records.
    std::atomic<size_t> committed{0};
    // Taken by whoever writes the buffer out, the program or a dying signal
    // handler, so that no byte goes out twice.
    std::atomic<bool> writing{false};
    // errno of the first write the file refused; later records are dropped.
    int writeError = 0;
};

// The four HitFiles of a run, HitFile k for PatternGroup k (index k - 1).
// Opened by OpenHitFiles during run preparation (null before) and held open
// to the end of the process, which writes out what they still hold: at exit
// and at a fatal signal, whose write-out takes no arguments, so they are the
// process's. Only the walk writes to them, at each file's turn.
extern HitFile* hitFiles[patternGroupCount];

// Creates "Brindlemox.hits.pattern1.html" to "...4.html" in the current
// directory, in order, each with its HTML head, on disk at once. On the first
// file that cannot be created (or that refuses its head) it prints the
// failure line and returns false; the later files are not touched. A
// symbolic link planted by another user in a shared folder counts as a file
// that cannot be created. `failure`, when given, names the file that could
// not be created and why (an errno); it is left alone while none fails.
struct HitFileOpenFailure {
    const char* name = nullptr;
    int error = 0;
};
bool OpenHitFiles(HitFileOpenFailure* failure = nullptr);

// Gives `file` its buffer, if it has none; false when memory is refused.
bool HoldHitFileBuffer(HitFile& file);

// Makes `file` a HitFile over an open descriptor (which it takes over), for
// reports kept elsewhere than in the four files; std::bad_alloc when its
// buffer is refused (HoldHitFileBuffer first avoids that).
void AttachHitFile(HitFile& file, int fd, const char* name);
// Writes out what the file holds; false when the file refused a write.
bool FlushHitFile(HitFile& file);
// Writes out and closes the file's descriptor.
void CloseHitFile(HitFile& file);
// Closes the four HitFiles; hitFiles[] is null again.
void CloseHitFiles();

// Writes out what the four HitFiles hold, at the end of each listed file's
// turn, so that a refusal shows at the file in which it came. Returns the
// name of the first of them that refused a write (full disk, quota, size
// limit), or null while all took everything. A file that refused a write
// keeps every whole record that fitted and takes no more.
const char* WriteOutHitFiles();

// Echoes hit number `number` to the console as "ddd,ddd,ddd " and the line,
// and appends the line to hitFile. `length` counts the bytes before the
// line's LF; each record ends with one LF, also for a last line that had
// none. line[length] is never read.
void WriteHitRecord(uint64_t number, const uint8_t* line, uint32_t length, HitFile* hitFile);

// The closing tags, written once at the end of a run to a HitFile that got
// hits; they go to disk at once with everything before them.
void WriteHitFileFooter(HitFile* hitFile);

// The head each HitFile starts with, up to its CR LF, for the programs that
// read HitFiles back.
std::string HitFileHeadText();
