/*
 * Runs the LZMA file decoder on whole, cut, damaged and oddly labelled containers, and checks its
 * result code, the size it read from the header, the count it delivered and the bytes themselves.
 * Cases that need only a container go through DecodeToFile, which returns these four as one
 * outcome. Cases with a failing stream build the input and output themselves and call DecodeFile
 * directly. Expected text comes from SampleText, which is the plain side of EncodedSample for the
 * same length. A recurring theme is the 65,536-byte step in which text is delivered, since errors
 * behave differently before, inside and exactly at the end of one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/lzma/CodingHarness.h"
#include "tests/support/PeerPrograms.h"
#include "tests/support/Process.h"

namespace {

// Long enough for three full steps (196,608 bytes) and a shorter fourth one of 3,392 bytes.
constexpr size_t sampleSize = 200000;

// Builds the 13-byte header: one properties byte, then the dictionary size in four bytes and the
// text size in eight, both lowest byte first. The cast to char keeps only the low eight bits of
// each shift, so a dictionary of 1 << 24 becomes 00 00 00 01.
std::string Header(uint8_t properties, uint32_t dictionary, uint64_t size)
{
    std::string header(1, char(properties));
    for (int i = 0; i < 4; ++i)
        header += char(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        header += char(size >> (8 * i));
    return header;
}

// Containers that end before the coder is set up: nothing is decoded and the
// declared size keeps its value.
struct EarlyEndCase {
    const char* name;
    std::string container;
    SRes result;
};

// GoogleTest finds this overload by argument type, so it must stay in the namespace of the struct.
// Without it a failing case would be printed as raw object bytes.
void PrintTo(const EarlyEndCase& row, std::ostream* out)
{
    *out << row.name;
}

class DecodeEarlyEnd : public testing::TestWithParam<EarlyEndCase> {};

TEST_P(DecodeEarlyEnd, DeliversNothingAndLeavesDeclaredSize)
{
    const EarlyEndCase& row = GetParam();
    DecodeOutcome decoded = DecodeToFile(row.container);
    EXPECT_EQ(decoded.result, row.result);
    EXPECT_EQ(decoded.declaredSize, untouchedSize);
    EXPECT_EQ(decoded.deliveredSize, 0u);
    EXPECT_EQ(decoded.output, "");
}

// Twelve bytes is one short of a full header. The properties byte holds (pb * 5 + lp) * 9 + lc, so
// the largest valid value is (4 * 5 + 4) * 9 + 8 = 224, or 0xe0, and 0xe1 is the first one
// refused. The last case has bytes after the header, so its refusal cannot come from missing data.
INSTANTIATE_TEST_SUITE_P(
    Containers, DecodeEarlyEnd,
    testing::Values(EarlyEndCase{"EmptyFile", "", SZ_ERROR_INPUT_EOF},
                    EarlyEndCase{"OneByte", "\x5d", SZ_ERROR_INPUT_EOF},
                    EarlyEndCase{"TwelveBytes", Header(0x5d, 1 << 24, 0).substr(0, 12), SZ_ERROR_INPUT_EOF},
                    EarlyEndCase{"PropertiesE1", Header(0xe1, 1 << 24, 0), SZ_ERROR_UNSUPPORTED},
                    EarlyEndCase{"PropertiesFF", Header(0xff, 1 << 24, 10) + "xxxxxxxx", SZ_ERROR_UNSUPPORTED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFile, ReadErrorInsideHeaderEndsWithReadErrorAndLeavesDeclaredSize)
{
    // A folder opens for reading but every read of it fails.
    TempDir folder;
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    ASSERT_EQ(OpenInputFile(input, folder.path().c_str()), 0);
    // Both start with the same marker, which tells the two rules apart: delivered must be set to 0
    // even on this early error, while declared must not be written at all.
    uint64_t declared = untouchedSize, delivered = untouchedSize;
    EXPECT_EQ(DecodeFile(output, input, declared, delivered), SZ_ERROR_READ);
    EXPECT_EQ(declared, untouchedSize);
    EXPECT_EQ(delivered, 0u);
    CloseFile(input);
}

TEST(DecodeFile, ShortHeapEndsWithMemoryErrorAndLeavesDeclaredSize)
{
    // A limit of 0 refuses the first allocation. A limit of 1 MiB lets small tables through but
    // not the 16 MiB dictionary named in the header. The header declares size 0, so memory must be
    // obtained even when there is no text to decode.
    for (size_t largestBlock : {size_t(0), size_t(1) << 20}) {  // tables, then dictionary
        ShortHeap heap(largestBlock);
        DecodeOutcome decoded = DecodeToFile(Header(0x5d, 1 << 24, 0), heap.allocator());
        EXPECT_EQ(decoded.result, SZ_ERROR_MEM) << "largest block " << largestBlock;
        EXPECT_EQ(decoded.declaredSize, untouchedSize);
    }
}

// Containers with a header and no coded data at all.
struct HeaderOnlyCase {
    const char* name;
    std::string container;
    SRes result;
    // Here the coder does get set up, so the header's size is reported even when decoding then
    // fails.
    uint64_t declaredSize;
};

void PrintTo(const HeaderOnlyCase& row, std::ostream* out)
{
    *out << row.name;
}

class DecodeHeaderOnly : public testing::TestWithParam<HeaderOnlyCase> {};

TEST_P(DecodeHeaderOnly, DeliversNothing)
{
    const HeaderOnlyCase& row = GetParam();
    DecodeOutcome decoded = DecodeToFile(row.container);
    EXPECT_EQ(decoded.result, row.result);
    EXPECT_EQ(decoded.declaredSize, row.declaredSize);
    EXPECT_EQ(decoded.deliveredSize, 0u);
    EXPECT_EQ(decoded.output, "");
}

// A declared size of zero is complete without any coded bytes. With 100 declared, or with no size
// given, the decoder still needs data, and its absence is a data error rather than the
// end-of-input error of a short header.
INSTANTIATE_TEST_SUITE_P(
    Containers, DecodeHeaderOnly,
    testing::Values(HeaderOnlyCase{"SizeZero", Header(0x5d, 1 << 24, 0), SZ_OK, 0},
                    // lc 8, lp 4, pb 4: the largest properties accepted, with a large table.
                    HeaderOnlyCase{"PropertiesE0", Header(0xe0, 1 << 24, 0), SZ_OK, 0},
                    HeaderOnlyCase{"DictionaryZero", Header(0x5d, 0, 0), SZ_OK, 0},
                    HeaderOnlyCase{"SizeGivenNoData", Header(0x5d, 1 << 24, 100), SZ_ERROR_DATA, 100},
                    HeaderOnlyCase{"NoSizeNoData", Header(0x5d, 1 << 24, noSizeGiven), SZ_ERROR_DATA, noSizeGiven}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFile, DictionaryFieldZeroDecodesAShortStream)
{
    // Raised to 4096 bytes, enough for a stream shorter than that.
    std::string container = EncodedSample(3000);
    // Bytes 1 to 4 are the dictionary field; the properties byte before it and the size after it
    // stay as encoded.
    for (int i = 1; i <= 4; ++i)
        container[i] = 0;
    DecodeOutcome decoded = DecodeToFile(container);
    EXPECT_EQ(decoded.result, SZ_OK);
    EXPECT_TRUE(decoded.output == SampleText(3000));
}

TEST(DecodeFile, TrailingBytesAfterStreamOfKnownSizeAreIgnored)
{
    DecodeOutcome decoded = DecodeToFile(EncodedSample(sampleSize) + std::string(70000, '\x37'));
    EXPECT_EQ(decoded.result, SZ_OK);
    EXPECT_EQ(decoded.declaredSize, sampleSize);
    EXPECT_EQ(decoded.deliveredSize, sampleSize);
    EXPECT_TRUE(decoded.output == SampleText(sampleSize));
}

// Cut coded data: result 1 after every byte the coder can decode from what
// is there has been delivered.
TEST(DecodeFile, CutStreamGivesDataErrorAfterDeliveringEveryDecodableByte)
{
    const std::string container = EncodedSample(sampleSize).substr(0, 13 + 30000);
    // Decoding the same cut container in one call gives the expected count without relying on the
    // stepping under test.
    ReferenceDecode reference = DecodeWithCoderInOneShot(container, sampleSize);
    ASSERT_GT(reference.output.size(), 65536u) << "the cut must lie after the first step";
    ASSERT_LT(reference.output.size(), sampleSize);
    // The reference is checked against the sample first, so a later match with it also means the
    // text is right.
    ASSERT_TRUE(reference.output == SampleText(sampleSize).substr(0, reference.output.size()));

    DecodeOutcome decoded = DecodeToFile(container);
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
    EXPECT_EQ(decoded.declaredSize, sampleSize);
    EXPECT_EQ(decoded.deliveredSize, reference.output.size());
    EXPECT_TRUE(decoded.output == reference.output) << "not every decodable byte was delivered";
}

// Damaged coded data: result 1, with every step before the failing one
// delivered and the text intact up to the damage.
TEST(DecodeFile, DamagedStreamGivesDataErrorAfterDeliveringTheIntactText)
{
    DecodeOutcome decoded = DecodeToFile(DamagedSample());
    const size_t intact = IntactLengthOfDamagedSample();
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
    EXPECT_EQ(decoded.declaredSize, sampleSize);
    EXPECT_EQ(decoded.deliveredSize, decoded.output.size());
    // Rounds down to whole steps: an intact length of 100,000 would require at least 65,536
    // delivered bytes.
    EXPECT_GE(decoded.output.size(), intact / 65536 * 65536);
    // The output may stop before the damage, when the failing step is dropped, or run past it,
    // when damaged data still decodes to wrong bytes. Only the part that is both intact and
    // delivered can be compared.
    const size_t compared = std::min(intact, decoded.output.size());
    EXPECT_TRUE(decoded.output.substr(0, compared) == SampleText(sampleSize).substr(0, compared));
}

TEST(DecodeFile, ReadErrorWhileDecodingDeliversWhatWasDecoded)
{
    const std::string& container = EncodedSample(sampleSize);
    FailingInput input;
    // The 13 header bytes and 20,000 coded bytes can be read before the input fails, so the error
    // falls in the coded data.
    ConstructFailingInput(input, container, 13 + 20000);
    TempDir folder;
    OutputFileStream output;
    ConstructOutputFileStream(output);
    ASSERT_EQ(OpenOutputFile(output, (folder / "plain").c_str()), 0);
    uint64_t declared = untouchedSize, delivered = untouchedSize;
    EXPECT_EQ(DecodeFile(output, input.base, declared, delivered), SZ_ERROR_READ);
    // Closing comes before reading the file back, so that bytes still held by the stream are
    // counted.
    CloseFile(output);
    EXPECT_EQ(declared, sampleSize);
    const std::string written = ReadFileBytes(folder / "plain");
    // The exact count is not fixed here; it must only agree with the file, be more than zero and
    // cover a correct beginning of the text.
    EXPECT_EQ(delivered, written.size());
    EXPECT_GT(written.size(), 0u);
    EXPECT_TRUE(written == SampleText(sampleSize).substr(0, written.size()));
}

// Streams around the 65,536-byte step: below it every step must end the
// stream exactly; at exactly one step the call ends without an end check.
struct StepBoundaryCase {
    const char* name;
    size_t length;  // bytes encoded
    uint64_t declared;  // size field written into the header
    SRes result;
    size_t delivered;
};

void PrintTo(const StepBoundaryCase& row, std::ostream* out)
{
    *out << row.name;
}

class DecodeStepBoundary : public testing::TestWithParam<StepBoundaryCase> {};

TEST_P(DecodeStepBoundary, DeliversTheDeclaredCount)
{
    const StepBoundaryCase& row = GetParam();
    // The header's size is overwritten after encoding, so it can disagree with what the coded data
    // holds.
    DecodeOutcome decoded = DecodeToFile(WithDeclaredSize(EncodedSample(row.length), row.declared));
    EXPECT_EQ(decoded.result, row.result);
    EXPECT_EQ(decoded.declaredSize, row.declared);
    EXPECT_EQ(decoded.deliveredSize, row.delivered);
    EXPECT_TRUE(decoded.output == SampleText(row.length).substr(0, row.delivered));
}

// With 65,537 bytes encoded, declaring 65,536 fills one whole step and succeeds, although a byte
// remains. Declaring 65,535 makes a shorter step that must end the stream, so it fails after
// delivering all 65,535. Declaring 65,537 for 65,536 encoded bytes fails in the second step, which
// finds no byte to deliver.
INSTANTIATE_TEST_SUITE_P(Sizes, DecodeStepBoundary,
                         testing::Values(StepBoundaryCase{"Exact65535", 65535, 65535, SZ_OK, 65535},
                                         StepBoundaryCase{"Exact65536", 65536, 65536, SZ_OK, 65536},
                                         StepBoundaryCase{"Exact65537", 65537, 65537, SZ_OK, 65537},
                                         StepBoundaryCase{"Declared65536OfLonger", 65537, 65536, SZ_OK, 65536},
                                         StepBoundaryCase{"Declared65535OfLonger", 65537, 65535, SZ_ERROR_DATA, 65535},
                                         StepBoundaryCase{"Declared65537OfShorter", 65536, 65537, SZ_ERROR_DATA,
                                                          65536}),
                         [](const auto& info) { return std::string(info.param.name); });

// Containers without a size: the stream must end with the end marker.
TEST(DecodeFile, NoSizeWithEndMarkerSucceedsEvenWithBytesAfterIt)
{
    REQUIRE_XZ(xz);
    const std::string plain = SampleText(sampleSize, 7);
    ProcessResult made = RunProcess(xz, {"--format=lzma", "-5", "-c"}, plain);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // The size field starts at offset 5, after the properties byte and the dictionary; eight 0xff
    // bytes mean that no size is given.
    ASSERT_EQ(made.out.substr(5, 8), std::string(8, '\xff')) << "xz wrote a size";
    for (const std::string& after : {std::string(), std::string("trailing junk\n"), std::string(100000, '\0')}) {
        DecodeOutcome decoded = DecodeToFile(made.out + after);
        EXPECT_EQ(decoded.result, SZ_OK) << after.size() << " bytes after the marker";
        EXPECT_EQ(decoded.declaredSize, noSizeGiven);
        EXPECT_EQ(decoded.deliveredSize, plain.size());
        EXPECT_TRUE(decoded.output == plain);
    }
}

TEST(DecodeFile, NoSizeWithoutEndMarkerGivesDataErrorAfterDeliveringAll)
{
    // A stream encoded with a known size carries no end marker. Replacing that size removes the
    // only sign of where the text ends, so all of it arrives and the result is still an error.
    DecodeOutcome decoded = DecodeToFile(WithDeclaredSize(EncodedSample(sampleSize), noSizeGiven));
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
    EXPECT_EQ(decoded.declaredSize, noSizeGiven);
    EXPECT_EQ(decoded.deliveredSize, sampleSize);
    EXPECT_TRUE(decoded.output == SampleText(sampleSize));
}

TEST(DecodeFile, FullMediumGivesWriteError)
{
    TempDir folder;
    WriteFileBytes(folder / "coded", EncodedSample(sampleSize));
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    ASSERT_EQ(OpenInputFile(input, (folder / "coded").c_str()), 0);
    // On Linux this device opens normally and fails each write for lack of space, so the error
    // comes from writing and not from opening.
    ASSERT_EQ(OpenOutputFile(output, "/dev/full"), 0);
    uint64_t declared = untouchedSize, delivered = untouchedSize;
    EXPECT_EQ(DecodeFile(output, input, declared, delivered), SZ_ERROR_WRITE);
    // The header is read before any text is written, so its size is known despite the write error.
    EXPECT_EQ(declared, sampleSize);
    EXPECT_EQ(delivered, 0u);
    CloseFile(output);
    CloseFile(input);
}

TEST(DecodeFile, ShortWriteMidStreamGivesWriteError)
{
    FailingInput input;
    // The largest size_t lies beyond any container, so this input never fails and the error can
    // only come from the output.
    ConstructFailingInput(input, EncodedSample(sampleSize), size_t(-1));
    LimitedOutput output;
    // The limit falls inside the second step, 34,464 bytes after the first. The expected count of
    // 100,000 shows that the part of a write that was taken is counted, not just whole steps.
    ConstructLimitedOutput(output, 100000);
    uint64_t declared = untouchedSize, delivered = untouchedSize;
    EXPECT_EQ(DecodeFile(output.base, input.base, declared, delivered), SZ_ERROR_WRITE);
    EXPECT_EQ(declared, sampleSize);
    EXPECT_EQ(delivered, 100000u);
    EXPECT_TRUE(output.taken == SampleText(sampleSize).substr(0, 100000));
}

}  // namespace
