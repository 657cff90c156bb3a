#pragma once
#include <cstddef>
#include <cstdint>

// The coder's decoder behind plain types. The build may take the decoder
// from a newer LZMA SDK than the encoder (cmake/LzmaSdk.cmake), and the two
// SDKs' type headers cannot meet in one source file: the decoder's own file
// (LzmaDecoderCore.cpp) sees only its SDK, the container code only these
// types. Result codes are the SDK's SZ_ numbers, the same in both.

// The allocator a decode was handed, as the coder calls it.
struct DecoderAllocator {
    void* (*allocate)(void* context, size_t size);
    void (*release)(void* context, void* block);
    void* context;
};

// The decoder's record, which the coder keeps in place of a heap object: big
// enough and aligned for either SDK's (checked where it is used).
struct DecoderRecord {
    alignas(16) unsigned char bytes[192];
};

// One decoder's functions, over a record constructed by `construct`.
struct DecoderSteps {
    const char* name;  // e.g. "LZMA SDK 25.01 with its x86-64 assembly loop"
    void (*construct)(DecoderRecord& record);
    // Tables only, for a decode into a dictionary of the caller's (useDictionary).
    int (*allocateTables)(DecoderRecord& record, const uint8_t* properties, unsigned size,
                          const DecoderAllocator& allocator);
    void (*freeTables)(DecoderRecord& record, const DecoderAllocator& allocator);
    // Tables and a dictionary of the header's size, for decodeToBuffer.
    int (*allocate)(DecoderRecord& record, const uint8_t* properties, unsigned size, const DecoderAllocator& allocator);
    void (*free)(DecoderRecord& record, const DecoderAllocator& allocator);
    void (*init)(DecoderRecord& record);
    void (*useDictionary)(DecoderRecord& record, uint8_t* bytes, size_t size);
    size_t (*position)(const DecoderRecord& record);  // bytes in the dictionary so far
    // The probability tables, which with the record are all that a step
    // changes besides the text it writes.
    uint16_t* (*tables)(const DecoderRecord& record, size_t& count);
    // A step into the dictionary as far as `limit` (finishAtEnd: the stream
    // must end there); consumed: in, the input at hand; out, what it took.
    int (*decodeToDictionary)(DecoderRecord& record, size_t limit, const uint8_t* input, size_t& consumed,
                              bool finishAtEnd, bool& finishedWithMark);
    // A step through the decoder's own dictionary into `output`; produced:
    // in, the room; out, what it wrote.
    int (*decodeToBuffer)(DecoderRecord& record, uint8_t* output, size_t& produced, const uint8_t* input,
                          size_t& consumed, bool finishAtEnd, bool& finishedWithMark);
    // The SDK's own decode of a whole stream (the bytes after the header's
    // 5 property bytes) into memory in one call, for measurements.
    int (*decodeWhole)(uint8_t* output, size_t& produced, const uint8_t* input, size_t& consumed,
                       const uint8_t* properties, unsigned size, const DecoderAllocator& allocator);
};

// The decoder this build uses.
const DecoderSteps& BuiltDecoderSteps();
// The LZMA SDK 9.22 C decoder of lzma-dev, kept beside it for comparison
// (library brindlemox_lzma_reference: the fuzz target that checks one
// against the other, and decode_bench).
const DecoderSteps& ReferenceDecoderSteps();
