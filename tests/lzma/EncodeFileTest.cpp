#include <gtest/gtest.h>

#include "tests/lzma/CodingHarness.h"
#include "tests/support/Process.h"

namespace {

std::string HeaderFor(uint64_t length)
{
    std::string header("\x5d\x00\x00\x00\x01", 5);
    for (int i = 0; i < 8; ++i)
        header += char(length >> (8 * i));
    return header;
}

// Every container starts with lc 3 / lp 0 / pb 2, a 16 MiB dictionary and the
// input length, and decodes back to the input.
class EncodedContainer : public testing::TestWithParam<size_t> {};

TEST_P(EncodedContainer, StartsWithFixedPropertiesAndLengthAndDecodesBack)
{
    const size_t length = GetParam();
    const std::string& container = EncodedSample(length);
    ASSERT_GE(container.size(), 13u);
    EXPECT_EQ(container.substr(0, 13), HeaderFor(length));
    DecodeOutcome decoded = DecodeToFile(container);
    EXPECT_EQ(decoded.result, SZ_OK);
    EXPECT_EQ(decoded.declaredSize, length);
    EXPECT_EQ(decoded.deliveredSize, length);
    EXPECT_TRUE(decoded.output == SampleText(length)) << "decoded bytes differ from the input";
}

INSTANTIATE_TEST_SUITE_P(Lengths, EncodedContainer, testing::Values(0, 1, 70000));

TEST(EncodeFile, EmptyInputGivesHeaderOfSizeZeroAndOnlyTheClosingBytes)
{
    const std::string& container = EncodedSample(0);
    EXPECT_EQ(container.substr(0, 13), HeaderFor(0));
    // The range coder's flush: five bytes, nothing for data.
    EXPECT_EQ(container.size(), 13u + 5u);
}

// The header carries the length the caller measured, and exactly that many
// bytes are encoded, also when the file has changed since: a file that grew
// gives a container of its measured beginning, one that shrank a read error.
TEST(EncodeFile, EncodesExactlyTheMeasuredLength)
{
    const std::string plain = SampleText(100000, 4);
    const struct {
        const char* name;
        uint64_t measured;
        SRes result;
    } cases[] = {
        {"as measured", plain.size(), SZ_OK},
        {"grown since", 70000, SZ_OK},
        {"grown from nothing", 0, SZ_OK},
        {"shrunk since", plain.size() + 1, SZ_ERROR_READ},
        {"far shorter", 0x0102030405060708ull, SZ_ERROR_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeOutcome encoded = EncodeBytes(plain, c.measured);
        EXPECT_EQ(encoded.result, c.result);
        const std::string& container = encoded.container;
        EXPECT_EQ(container.substr(0, 13), HeaderFor(c.measured));
        if (c.result != SZ_OK)
            continue;
        DecodeOutcome decoded = DecodeToFile(container);
        EXPECT_EQ(decoded.result, SZ_OK);
        EXPECT_TRUE(decoded.output == plain.substr(0, size_t(c.measured)));
    }
}

TEST(EncodeFile, UnknownLengthWritesNoSizeAndEndsWithTheMarker)
{
    // An input without a measurable length (a pipe) is encoded with all size
    // bits set; the stream must then carry the end marker to be decodable.
    const std::string plain = SampleText(20000, 5);
    FailingInput input;
    ConstructFailingInput(input, plain, plain.size());
    LimitedOutput output;
    ConstructLimitedOutput(output, size_t(-1));
    ASSERT_EQ(EncodeFile(output.base, input.base, noSizeGiven), SZ_OK);
    EXPECT_EQ(output.taken.substr(0, 13), HeaderFor(noSizeGiven));
    DecodeOutcome decoded = DecodeToFile(output.taken + "bytes after the marker");
    EXPECT_EQ(decoded.result, SZ_OK);
    EXPECT_EQ(decoded.declaredSize, noSizeGiven);
    EXPECT_TRUE(decoded.output == plain);
}

TEST(EncodeFile, FullMediumGivesWriteError)
{
    TempDir folder;
    WriteFileBytes(folder / "plain", SampleText(5000));
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    ASSERT_EQ(OpenInputFile(input, (folder / "plain").c_str()), 0);
    ASSERT_EQ(OpenOutputFile(output, "/dev/full"), 0);
    EXPECT_EQ(EncodeFile(output, input, 5000), SZ_ERROR_WRITE);
    CloseFile(output);
    CloseFile(input);
}

// A medium that takes part of the header, or the header and part of the body.
struct ShortWriteCase {
    const char* name;
    size_t capacity;
    int writeCallsAtMost;  // the body is not encoded after a short header
};

void PrintTo(const ShortWriteCase& row, std::ostream* out)
{
    *out << row.name;
}

class EncodeShortWrite : public testing::TestWithParam<ShortWriteCase> {};

TEST_P(EncodeShortWrite, GivesWriteErrorAndKeepsWhatWasWritten)
{
    const ShortWriteCase& row = GetParam();
    const std::string plain = SampleText(150000);
    FailingInput input;
    ConstructFailingInput(input, plain, plain.size());
    LimitedOutput output;
    ConstructLimitedOutput(output, row.capacity);
    EXPECT_EQ(EncodeFile(output.base, input.base, plain.size()), SZ_ERROR_WRITE);
    EXPECT_EQ(output.taken, EncodedSample(150000).substr(0, row.capacity));
    EXPECT_LE(output.writeCalls, row.writeCallsAtMost);
}

INSTANTIATE_TEST_SUITE_P(Media, EncodeShortWrite,
                         testing::Values(ShortWriteCase{"HeaderCut", 7, 1}, ShortWriteCase{"BodyCut", 13 + 1000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeFile, ReadErrorGivesReadErrorAfterTheHeader)
{
    const std::string plain = SampleText(150000);
    FailingInput input;
    ConstructFailingInput(input, plain, 70000);
    LimitedOutput output;
    ConstructLimitedOutput(output, size_t(-1));
    EXPECT_EQ(EncodeFile(output.base, input.base, plain.size()), SZ_ERROR_READ);
    EXPECT_EQ(output.taken.substr(0, 13), HeaderFor(plain.size()));
}

// Memory refused for the encoder object, or only for its working memory.
struct ShortHeapCase {
    const char* name;
    size_t largestBlock;
    size_t bytesWritten;
};

void PrintTo(const ShortHeapCase& row, std::ostream* out)
{
    *out << row.name;
}

class EncodeShortHeap : public testing::TestWithParam<ShortHeapCase> {};

TEST_P(EncodeShortHeap, GivesMemoryError)
{
    const ShortHeapCase& row = GetParam();
    FailingInput input;
    ConstructFailingInput(input, "some text", 9);
    LimitedOutput output;
    ConstructLimitedOutput(output, size_t(-1));
    {
        ShortHeap heap(row.largestBlock);
        EXPECT_EQ(EncodeFile(output.base, input.base, 9, heap.allocator()), SZ_ERROR_MEM);
    }
    EXPECT_EQ(output.taken.size(), row.bytesWritten);
}

INSTANTIATE_TEST_SUITE_P(Heaps, EncodeShortHeap,
                         testing::Values(ShortHeapCase{"NoEncoderObject", 0, 0},
                                         ShortHeapCase{"NoWorkingMemory", 4 << 20, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
