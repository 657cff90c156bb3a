/*
 * Checks that LZMA-alone containers pass between this program and two independent decoders, xz and
 * Python's lzma, in both directions. Each test builds its plain text from the parameter, runs the
 * tools in a temporary folder and compares the decoded bytes with that text.
 */
#include <gtest/gtest.h>

#include "tests/support/PeerPrograms.h"
#include "tests/support/Process.h"

namespace {

// Text of a few hundred KB from several seeds, so the vocabulary repeats in
// different orders, and the empty file.
std::string PeerText(size_t length)
{
    std::string text;
    // Pieces hold at most 60000 bytes, each from the next seed: 300000 takes seeds 21 to 25, while
    // 0 skips the loop and gives the empty text.
    for (unsigned seed = 21; text.size() < length; ++seed)
        text += SampleText(std::min<size_t>(length - text.size(), 60000), seed);
    return text;
}

class PeerCompatibility : public testing::TestWithParam<size_t> {};

TEST_P(PeerCompatibility, ContainerWrittenByUsDecodesWithXzAndPython)
{
    REQUIRE_XZ(xz);
    REQUIRE_PYTHON(python);
    TempDir folder;
    const std::string plain = PeerText(GetParam());
    WriteFileBytes(folder / "plain", plain);
    ProcessResult encoded = RunBrindlemox({"e", "plain", "coded.lzma"}, "", folder.path());
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.out;

    ProcessResult byXz = RunProcess(xz, {"--format=lzma", "-d", "-c", "coded.lzma"}, "", folder.path());
    EXPECT_EQ(byXz.exitStatus, 0) << byXz.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of KB.
    EXPECT_TRUE(byXz.out == plain) << "xz decoded other bytes";

    ProcessResult byPython = RunProcess(python, {"-c", pythonDecompressAloneFile, "coded.lzma"}, "", folder.path());
    EXPECT_EQ(byPython.exitStatus, 0) << byPython.err;
    EXPECT_TRUE(byPython.out == plain) << "Python's lzma decoded other bytes";
}

TEST_P(PeerCompatibility, ContainersWrittenByXzAndPythonDecodeWithUs)
{
    REQUIRE_XZ(xz);
    REQUIRE_PYTHON(python);
    TempDir folder;
    const std::string plain = PeerText(GetParam());
    ProcessResult byXz = RunProcess(xz, {"--format=lzma", "-5", "-c"}, plain);
    ASSERT_EQ(byXz.exitStatus, 0) << byXz.err;
    ProcessResult byPython = RunProcess(python, {"-c", pythonCompressAlone}, plain);
    ASSERT_EQ(byPython.exitStatus, 0) << byPython.err;

    for (const auto& [maker, container] : {std::pair{"xz", byXz.out}, std::pair{"python", byPython.out}}) {
        // Both give no size and end the stream with the end marker.
        ASSERT_GE(container.size(), 13u) << maker;
        // The 13-byte header is one properties byte, four bytes of dictionary size and eight of
        // uncompressed size; all ones in the last field means the size is unknown.
        EXPECT_EQ(container.substr(5, 8), std::string(8, '\xff')) << maker;
        WriteFileBytes(folder / "coded.lzma", container);
        ProcessResult decoded = RunBrindlemox({"d", "coded.lzma", "back"}, "", folder.path());
        EXPECT_EQ(decoded.exitStatus, 0) << maker << ": " << decoded.out;
        EXPECT_EQ(decoded.out, "") << maker;
        EXPECT_TRUE(ReadFileBytes(folder / "back") == plain) << maker << " container decoded wrong";
    }
}

// The parameter also names the instance: nonzero gives "Text", zero "Empty".
INSTANTIATE_TEST_SUITE_P(Texts, PeerCompatibility, testing::Values(300000, 0),
                         [](const auto& info) { return info.param ? "Text" : std::string("Empty"); });

}  // namespace
