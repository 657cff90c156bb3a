#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "tests/lzma/CodingHarness.h"
#include "tests/support/Process.h"

namespace {

constexpr size_t sampleSize = 200000;
constexpr uint8_t canary = 0xa5;
constexpr size_t canaryLength = 4096;

// A test DecodeBuffer: `capacity` bytes filled with a marker, followed by a
// canary zone that no decode may touch.
struct TestBuffer {
    explicit TestBuffer(size_t capacity, uint8_t fill = 0xee)
        : capacity(capacity), bytes(capacity + canaryLength, canary)
    {
        memset(bytes.data(), fill, capacity);
    }
    std::string Text(size_t length) const { return std::string(bytes.begin(), bytes.begin() + length); }
    bool CanaryIntact() const
    {
        for (size_t i = capacity; i < bytes.size(); ++i)
            if (bytes[i] != canary)
                return false;
        return true;
    }
    size_t capacity;
    std::vector<uint8_t> bytes;
};

struct CapacityCase {
    const char* name;
    size_t capacity;
    SRes result;
};

void PrintTo(const CapacityCase& row, std::ostream* out)
{
    *out << row.name;
}

class DecodeIntoCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(DecodeIntoCapacity, PlacesAtMostTheCapacityAndNothingBehindIt)
{
    const CapacityCase& row = GetParam();
    TestBuffer buffer(row.capacity);
    DecodeOutcome decoded;
    {
        MemoryDestination destination(buffer.bytes.data(), row.capacity);
        decoded = DecodeToMemory(EncodedSample(sampleSize));
    }
    const size_t placed = std::min(row.capacity, sampleSize);
    EXPECT_EQ(decoded.result, row.result);
    EXPECT_EQ(decoded.declaredSize, sampleSize);
    EXPECT_EQ(decoded.deliveredSize, placed);
    EXPECT_TRUE(buffer.Text(placed) == SampleText(sampleSize).substr(0, placed));
    EXPECT_TRUE(buffer.CanaryIntact()) << "a byte was written past the capacity";
    if (row.capacity > sampleSize) {
        // Nothing is stored behind the decoded text, not even a terminator.
        EXPECT_EQ(buffer.bytes[sampleSize], 0xee);
    }
}

INSTANTIATE_TEST_SUITE_P(Capacities, DecodeIntoCapacity,
                         testing::Values(CapacityCase{"Larger", sampleSize + 1000, SZ_OK},
                                         CapacityCase{"Exact", sampleSize, SZ_OK},
                                         CapacityCase{"OneShort", sampleSize - 1, SZ_ERROR_OUTPUT_EOF},
                                         CapacityCase{"InsideFirstStep", 1000, SZ_ERROR_OUTPUT_EOF},
                                         CapacityCase{"OneStep", 65536, SZ_ERROR_OUTPUT_EOF},
                                         CapacityCase{"OffStep", 70001, SZ_ERROR_OUTPUT_EOF},
                                         CapacityCase{"Zero", 0, SZ_ERROR_OUTPUT_EOF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeToMemory, DoesNotTouchTheOutputStream)
{
    // The output stream holds no file: any write to it would crash.
    TestBuffer buffer(sampleSize);
    MemoryDestination destination(buffer.bytes.data(), sampleSize);
    DecodeOutcome decoded = DecodeToMemory(EncodedSample(sampleSize));
    EXPECT_EQ(decoded.result, SZ_OK);
    EXPECT_TRUE(buffer.Text(sampleSize) == SampleText(sampleSize));
}

TEST(DecodeToMemory, SecondDecodeStartsAtFirstByteAndLeavesOlderBytesBehindIt)
{
    const size_t shorter = 3000;
    TestBuffer buffer(sampleSize + 100);
    MemoryDestination destination(buffer.bytes.data(), buffer.capacity);
    ASSERT_EQ(DecodeToMemory(EncodedSample(sampleSize)).result, SZ_OK);
    DecodeOutcome second = DecodeToMemory(EncodedSample(shorter));
    EXPECT_EQ(second.result, SZ_OK);
    EXPECT_EQ(second.deliveredSize, shorter);
    const std::string longText = SampleText(sampleSize);
    const std::string shortText = SampleText(shorter);
    EXPECT_TRUE(buffer.Text(shorter) == shortText);
    EXPECT_TRUE(buffer.Text(sampleSize).substr(shorter) == longText.substr(shorter));
    EXPECT_TRUE(buffer.CanaryIntact());
}

// Decoded straight into memory, a damaged stream delivers every byte before
// the damage, also those of the step that met it, and writes nothing behind
// what it reports.
TEST(DecodeToMemory, DamagedStreamDeliversTheIntactTextUpToTheDamage)
{
    const uint8_t fill = 0xee;
    TestBuffer buffer(sampleSize, fill);
    MemoryDestination destination(buffer.bytes.data(), sampleSize);
    DecodeOutcome decoded = DecodeToMemory(DamagedSample());
    const size_t intact = IntactLengthOfDamagedSample();
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
    ASSERT_GE(decoded.deliveredSize, intact);
    ASSERT_LT(decoded.deliveredSize, sampleSize);
    EXPECT_TRUE(buffer.Text(intact) == SampleText(sampleSize).substr(0, intact));
    EXPECT_EQ(std::count(buffer.bytes.begin() + decoded.deliveredSize, buffer.bytes.begin() + sampleSize, fill),
              sampleSize - decoded.deliveredSize)
        << "bytes written behind the reported text";
    EXPECT_TRUE(buffer.CanaryIntact());
}

// A destination that grows as the text comes, as for a container of no
// given size: it is asked for room only up to the capacity, and a refusal
// ends the decode with the bytes placed so far.
struct GrowingBlock {
    std::vector<uint8_t> bytes;
    uint64_t largest;  // refuses to grow past this
    int grows = 0;
};

bool GrowBlock(GrowableMemory& memory, uint64_t needed)
{
    auto& block = *static_cast<GrowingBlock*>(memory.context);
    ++block.grows;
    EXPECT_LE(needed, memory.capacity);
    if (needed > block.largest)
        return false;
    block.bytes.resize(needed);
    memory.bytes = block.bytes.data();
    memory.size = needed;
    return true;
}

DecodeOutcome DecodeIntoGrowingBlock(const std::string& container, GrowingBlock& block, uint64_t capacity)
{
    block.bytes.resize(4096);
    GrowableMemory memory{block.bytes.data(), block.bytes.size(), capacity, GrowBlock, &block};
    FailingInput input;
    ConstructFailingInput(input, container, container.size());
    DecodeOutcome decoded;
    decoded.result = DecodeFileToMemory(input.base, memory, decoded.declaredSize, decoded.deliveredSize);
    return decoded;
}

TEST(DecodeToMemory, GrowingDestinationTakesATextOfNoGivenSize)
{
    const std::string sizeless = WithDeclaredSize(EncodedSample(sampleSize), noSizeGiven);
    struct Row {
        uint64_t largest, capacity;
        SRes result;
        uint64_t delivered;
    } rows[] = {
        {sampleSize * 2, sampleSize * 2, SZ_ERROR_DATA, sampleSize},  // whole text; no end marker follows
        {sampleSize * 2, 100000, SZ_ERROR_OUTPUT_EOF, 100000},  // stops at the capacity
        {150000, sampleSize * 2, SZ_ERROR_MEM, 0},  // refused: the room given is filled
    };
    for (const Row& row : rows) {
        GrowingBlock block{{}, row.largest};
        DecodeOutcome decoded = DecodeIntoGrowingBlock(sizeless, block, row.capacity);
        EXPECT_EQ(decoded.result, row.result) << row.largest << " " << row.capacity;
        EXPECT_GT(block.grows, 1);
        if (row.result == SZ_ERROR_MEM) {
            EXPECT_EQ(decoded.deliveredSize, block.bytes.size());
            EXPECT_LE(decoded.deliveredSize, row.largest);
        } else {
            EXPECT_EQ(decoded.deliveredSize, row.delivered);
        }
        EXPECT_TRUE(std::string(block.bytes.begin(), block.bytes.begin() + decoded.deliveredSize) ==
                    SampleText(sampleSize).substr(0, decoded.deliveredSize));
    }
}

// The decode tells its progress after every step: the bytes it calls
// complete are already those the decode ends with, also in a damaged stream,
// whose last step is done again byte by byte.
struct ProgressRecord : DecodeProgress {
    const uint8_t* text = nullptr;
    std::string seen;  // the bytes called complete, as they were when called so
    int calls = 0;
    static void Advanced(DecodeProgress& progress, uint64_t complete)
    {
        auto& self = static_cast<ProgressRecord&>(progress);
        ++self.calls;
        EXPECT_GT(complete, self.seen.size());
        self.seen.append(reinterpret_cast<const char*>(self.text) + self.seen.size(), complete - self.seen.size());
    }
};

TEST(DecodeToMemory, TellsHowFarTheTextIsCompleteAfterEachStep)
{
    for (const std::string& container : {EncodedSample(sampleSize), DamagedSample()}) {
        TestBuffer buffer(sampleSize);
        ProgressRecord progress;
        progress.advanced = ProgressRecord::Advanced;
        progress.text = buffer.bytes.data();
        GrowableMemory memory{buffer.bytes.data(), sampleSize, sampleSize, nullptr, nullptr, &progress};
        FailingInput input;
        ConstructFailingInput(input, container, container.size());
        DecodeOutcome decoded;
        decoded.result = DecodeFileToMemory(input.base, memory, decoded.declaredSize, decoded.deliveredSize);
        EXPECT_GE(progress.calls, 2);
        EXPECT_EQ(progress.seen.size(), decoded.deliveredSize);
        EXPECT_TRUE(progress.seen == buffer.Text(decoded.deliveredSize));
    }
}

}  // namespace
