#pragma once
#include <cstdint>

#include "lzma/CoderTypes.h"
#include "lzma/FileStreams.h"
#include "lzma/LzmaDecoderCore.h"

// A container starts with a header of 13 bytes: 5 of coder properties, then
// the decoded size as 8 little-endian bytes, all ones when no size is given.
constexpr unsigned containerHeaderSize = 13;
uint64_t HeaderDeclaredSize(const uint8_t* header);

// The coder's allocator: the process heap; a size of 0 gets no block. Every
// coding call below uses it unless it is handed another one (`allocator`),
// as tests do to refuse memory.
ISzAlloc HeapCoderAllocator();

// Writes the .lzma container: 13-byte header (properties, 16 MiB dictionary,
// inputLength) and the level-5 coded input, without end marker unless
// inputLength is all ones (no size given). Exactly inputLength bytes are
// encoded: bytes beyond it are left out, and an input that ends before it
// gives SZ_ERROR_READ. Result code.
SRes EncodeFile(OutputFileStream& output, InputFileStream& input, uint64_t inputLength, ISzAlloc* allocator = nullptr);

// The decodes below use the build's decoder (BuiltDecoderSteps) unless
// they are handed another one (`steps`), as the comparisons of one decoder
// with another do.

// Reads the container's header and decodes its stream to the output stream.
// declaredSize receives the header's size field
// once the header is read and the decoder set up. deliveredSize receives the
// number of bytes this call placed in the destination (0 on every early end).
SRes DecodeFile(OutputFileStream& output, InputFileStream& input, uint64_t& declaredSize, uint64_t& deliveredSize,
                ISzAlloc* allocator = nullptr, const DecoderSteps* steps = nullptr);

// Told, after each step of a memory decode, how far its text is complete:
// the bytes before `complete` are final, written before the call (a reader
// that loads the value published here with acquire may read them). Called
// on the decoding thread; it must be quick.
struct DecodeProgress {
    void (*advanced)(DecodeProgress& progress, uint64_t complete);
};

// A decode's memory destination, which serves the coder as its dictionary:
// the text is decoded straight into it. `size` bytes are usable now; when a
// decode needs more and `grow` is given, it asks for at least `needed` bytes
// (never more than `capacity`): grow updates bytes and size, or gives false,
// which ends the decode with SZ_ERROR_MEM. No decode places more than
// `capacity` bytes.
struct GrowableMemory {
    uint8_t* bytes;
    uint64_t size;
    uint64_t capacity;
    bool (*grow)(GrowableMemory& destination, uint64_t needed);
    void* context;  // for grow
    DecodeProgress* progress = nullptr;  // told after each step, if given
};

// The same decode into memory (the search run's DecodeBuffer, or a decoder's
// own buffer beside it). A stream that would go past the capacity stops
// there with SZ_ERROR_OUTPUT_EOF, the bytes up to the capacity delivered.
SRes DecodeFileToMemory(InputFileStream& input, GrowableMemory& destination, uint64_t& declaredSize,
                        uint64_t& deliveredSize, ISzAlloc* allocator = nullptr, const DecoderSteps* steps = nullptr);
// The same into a fixed block of `capacity` bytes.
SRes DecodeFileToMemory(InputFileStream& input, uint8_t* memory, uint64_t capacity, uint64_t& declaredSize,
                        uint64_t& deliveredSize, ISzAlloc* allocator = nullptr, const DecoderSteps* steps = nullptr);

// The bytes every memory decode of the process has placed so far, summed
// over the threads that decode, as it goes (a step of 64 KiB at a time): for
// a display of progress, which reads it while decodes run. A count of the
// process (a relaxed atomic of lzma/LzmaCoding.cpp), so that every decoder,
// the walk's and the workers' alike, adds to it without a counter handed
// through each decode; readers take the difference from a start of their own.
uint64_t DecodedToMemorySoFar();
