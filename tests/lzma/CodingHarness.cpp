/*
 * Drives the encoder and decoder for tests and returns what came out together with the result
 * code. EncodeBytes and Decode go through files in a temporary folder, while
 * DecodeWithCoderInOneShot calls the LZMA library directly as a yardstick. Decoding to memory uses
 * a buffer held in file-level variables, which a MemoryDestination has to set beforehand. The
 * remaining helpers replace allocator or stream callbacks to bring about failures at a chosen
 * point.
 */
#include "tests/lzma/CodingHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/support/Process.h"

extern "C" {
#include <LzmaDec.h>
}

// The expectations do not stop the function, so a failed open is reported and the coding still
// runs. The result code is handed back unchecked, because some callers want a failure.
EncodeOutcome EncodeBytes(const std::string& plain, std::optional<uint64_t> measured)
{
    TempDir folder;
    WriteFileBytes(folder / "plain", plain);
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    EXPECT_EQ(OpenInputFile(input, (folder / "plain").c_str()), 0);
    EXPECT_EQ(OpenOutputFile(output, (folder / "coded").c_str()), 0);
    uint64_t length = 0;
    if (measured)
        length = *measured;
    else
        GetFileLength(input, length);
    EncodeOutcome outcome;
    outcome.result = EncodeFile(output, input, length);
    // Closing comes before reading the file back, as bytes still buffered in the stream would
    // otherwise be missing from the container.
    EXPECT_EQ(CloseFile(output), 0);
    EXPECT_EQ(CloseFile(input), 0);
    outcome.container = ReadFileBytes(folder / "coded");
    return outcome;
}

namespace {

// Where DecodeToMemory decodes to; no buffer: DecodeToFile.
uint8_t* memoryBuffer = nullptr;
// Shared by all decodes to memory, so only one destination can be in force at a time.
uint64_t memoryCapacity = 0;

DecodeOutcome Decode(const std::string& container, bool toMemory, ISzAlloc* allocator = nullptr)
{
    TempDir folder;
    WriteFileBytes(folder / "coded", container);
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    EXPECT_EQ(OpenInputFile(input, (folder / "coded").c_str()), 0);
    if (!toMemory) {
        EXPECT_EQ(OpenOutputFile(output, (folder / "plain").c_str()), 0);
    }
    DecodeOutcome outcome;
    // Both sizes start from a marker value, which lets a test tell a size that was never written
    // from a written 0.
    outcome.declaredSize = untouchedSize;
    outcome.deliveredSize = untouchedSize;
    outcome.result =
        toMemory ? DecodeFileToMemory(input, memoryBuffer, memoryCapacity, outcome.declaredSize, outcome.deliveredSize)
                 : DecodeFile(output, input, outcome.declaredSize, outcome.deliveredSize, allocator);
    // For a decode to memory the output was constructed but never opened, and closing it is still
    // expected to return 0.
    EXPECT_EQ(CloseFile(output), 0);
    EXPECT_EQ(CloseFile(input), 0);
    if (!toMemory)
        outcome.output = ReadFileBytes(folder / "plain");
    return outcome;
}

}  // namespace

DecodeOutcome DecodeToFile(const std::string& container, ISzAlloc* allocator)
{
    return Decode(container, false, allocator);
}

DecodeOutcome DecodeToMemory(const std::string& container)
{
    EXPECT_NE(memoryBuffer, nullptr);
    return Decode(container, true);
}

// Returning a reference is sound because map entries stay where they are when others are added.
const std::string& EncodedSample(size_t size)
{
    static std::map<size_t, std::string> made;
    auto found = made.find(size);
    if (found != made.end())
        return found->second;
    EncodeOutcome outcome = EncodeBytes(SampleText(size));
    EXPECT_EQ(outcome.result, SZ_OK);
    return made[size] = outcome.container;
}

namespace {

constexpr size_t damagedSampleSize = 200000;
// Skips the 13-byte header and 20000 coded bytes. The container must therefore reach at least
// 20029 bytes for the 16 overwritten ones to lie inside it.
constexpr size_t damageOffset = 13 + 20000;

}  // namespace

std::string DamagedSample()
{
    std::string container = EncodedSample(damagedSampleSize);
    for (size_t i = 0; i < 16; ++i)
        container[damageOffset + i] = char(0xff);
    return container;
}

// Decodes only the bytes in front of the damage. The cut stream makes the coder report an error,
// so the result code is ignored and the output is checked against the sample text instead.
size_t IntactLengthOfDamagedSample()
{
    const std::string before = EncodedSample(damagedSampleSize).substr(0, damageOffset);
    ReferenceDecode reference = DecodeWithCoderInOneShot(before, damagedSampleSize);
    EXPECT_GT(reference.output.size(), 65536u) << "the damage must lie after the first step";
    EXPECT_TRUE(reference.output == SampleText(damagedSampleSize).substr(0, reference.output.size()));
    return reference.output.size();
}

// The container must hold at least the 13 header bytes, or the subtraction below wraps. The first
// five go in as properties, and the declared size is passed over, so outputLimit alone bounds the
// output.
ReferenceDecode DecodeWithCoderInOneShot(const std::string& container, size_t outputLimit)
{
    ReferenceDecode reference;
    reference.output.resize(outputLimit);
    // Both counts go in as available room and come back as bytes used, which is why the output is
    // shrunk to produced afterwards.
    SizeT produced = outputLimit;
    SizeT consumed = container.size() - 13;
    ELzmaStatus status;
    ISzAlloc heap = HeapCoderAllocator();
    reference.result =
        LzmaDecode(reinterpret_cast<Byte*>(reference.output.data()), &produced,
                   reinterpret_cast<const Byte*>(container.data()) + 13, &consumed,
                   reinterpret_cast<const Byte*>(container.data()), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &heap);
    reference.output.resize(produced);
    return reference;
}

MemoryDestination::MemoryDestination(uint8_t* buffer, uint64_t capacity)
{
    memoryBuffer = buffer;
    memoryCapacity = capacity;
}

// Clears the shared buffer instead of restoring an earlier one, so these guards must not be
// nested.
MemoryDestination::~MemoryDestination()
{
    memoryBuffer = nullptr;
    memoryCapacity = 0;
}

// Only Alloc is replaced; freeing stays with the heap allocator's own callback.
ShortHeap::ShortHeap(size_t largestBlock) : allocator_(HeapCoderAllocator()), largestBlock_(largestBlock)
{
    allocator_.Alloc = Allocate;
}

void* ShortHeap::Allocate(void* self, size_t size)
{
    auto* heap = reinterpret_cast<ShortHeap*>(static_cast<ISzAlloc*>(self));
    // The limit applies to each block, not to the total, so many small blocks still succeed.
    if (size == 0 || size > heap->largestBlock_)
        return nullptr;
    return malloc(size);
}

namespace {

// Takes what fits and reports that count; a count below size tells the coder that writing failed.
// With capacity 10 and 7 bytes taken, a write of 5 stores 3, and the next one stores 0.
size_t WriteLimited(void* self, const void* data, size_t size)
{
    auto* output = static_cast<LimitedOutput*>(self);
    ++output->writeCalls;
    size_t room = output->capacity - output->taken.size();
    size_t count = size < room ? size : room;
    output->taken.append(static_cast<const char*>(data), count);
    return count;
}

// With 10 bytes of which 6 are readable, requests of 4 deliver 4, then 2, then a read error. When
// all bytes are readable, the last call instead returns success with size 0, which means end of
// input.
SRes ReadUntilFailure(void* self, void* buffer, size_t* size)
{
    auto* input = static_cast<FailingInput*>(self);
    if (input->position >= input->readable) {
        *size = 0;
        return input->position == input->bytes.size() ? SZ_OK : SZ_ERROR_READ;
    }
    size_t count = std::min(*size, input->readable - input->position);
    memcpy(buffer, input->bytes.data() + input->position, count);
    input->position += count;
    *size = count;
    return SZ_OK;
}

}  // namespace

// Leaves taken and writeCalls alone, so a record used a second time still counts its earlier bytes
// against the capacity.
void ConstructLimitedOutput(LimitedOutput& output, size_t capacity)
{
    ConstructOutputFileStream(output.base);
    output.base.stream.Write = WriteLimited;
    output.capacity = capacity;
}

void ConstructFailingInput(FailingInput& input, std::string bytes, size_t readable)
{
    ConstructInputFileStream(input.base);
    input.base.stream.Read = ReadUntilFailure;
    input.bytes = std::move(bytes);
    // Compares with the stored bytes, since the parameter has just been moved from. The cap keeps
    // reads inside the data and lets a large value mean that nothing fails.
    input.readable = std::min(readable, input.bytes.size());
}
