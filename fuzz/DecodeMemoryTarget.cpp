#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/DecodeBytes.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaCoding.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_WITH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_WITH_ASAN 1
#endif
#ifdef FUZZ_WITH_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr size_t guardSize = 64;
constexpr uint8_t fillByte = 0xA5;

}  // namespace

int FuzzDecodeMemory(const uint8_t* data, size_t size)
{
    // The reference: the same decode to a stream that takes one byte more
    // than the memory destination holds.
    CaptureSink reference;
    reference.room = fuzzDecodeCapacity + 1;
    FILE* referenceFile = OpenCaptureSink(reference);
    FUZZ_CHECK(referenceFile != nullptr);
    DecodeOutcome streamed = DecodeBytes(data, size, referenceFile);
    fclose(referenceFile);
    FUZZ_CHECK(streamed.deliveredSize == reference.taken.size());

    // The memory destination, followed by a guard that no decode may touch
    // (AddressSanitizer watches it too); every byte after the decoded text
    // must keep its old value. Made once: the fuzzer runs this many times.
    constexpr size_t blockSize = fuzzDecodeCapacity + guardSize;
    static uint8_t* const block = static_cast<uint8_t*>(malloc(blockSize));
    static const std::vector<uint8_t> filled(blockSize, fillByte);
    FUZZ_CHECK(block != nullptr);
    memset(block, fillByte, blockSize);
    ASAN_POISON_MEMORY_REGION(block + fuzzDecodeCapacity, guardSize);

    const DecodeOutcome inMemory = DecodeBytesToMemory(data, size, block, fuzzDecodeCapacity);

    ASAN_UNPOISON_MEMORY_REGION(block + fuzzDecodeCapacity, guardSize);
    FUZZ_CHECK(inMemory.deliveredSize <= fuzzDecodeCapacity);
    FUZZ_CHECK(memcmp(block + inMemory.deliveredSize, filled.data(), blockSize - inMemory.deliveredSize) == 0);

    FUZZ_CHECK(inMemory.result != SZ_ERROR_WRITE && streamed.result != SZ_ERROR_OUTPUT_EOF);
    FUZZ_CHECK(inMemory.declaredSize == streamed.declaredSize);
    const bool full = inMemory.result == SZ_ERROR_OUTPUT_EOF;
    FUZZ_CHECK(!full || inMemory.deliveredSize == fuzzDecodeCapacity);
    if (streamed.deliveredSize > fuzzDecodeCapacity) {
        // The text does not fit: the memory decode stops at the capacity, full.
        FUZZ_CHECK(full);
    } else if (streamed.result == SZ_ERROR_DATA) {
        // Damage: the memory decode also keeps the bytes that the damaged
        // step decoded before the damage, which the stream decode drops; it
        // may reach the capacity with them.
        FUZZ_CHECK(inMemory.result == SZ_ERROR_DATA || full);
        FUZZ_CHECK(inMemory.deliveredSize >= streamed.deliveredSize);
    } else {
        // The text fits: both destinations receive the same bytes and result.
        FUZZ_CHECK(inMemory.result == streamed.result);
        FUZZ_CHECK(inMemory.deliveredSize == streamed.deliveredSize);
    }
    const size_t common = std::min<size_t>(inMemory.deliveredSize, reference.taken.size());
    FUZZ_CHECK(common == 0 || memcmp(block, reference.taken.data(), common) == 0);
    return 0;
}
