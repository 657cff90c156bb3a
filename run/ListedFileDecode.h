#pragma once
#include <cstdint>

#include "lzma/LzmaCoding.h"

// What decoding one listed file gave: the coder's result, the sizes for the
// run's totals, the time it took, and where its text is.
struct DecodedFile {
    bool opened = false;            // false: OpenInputFile failed, nothing decoded
    SRes result = SZ_OK;
    uint64_t compressedLength = 0;
    uint64_t deliveredSize = 0;     // bytes placed in memory: the text's length
    int32_t decodeTicks = 0;        // clock ticks from opening to closing the file
    const uint8_t* text = nullptr;
};

// A listed name must be a regular file: a folder holds nothing to decode,
// and opening or reading a FIFO or a terminal would wait for ever.
bool IsListableFile(const char* name);

// Opens, measures, decodes and closes one listed file, decoding into
// `memory` (capacity bytes) when given, else into the DecodeBuffer.
DecodedFile DecodeListedFile(const char* name, InputFileStream& input, OutputFileStream& output,
                             uint8_t* memory = nullptr, uint64_t capacity = 0);

// The size of memory that decoding the container `name` can need: its
// declared size when the header gives one within `capacity`, else capacity.
uint64_t DecodedSizeBound(const char* name, uint64_t capacity);
