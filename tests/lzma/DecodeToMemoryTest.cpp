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

void PrintTo(const CapacityCase& row, std::ostream* out) { *out << row.name; }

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

INSTANTIATE_TEST_SUITE_P(
    Capacities, DecodeIntoCapacity,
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

TEST(DecodeToMemory, DamagedStreamDeliversTheIntactTextWithinCapacity)
{
    TestBuffer buffer(sampleSize);
    MemoryDestination destination(buffer.bytes.data(), sampleSize);
    DecodeOutcome decoded = DecodeToMemory(DamagedSample());
    const size_t intact = IntactLengthOfDamagedSample();
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
    EXPECT_GE(decoded.deliveredSize, intact / 65536 * 65536);
    const size_t compared = std::min<size_t>(intact, decoded.deliveredSize);
    EXPECT_TRUE(buffer.Text(compared) == SampleText(sampleSize).substr(0, compared));
    EXPECT_TRUE(buffer.CanaryIntact());
}

}  // namespace
