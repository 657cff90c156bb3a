/*
 * Runs the e and d commands in temporary folders and checks exit status, standard output and the
 * files left behind. The failure table pairs an input maker with an output path and the exact
 * message expected. The tests after it cover outputs that must stay untouched, inputs whose length
 * is wrong or unknown, and full round trips. Cases that need a valid container share the one
 * SmallContainer makes, so they must copy it before changing it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;

// A valid container made once per test program, for the cases that need one.
const std::string& SmallContainer()
{
    // The static is initialised on the first call only, so the encoder runs once however many
    // cases ask. EXPECT is used because a gtest ASSERT returns void and would not compile in a
    // lambda that returns a string; after a failed encode the later cases still get whatever was
    // read.
    static const std::string container = [] {
        TempDir folder;
        WriteFileBytes(folder / "plain", SampleText(20000, 3));
        ProcessResult run = RunBrindlemox({"e", "plain", "coded"}, "", folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        return ReadFileBytes(folder / "coded");
    }();
    return container;
}

std::string EmptyFile()
{
    return "";
}
std::string SomeText()
{
    return SampleText(5000);
}
std::string Container()
{
    return SmallContainer();
}
// Twelve bytes are one short of the 13-byte header (5 property bytes and 8 length bytes), so
// decoding has to fail before any data is reached.
std::string ShortHeader()
{
    return SmallContainer().substr(0, 12);
}
// The header still declares 20000 bytes while half of the container is gone, so the fault shows up
// as a data error and not as a bad header.
std::string CutContainer()
{
    return SmallContainer().substr(0, SmallContainer().size() / 2);
}
std::string DamagedContainer()
{
    // A copy, because SmallContainer returns the string that the other cases share.
    std::string container = SmallContainer();
    // Overwrites bytes 100 to 115, well past the 13-byte header, so that the header is still
    // accepted and only the coded data is wrong.
    for (size_t i = 0; i < 16; ++i)
        container[100 + i] = char(0xff);
    return container;
}
std::string UnsupportedProperties()
{
    // The explicit count keeps the zero bytes: built from the bare literal, the string would end
    // after its first byte and be a short header, which gives code 6 and not 4.
    return std::string("\xe1\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 13);
}

// Failures of e and d, each shown through the message text with status 1.
struct FailureCase {
    const char* name;
    const char* command;
    const char* input;  // name in the test folder; "DIR" reads the folder itself
    // A function and not a string, because the table is built before main runs; the container is
    // then made only when a row's test asks for it.
    std::string (*inputBytes)();  // none: the input is not created
    const char* output;  // name in the test folder, or an absolute path
    const char* message;
    rlim_t fileSizeLimit = 0;  // 0: none
};

// gtest finds this by argument-dependent lookup; without it a failing row would be printed as raw
// bytes of the struct.
void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class CodingFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CodingFailure, ReportsTheMessageWithStatusOne)
{
    const FailureCase& row = GetParam();
    TempDir folder;
    std::string input = row.input;
    if (input == "DIR")
        input = folder.path().string();
    else if (row.inputBytes)
        WriteFileBytes(folder / input, row.inputBytes());
    // A limit is passed only for rows that set one. Exceeding RLIMIT_FSIZE raises SIGXFSZ, which
    // by default kills the process, so status 1 with a message also requires that the signal does
    // not end the program.
    std::vector<ResourceLimit> limits;
    if (row.fileSizeLimit)
        limits.push_back({RLIMIT_FSIZE, row.fileSizeLimit});
    ProcessResult run = RunBrindlemox({row.command, input, row.output}, "", folder.path(), 0, limits);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, row.message);
}

// Limits must lie below what the command writes: decoding Container gives 20000 bytes, which
// passes 4096, and 5000 bytes of text must encode to more than 200. A folder can be opened for
// reading but not read, hence the read message for DIR. Writes to /dev/full fail with no space
// left.
const FailureCase failureCases[] = {
    {"EncodeMissingInput", "e", "missing", nullptr, "out", "\nError: Can not open input file\n"},
    {"DecodeMissingInput", "d", "missing", nullptr, "out", "\nError: Can not open input file\n"},
    {"EncodeOutputInMissingFolder", "e", "in", SomeText, "no-folder/out", "\nError: Can not open output file\n"},
    {"DecodeOutputInMissingFolder", "d", "in", Container, "no-folder/out", "\nError: Can not open output file\n"},
    {"EncodeToFullMedium", "e", "in", SomeText, "/dev/full", "\nError: Can not write output file\n"},
    {"DecodeToFullMedium", "d", "in", Container, "/dev/full", "\nError: Can not write output file\n"},
    {"EncodeUnreadableInput", "e", "DIR", nullptr, "out", "\nError: Can not read input file\n"},
    {"DecodeUnreadableInput", "d", "DIR", nullptr, "out", "\nError: Can not read input file\n"},
    {"DecodeEmptyInput", "d", "in", EmptyFile, "out", "\nError code: 6\n"},
    {"DecodeShortHeader", "d", "in", ShortHeader, "out", "\nError code: 6\n"},
    {"DecodeUnsupportedProperties", "d", "in", UnsupportedProperties, "out", "\nError code: 4\n"},
    {"DecodeDamagedData", "d", "in", DamagedContainer, "out", "\nError: Data error\n"},
    {"DecodeCutData", "d", "in", CutContainer, "out", "\nError: Data error\n"},
    // Over the file-size limit a write fails as on a full disk.
    {"EncodeOverFileSizeLimit", "e", "in", SomeText, "out", "\nError: Can not write output file\n", 200},
    {"DecodeOverFileSizeLimit", "d", "in", Container, "out", "\nError: Can not write output file\n", 4096},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Failures, CodingFailure, testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening the output for writing would empty it, so the old contents survive only if the input is
// opened first. Both commands run against the same file.
TEST(CodingCommand, MissingInputLeavesAnExistingOutputFileUntouched)
{
    TempDir folder;
    WriteFileBytes(folder / "out", "precious");
    for (const char* command : {"e", "d"}) {
        ProcessResult run = RunBrindlemox({command, "missing", "out"}, "", folder.path());
        EXPECT_EQ(run.out, "\nError: Can not open input file\n");
        EXPECT_EQ(ReadFileBytes(folder / "out"), "precious") << command;
    }
}

// Each alias leads to the same file as the input, so a comparison of path strings would miss all
// but the first row.
TEST(CodingCommand, OutputThatIsTheInputIsRefusedAndNothingIsTouched)
{
    const struct {
        const char* name;
        const char* output;
        void (*make)(const fs::path& input, const fs::path& output);  // none: the name itself
    } outputs[] = {
        {"same name", "in", nullptr},
        {"same file by another path", "./sub/../in", nullptr},
        {"hard link", "hard", [](const fs::path& in, const fs::path& out) { fs::create_hard_link(in, out); }},
        {"symbolic link", "soft", [](const fs::path& in, const fs::path& out) { fs::create_symlink(in, out); }},
    };
    for (const char* command : {"e", "d"}) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(std::string(command) + ", " + output.name);
            // A new folder for each pass, since creating a link fails when its name already
            // exists.
            TempDir folder;
            // The path ./sub/../in resolves only if sub exists.
            fs::create_directory(folder / "sub");
            // d gets a valid container, so that a refusal cannot be mistaken for a decoding error.
            const std::string input = *command == 'e' ? SomeText() : SmallContainer();
            WriteFileBytes(folder / "in", input);
            if (output.make)
                output.make(folder / "in", folder / output.output);
            ProcessResult run = RunBrindlemox({command, "in", output.output}, "", folder.path());
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.out, "\nError: Input and output are the same file\n");
            EXPECT_TRUE(ReadFileBytes(folder / "in") == input) << "the input was changed";
        }
    }
}

TEST(CodingCommand, InputShorterThanItsMeasuredLengthIsAReadError)
{
    // A sysfs file measures a page and holds a line: encoding its measured
    // length would write a container that does not decode.
    const char* shrunk = "/sys/kernel/mm/transparent_hugepage/enabled";
    // The existence test must come first, because file_size throws for a missing file.
    if (!fs::exists(shrunk) || fs::file_size(shrunk) <= ReadFileBytes(shrunk).size())
        GTEST_SKIP() << "no file here reads shorter than it measures";
    TempDir folder;
    ProcessResult run = RunBrindlemox({"e", shrunk, "coded"}, "", folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "\nError: Can not read input file\n");
}

TEST(CodingCommand, InputFromAPipeRoundTrips)
{
    // A pipe has no length to put in the header; the container says so and
    // ends with the end marker, and decodes back to every byte.
    TempDir folder;
    const std::string plain = SampleText(50000, 9);
    ProcessResult encoded = RunBrindlemox({"e", "/dev/stdin", "coded"}, plain, folder.path());
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.out;
    // Bytes 5 to 12 are the length field, after the 5 property bytes.
    EXPECT_EQ(ReadFileBytes(folder / "coded").substr(5, 8), std::string(8, '\xff'));
    ProcessResult decoded = RunBrindlemox({"d", "coded", "back"}, "", folder.path());
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.out;
    EXPECT_TRUE(ReadFileBytes(folder / "back") == plain);
}

// Encoding then decoding gives the input back, with either letter case.
struct RoundTripCase {
    const char* name;
    const char* encode;
    const char* decode;
    size_t length;
};

void PrintTo(const RoundTripCase& row, std::ostream* out)
{
    *out << row.name;
}

class CodingRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CodingRoundTrip, GivesTheInputBack)
{
    const RoundTripCase& row = GetParam();
    TempDir folder;
    const std::string plain = SampleText(row.length, 11);
    WriteFileBytes(folder / "plain", plain);
    // The output already exists, so encoding has to write over it from the first byte; the header
    // check below would meet this text otherwise.
    WriteFileBytes(folder / "coded", "older and longer contents than the container");

    ProcessResult encoded = RunBrindlemox({row.encode, "plain", "coded"}, "", folder.path());
    EXPECT_EQ(encoded.exitStatus, 0);
    EXPECT_EQ(encoded.out, "");
    const std::string container = ReadFileBytes(folder / "coded");
    ASSERT_GE(container.size(), 13u);
    std::string header("\x5d\x00\x00\x00\x01", 5);
    // Appends the length lowest byte first: 300000 is 0x493e0, giving e0 93 04 and five zero
    // bytes. The cast to 64 bits keeps the shift by 56 defined where size_t is narrower.
    for (int i = 0; i < 8; ++i)
        header += char(uint64_t(row.length) >> (8 * i));
    EXPECT_EQ(container.substr(0, 13), header);

    ProcessResult decoded = RunBrindlemox({row.decode, "coded", "back"}, "", folder.path());
    EXPECT_EQ(decoded.exitStatus, 0);
    EXPECT_EQ(decoded.out, "");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, up to 300000 bytes
    // each.
    EXPECT_TRUE(ReadFileBytes(folder / "back") == plain) << "decoded file differs from the input";
}

INSTANTIATE_TEST_SUITE_P(Files, CodingRoundTrip,
                         testing::Values(RoundTripCase{"Text", "e", "d", 300000},
                                         RoundTripCase{"UpperCaseLetters", "E", "D", 2000},
                                         RoundTripCase{"EmptyFile", "e", "d", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
