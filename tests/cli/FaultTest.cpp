// Damaged, cut and boastful containers, with the real binary: `d` and the
// search run give the documented message and status, keep every byte that was
// decoded before the fault, and leave nothing on standard error (where a
// sanitizer would report).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Container.h"
#include "tests/support/PeerPrograms.h"

namespace {

const size_t plainSize = 300000;
const size_t decodeStep = 65536;  // the decoder's output step
const size_t longestMatch = 273;  // the most bytes one coded symbol can give

struct Sample {
    std::string plain;
    std::string container;
};

// A text and its container made by the binary, once per test program.
const Sample& Original()
{
    static const Sample sample = [] {
        TempDir folder;
        Sample made{SampleText(plainSize, 21), {}};
        WriteFileBytes(folder / "plain", made.plain);
        ProcessResult run = RunBrindlemox({"e", "plain", "coded"}, "", folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        made.container = ReadFileBytes(folder / "coded");
        return made;
    }();
    return sample;
}

std::string Flipped(size_t at, uint8_t bits)
{
    std::string bytes = Original().container;
    bytes[at] = char(uint8_t(bytes[at]) ^ bits);
    return bytes;
}

std::string Declaring(uint64_t size)
{
    return WithDeclaredSize(Original().container, size);
}

std::string CutAfterHeader()
{
    return Original().container.substr(0, 13);
}
std::string CutInTheMiddle()
{
    return Original().container.substr(0, Original().container.size() * 2 / 3);
}
std::string FlippedInTheMiddle()
{
    return Flipped(Original().container.size() * 3 / 4, 0x10);
}
// Lowest bit of the dictionary size: 16 MiB becomes 0, read as 4 KiB, too
// small for the text's distant matches.
std::string DictionaryFlippedToNothing()
{
    return Flipped(4, 0x01);
}
// The size field's top bit: the header claims about 2^63 bytes.
std::string SizeFlippedToHuge()
{
    return Flipped(12, 0x80);
}
// lc, lp and pb other than the coder used (0x5D becomes 0xDD, 0x5C).
std::string PropertiesHighBitFlipped()
{
    return Flipped(0, 0x80);
}
std::string PropertiesLowBitFlipped()
{
    return Flipped(0, 0x01);
}
std::string DeclaringTenTimesMore()
{
    return Declaring(10 * plainSize);
}
// More than a DecodeBuffer holds (0x10000001 bytes), though the stream holds
// only the sample.
std::string DeclaringMoreThanTheDecodeBuffer()
{
    return Declaring(0x10000001ull + 1000);
}

size_t CommonPrefix(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

struct DamageCase {
    const char* name;
    std::string (*container)();
    const char* message;
    // How many leading bytes of the text must come out: atLeast, or as many
    // as xz gets right from the same bytes when askXz, less `slack`.
    size_t atLeast;
    bool askXz;
    size_t slack;
    // What standard error says of the input after "brindlemox: in.lzma: ";
    // a number of N is the bytes read, or those of text before the damage.
    std::string (*reason)();
};

std::string CutShort(size_t bytes)
{
    return "cut short after " + std::to_string(bytes) + " bytes";
}
std::string NotAContainer()
{
    return "not an .lzma container";
}

void PrintTo(const DamageCase& row, std::ostream* out)
{
    *out << row.name;
}

const DamageCase damageCases[] = {
    {"CutAfterHeader", CutAfterHeader, "\nError: Data error\n", 0, false, 0, [] { return CutShort(13); }},
    // Running out of input can cost at most the one symbol it cut.
    {"CutInTheMiddle", CutInTheMiddle, "\nError: Data error\n", 0, true, longestMatch,
     [] { return CutShort(CutInTheMiddle().size()); }},
    // The coder drops the progress of the step in which it finds the damage.
    {"FlippedInTheMiddle", FlippedInTheMiddle, "\nError: Data error\n", 0, true, decodeStep, nullptr},
    {"DictionaryFlippedToNothing", DictionaryFlippedToNothing, "\nError: Data error\n", 4096, false, 0, nullptr},
    // A size of 2^63 is no container's: xz does not recognize it either.
    {"SizeFlippedToHuge", SizeFlippedToHuge, "\nError: Data error\n", plainSize, false, 0, NotAContainer},
    // Properties that are still valid ones decode garbage up to the damage.
    {"PropertiesHighBitFlipped", PropertiesHighBitFlipped, "\nError: Data error\n", 0, false, 0, nullptr},
    {"PropertiesLowBitFlipped", PropertiesLowBitFlipped, "\nError: Data error\n", 0, false, 0, nullptr},
    {"DeclaringTenTimesMore", DeclaringTenTimesMore, "\nError: Data error\n", plainSize, false, 0,
     [] { return CutShort(Original().container.size()); }},
    {"DeclaringMoreThanTheDecodeBuffer", DeclaringMoreThanTheDecodeBuffer, "\nError: Data error\n", plainSize, false, 0,
     [] { return CutShort(Original().container.size()); }},
};

class DamagedContainer : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedContainer, DecodeReportsItAndKeepsEveryByteBeforeTheDamage)
{
    const DamageCase& row = GetParam();
    const std::string& plain = Original().plain;
    const std::string container = row.container();
    TempDir folder;
    WriteFileBytes(folder / "in.lzma", container);

    size_t mustKeep = row.atLeast;
    if (row.askXz) {
        REQUIRE_XZ(xz);
        ProcessResult byXz = RunProcess(xz, {"--format=lzma", "-d", "-c", "in.lzma"}, "", folder.path());
        ASSERT_NE(byXz.exitStatus, 0) << "xz took the damaged container for a sound one";
        mustKeep = CommonPrefix(byXz.out, plain);
    }

    ProcessResult run = RunBrindlemox({"d", "in.lzma", "out"}, "", folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, row.message);
    const std::string out = ReadFileBytes(folder / "out");
    // A data error names the byte of text at which it was found: the
    // bytes decoded.
    const std::string reason = row.reason ? row.reason() : "data error at byte " + std::to_string(out.size());
    EXPECT_EQ(run.err, "brindlemox: in.lzma: " + reason + "\n");
    EXPECT_LE(out.size(), plain.size());
    EXPECT_GE(out.size() + row.slack, mustKeep) << "bytes decoded before the damage are missing";
    size_t compared = std::min(out.size(), mustKeep);
    EXPECT_TRUE(out.compare(0, compared, plain, 0, compared) == 0)
        << "the bytes before the damage differ from the text";
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedContainer, testing::ValuesIn(damageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedContainer, HugeDictionaryIsDecodedOrRefusedForMemory)
{
    // The header asks for a dictionary of over 2 GiB. Where the memory can be
    // had the text decodes; where not, the coder says so. Never a crash.
    TempDir folder;
    WriteFileBytes(folder / "in.lzma", Flipped(4, 0x80));
    ProcessResult run = RunBrindlemox({"d", "in.lzma", "out"}, "", folder.path());
    if (run.exitStatus == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadFileBytes(folder / "out") == Original().plain);
    } else {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "\nError: Can not allocate memory\n");
        EXPECT_EQ(run.err, "brindlemox: memory: Cannot allocate memory\n");
    }
}

// The same containers in one search run, between two sound files: every
// listed file is processed, the run ends with status 13, and the sound files'
// hits are all in the HitFile, the first file's before any damaged one.
class DamagedFilesInARun : public testing::TestWithParam<int> {};

TEST_P(DamagedFilesInARun, RunGoesOnAndKeepsTheHits)
{
    SearchRunFolder folder;
    const std::string first = "GOOD first file\nGOOD its second line\n";
    const std::string last = "GOOD last file\n";
    folder.AddLzma("first.lzma", first);
    folder.AddLzma("last.lzma", last);
    std::string list = "first.lzma\n";
    for (const DamageCase& row : damageCases) {
        folder.AddFile(std::string(row.name) + ".lzma", row.container());
        list += std::string(row.name) + ".lzma\n";
    }
    list += "last.lzma\n";
    folder.WriteList(list);

    // Pattern1 takes every line that holds GOOD; Pattern2 every line.
    ProcessResult run = folder.Run("\n*\nGOOD\n\n*\n\n\n", {"list.lst"}, GetParam());
    EXPECT_EQ(run.exitStatus, 13);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> processed;
    for (const auto& line : SplitLines(run.out)) {
        size_t at = line.find("Processing ");
        if (at != std::string::npos)
            processed.push_back(line.substr(at + 11));
    }
    std::vector<std::string> listed;
    for (const auto& entry : SplitLines(list))
        listed.push_back(entry + " ...");
    EXPECT_EQ(processed, listed);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Done unsuccessfully(with decompress errors)?!");
    EXPECT_EQ(folder.HitFile(1), HitFileHead() + first + last + hitFileFooter);
    // The records written before the first damaged file are still first.
    std::string all = folder.HitFile(2);
    ASSERT_GT(all.size(), HitFileHead().size() + first.size());
    EXPECT_EQ(all.compare(HitFileHead().size(), first.size(), first), 0);
}

INSTANTIATE_TEST_SUITE_P(Processors, DamagedFilesInARun, testing::Values(1, 0), [](const auto& info) {
    return info.param == 1 ? std::string("OneProcessor") : std::string("AllProcessors");
});

}  // namespace
