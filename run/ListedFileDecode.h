#pragma once
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lzma/LzmaCoding.h"

// Which file a name stood for when it was opened, so that a later look can
// tell whether it is still the same file with the same bytes.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {}, changed = {};
};
bool SameFile(const FileIdentity& a, const FileIdentity& b);
FileIdentity IdentityOf(const struct stat& info);

// What decoding one listed file gave: the coder's result, the sizes for the
// run's totals, the time it took, and where its text is.
struct DecodedFile {
    bool opened = false;  // false: OpenInputFile failed, nothing decoded
    SRes result = SZ_OK;
    uint64_t compressedLength = 0;
    uint64_t deliveredSize = 0;  // bytes placed in memory: the text's length
    int32_t decodeTicks = 0;  // clock ticks from opening to closing the file
    const uint8_t* text = nullptr;
    FileIdentity identity;  // of the file as opened
    // How the input went, for the reason of a failure (NoteInputEnding):
    uint64_t inputRead = 0;  // bytes read from the file
    bool inputEnded = false;  // the decode asked for bytes past the file's end
    bool containerHead = true;  // the first bytes could start an .lzma container
};

// A listed file open for decoding: the coder's stream, read straight from
// the descriptor, one system call a read, with the file's first bytes (the
// header among them) read when it is measured and handed out first, so that
// a decoder can size its buffer from the header without reading it twice.
// It ends at the length measured: no read is spent to find the end (a file
// that grows meanwhile is read as it was measured).
struct ListedFileInput {
    // Reads fail once `stop` is set (decodes abandoned), so that a decode
    // still running ends at its next read.
    explicit ListedFileInput(const std::atomic<bool>* stop = nullptr);

    static constexpr size_t startSize = 64 << 10;  // a small listed file in one read

    InputFileStream stream;  // first, so that the coder's stream pointer is this record
    const std::atomic<bool>* stop;
    size_t startFill = 0, startPos = 0;
    uint64_t left = 0;  // bytes of the file not yet read from it; all ones when its size is unknown
    uint64_t readTotal = 0;  // bytes read from the file so far
    bool endMet = false;  // a read was asked for bytes past the file's end
    bool startFailed = false;  // the first read failed: so does the first read beyond the start
    // Within the record, not on the heap: under an address-space limit the
    // work ahead may have taken every block by the time an input is made.
    uint8_t start[startSize];
};

// Opens a listed file at its turn, in one step that never waits (a FIFO
// without a writer reads as empty): anything but a folder, which holds
// nothing to decode. false when there is none to open, with the errno in
// `error` when given (EISDIR for a folder).
bool OpenListedName(const char* name, ListedFileInput& input, int* error = nullptr);
// Measures the file opened, from one fstat: decoded.opened, identity and
// compressedLength (0 for a file of no size: a FIFO or a device, read to
// its end); reads its start. false, and the file closed, when fstat fails.
bool MeasureListedFile(ListedFileInput& input, DecodedFile& decoded);
// Opens and measures a listed file for decoding away from its turn, which
// only a regular file can be: a FIFO or a device is read once, by the walk,
// and is never opened here. t0 is the clock reading the decode's time
// counts from.
bool OpenListedFile(const char* name, ListedFileInput& input, DecodedFile& decoded, int32_t& t0);
// Closes it again and notes the time the decode took.
void CloseListedFile(ListedFileInput& input, DecodedFile& decoded, int32_t t0);

// The DecodeBuffer's size: 256 MiB and one byte, the most text of one file a
// run searches and the 256 MB its opening line reports; a longer stream stops
// there (SZ_ERROR_OUTPUT_EOF) with that much text searched.
constexpr uint64_t decodeBufferSize = 0x10000001;

// Measures, decodes into `buffer` (the DecodeBuffer, `capacity` bytes) and
// closes the listed file OpenListedName opened.
DecodedFile DecodeOpenedFile(ListedFileInput& input, uint8_t* buffer, uint64_t capacity);

// Why a decode did not end cleanly, in a few words ("data error"); "decodes
// cleanly" for SZ_OK.
const char* DecodeResultText(int result);

// Notes in `decoded` how its input went (read, ended early, what its first
// bytes look like), once the decode from `input` is over.
void NoteInputEnding(const ListedFileInput& input, DecodedFile& decoded);
// Why a decode did not end cleanly, for a person: "not an .lzma container",
// "cut short after N bytes" (N read, the file's end met), "data error at
// byte N" (N bytes of text came before the damage), "more than 256 MiB of
// text: cut", and the like.
std::string DecodeFailureReason(const DecodedFile& decoded);
// Whether `count` bytes (13 or more) can start an .lzma container, by the
// rules xz's recognition of the format uses: a properties byte below 225, a
// dictionary size of 2^n or 2^n + 2^(n-1) (or all ones), a size below 2^38
// (or all ones), and a coded stream that starts with 0.
bool PlausibleContainerHead(const uint8_t* bytes, size_t count);
