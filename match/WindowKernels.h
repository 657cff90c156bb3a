#pragma once
#include <cstdint>

#include "match/LineTally.h"

// The entry points of one build of the window kernel (WindowKernel.h): one
// for SSE2, one for AVX2. Callers go through WindowSearch.h, which picks the
// build the processor runs.
struct WindowKernels {
    int32_t (*firstExact)(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint32_t from);
    uint32_t (*countExact)(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
    int64_t (*firstFolded)(const uint8_t* text, const uint8_t* lower, const uint8_t* fold, uint32_t n, uint32_t r,
                           uint32_t from);
    uint32_t (*tallyLines)(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally);
};

extern const WindowKernels sse2WindowKernels;
extern const WindowKernels avx2WindowKernels;
