#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lzma/CoderTypes.h"
#include "lzma/LzmaDecoderCore.h"

// One DecodeFile call over fuzz bytes, with what it reported.
struct DecodeOutcome {
    SRes result;
    uint64_t declaredSize;  // declaredUntouched when the call left it alone
    uint64_t deliveredSize;
};

constexpr uint64_t declaredUntouched = 0x5A5A5A5A5A5A5A5Aull;

// Decodes the bytes through the real input file stream with DecodeFile, to
// `outputFile`. Checks what holds for every destination: the early ends leave
// nothing delivered and declaredSize alone, a success with a known size
// delivers exactly that size. `steps`: the decoder, the build's when null.
DecodeOutcome DecodeBytes(const uint8_t* data, size_t size, FILE* outputFile, const DecoderSteps* steps = nullptr);

// The same through DecodeFileToMemory, into the caller's memory.
DecodeOutcome DecodeBytesToMemory(const uint8_t* data, size_t size, uint8_t* memory, uint64_t capacity,
                                  const DecoderSteps* steps = nullptr);
