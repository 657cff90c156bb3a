#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lzma/LzmaCoding.h"
#include "tests/support/Container.h"

// Runs EncodeFile and DecodeFile over real files in a fresh temporary folder,
// so every test sees the streams exactly as the program uses them.

struct EncodeOutcome {
    SRes result = -1;
    std::string container;
};

struct DecodeOutcome {
    SRes result = -1;
    uint64_t declaredSize = 0;
    uint64_t deliveredSize = 0;
    std::string output;  // the output file's bytes (stream destination only)
};

// The value DecodeOutcome.declaredSize starts from, to show whether it was written.
constexpr uint64_t untouchedSize = 0x5a5a5a5a5a5a5a5aull;
constexpr uint64_t noSizeGiven = ~uint64_t(0);

// Encodes plain from a file, with the length GetFileLength measures or, when
// given, `measured` as if the file had changed since it was measured.
EncodeOutcome EncodeBytes(const std::string& plain, std::optional<uint64_t> measured = {});

// Decodes into an output file with DecodeFile.
DecodeOutcome DecodeToFile(const std::string& container, ISzAlloc* allocator = nullptr);

// Decodes with DecodeFileToMemory into the MemoryDestination that is set up.
DecodeOutcome DecodeToMemory(const std::string& container);

// The container EncodeFile makes of SampleText(size), encoded once per process.
const std::string& EncodedSample(size_t size);

// EncodedSample(200000) with 16 coded bytes overwritten well after the first
// 65,536 decoded bytes, so that decoding fails there with a data error.
std::string DamagedSample();
// How many leading bytes of SampleText(200000) the coded bytes before the
// damage decode to.
size_t IntactLengthOfDamagedSample();

// The coder's own one-shot answer for a container: what it decodes of the
// stream, and its result. For a cut stream this is every decodable byte.
struct ReferenceDecode {
    SRes result = -1;
    std::string output;
};
ReferenceDecode DecodeWithCoderInOneShot(const std::string& container, size_t outputLimit);

// The test buffer DecodeToMemory decodes into, for the guard's lifetime.
class MemoryDestination {
public:
    MemoryDestination(uint8_t* buffer, uint64_t capacity);
    ~MemoryDestination();
    MemoryDestination(const MemoryDestination&) = delete;
    MemoryDestination& operator=(const MemoryDestination&) = delete;
};

// An allocator for the coding calls that refuses blocks larger than
// `largestBlock`, as when the heap runs short.
class ShortHeap {
public:
    explicit ShortHeap(size_t largestBlock);
    ShortHeap(const ShortHeap&) = delete;
    ShortHeap& operator=(const ShortHeap&) = delete;
    ISzAlloc* allocator() { return &allocator_; }

private:
    static void* Allocate(void* self, size_t size);

    ISzAlloc allocator_;  // first: the coder hands its address back to Allocate
    size_t largestBlock_;
};

// An output stream that keeps what it takes in memory and takes only
// `capacity` bytes in all, like a medium that fills up.
struct LimitedOutput {
    OutputFileStream base;  // first, so the coder's interface pointer is this record
    size_t capacity;
    std::string taken;
    int writeCalls = 0;
};
void ConstructLimitedOutput(LimitedOutput& output, size_t capacity);

// An input stream over bytes in memory that reports a read error once
// `readable` bytes have been delivered (none when all can be read).
struct FailingInput {
    InputFileStream base;
    std::string bytes;
    size_t readable;
    size_t position = 0;
};
void ConstructFailingInput(FailingInput& input, std::string bytes, size_t readable);
