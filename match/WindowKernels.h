#pragma once
#include <cstdint>

// The most blocks of 64 bytes that one call of linesHolding takes
// (LinesHolding, WindowSearch.h, hands it more a piece at a time).
constexpr uint32_t linesHoldingBlocks = 64;

// The entry points of one build of the window kernel (WindowKernel.h): one
// for SSE2, one for AVX2. Callers go through WindowSearch.h, which picks the
// build the processor runs.
struct WindowKernels {
    int32_t (*firstExact)(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint32_t from);
    uint32_t (*countExact)(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint64_t* marks);
    int64_t (*firstFolded)(const uint8_t* text, const uint8_t* lower, const uint8_t* fold, uint32_t n, uint32_t r,
                           uint32_t from);
    void (*windowMasks)(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                        uint32_t from, uint32_t blocks, uint64_t* masks);
    uint32_t (*linesHolding)(const uint8_t* text, uint32_t n, const uint8_t* lower, const uint8_t* fold, uint32_t m,
                             uint32_t from, uint32_t blocks, const uint64_t* ends, const uint64_t* within,
                             uint64_t& carry, uint64_t* lines);
    uint32_t (*linesOfWindows)(const uint64_t* ends, const uint64_t* within, const uint64_t* windows, uint32_t blocks,
                               uint64_t& carry, uint64_t* lines);
    uint32_t (*countBits)(const uint64_t* words, uint32_t count);
};

extern const WindowKernels sse2WindowKernels;
extern const WindowKernels avx2WindowKernels;
