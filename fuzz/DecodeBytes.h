#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lzma/CoderTypes.h"

// One DecodeFile call over fuzz bytes, with what it reported.
struct DecodeOutcome {
    SRes result;
    uint64_t declaredSize;  // declaredUntouched when the call left it alone
    uint64_t deliveredSize;
};

constexpr uint64_t declaredUntouched = 0x5A5A5A5A5A5A5A5Aull;

// Decodes the bytes through the real input file stream, to `outputFile` (may
// be null when decoding into memory), with the destination that
// decodeToStream selects. Checks what holds for every destination: the early
// ends leave nothing delivered and declaredSize alone, a success with a
// known size delivers exactly that size.
DecodeOutcome DecodeBytes(const uint8_t* data, size_t size, FILE* outputFile);
