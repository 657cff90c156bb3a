/*
 * Runs one decode over bytes held in memory, to a stream or a caller's buffer, and checks the
 * reported result and sizes against the input's own header. Both entry points share one helper,
 * which returns before the header is parsed when the decode ended early.
 */
#include "fuzz/DecodeBytes.h"

#include "fuzz/FencedAllocator.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaCoding.h"

namespace {

// outputFile null and memory given: DecodeFileToMemory; else DecodeFile.
DecodeOutcome Decode(const uint8_t* data, size_t size, FILE* outputFile, uint8_t* memory, uint64_t capacity,
                     const DecoderSteps* steps)
{
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    input.file = OpenBytesForReading(data, size);
    FUZZ_CHECK(input.file != nullptr);
    output.file = outputFile;

    // Nonzero sentinels, so the checks can tell a size the call left alone from one it set to 0.
    DecodeOutcome outcome = {SZ_OK, declaredUntouched, 0x33};
    if (!outputFile && memory)
        outcome.result = DecodeFileToMemory(input, memory, capacity, outcome.declaredSize, outcome.deliveredSize,
                                            FencedCoderAllocator(), steps);
    else
        outcome.result =
            DecodeFile(output, input, outcome.declaredSize, outcome.deliveredSize, FencedCoderAllocator(), steps);
    fclose(input.file);

    constexpr unsigned headerSize = 13;
    // A memory failure counts as early only while declaredSize still holds its sentinel.
    const bool earlyEnd = outcome.result == SZ_ERROR_INPUT_EOF || outcome.result == SZ_ERROR_UNSUPPORTED ||
                          (outcome.result == SZ_ERROR_MEM && outcome.declaredSize == declaredUntouched);
    if (size < headerSize)
        FUZZ_CHECK(outcome.result == SZ_ERROR_INPUT_EOF);
    // The LZMA properties byte is (pb * 5 + lp) * 9 + lc, at most 224.
    if (outcome.result == SZ_ERROR_UNSUPPORTED)
        FUZZ_CHECK(data[0] >= 225);
    if (earlyEnd) {
        FUZZ_CHECK(outcome.declaredSize == declaredUntouched);
        FUZZ_CHECK(outcome.deliveredSize == 0);
        return outcome;
    }

    uint64_t headerDeclared = 0;
    // The size is little-endian in bytes 5 to 12: 00 01 followed by zeros gives 256.
    for (int i = 7; i >= 0; --i)
        headerDeclared = (headerDeclared << 8) | data[5 + i];
    FUZZ_CHECK(outcome.declaredSize == headerDeclared);
    const bool sizeKnown = headerDeclared != ~uint64_t(0);
    if (sizeKnown)
        FUZZ_CHECK(outcome.deliveredSize <= headerDeclared);
    if (outcome.result == SZ_OK && sizeKnown)
        FUZZ_CHECK(outcome.deliveredSize == headerDeclared);
    return outcome;
}

}  // namespace

DecodeOutcome DecodeBytes(const uint8_t* data, size_t size, FILE* outputFile, const DecoderSteps* steps)
{
    return Decode(data, size, outputFile, nullptr, 0, steps);
}

DecodeOutcome DecodeBytesToMemory(const uint8_t* data, size_t size, uint8_t* memory, uint64_t capacity,
                                  const DecoderSteps* steps)
{
    // Null memory would send the helper to DecodeFile with no output file.
    return Decode(data, size, nullptr, memory, capacity, steps);
}
