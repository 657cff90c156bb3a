#pragma once
#include <sys/stat.h>

#include <cstdint>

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
    bool opened = false;            // false: OpenInputFile failed, nothing decoded
    SRes result = SZ_OK;
    uint64_t compressedLength = 0;
    uint64_t deliveredSize = 0;     // bytes placed in memory: the text's length
    int32_t decodeTicks = 0;        // clock ticks from opening to closing the file
    const uint8_t* text = nullptr;
    FileIdentity identity;          // of the file as opened
};

// A listed name must be a regular file: a folder holds nothing to decode,
// and opening or reading a FIFO or a terminal would wait for ever.
bool IsListableFile(const char* name);

// Opens and measures a listed file for decoding: decoded.opened, identity
// and compressedLength are set; t0 is the clock reading the decode's time
// counts from. false when it cannot be opened.
bool OpenListedFile(const char* name, InputFileStream& input, DecodedFile& decoded, int32_t& t0);
// Closes it again and notes the time the decode took.
void CloseListedFile(InputFileStream& input, DecodedFile& decoded, int32_t t0);

// The DecodeBuffer's size: 256 MiB and one byte, the most text of one file a
// run searches and the 256 MB its opening line reports; a longer stream stops
// there (SZ_ERROR_OUTPUT_EOF) with that much text searched.
constexpr uint64_t decodeBufferSize = 0x10000001;

// Opens, measures, decodes into `buffer` (the DecodeBuffer, `capacity`
// bytes) and closes one listed file.
DecodedFile DecodeListedFile(const char* name, InputFileStream& input, uint8_t* buffer, uint64_t capacity);

// Why a decode did not end cleanly, in a few words ("data error"); "decodes
// cleanly" for SZ_OK.
const char* DecodeResultText(int result);
