// A listed file is measured from one fstat and read through its start: the
// decoder gets every byte once, in order, and nothing past the measured
// length; a file the kernel gives no measurable length is not opened.
#include "run/ListedFileDecode.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Process.h"

namespace {

// Reads the stream to its end in reads of `step` bytes.
std::string ReadAll(ListedFileInput& input, size_t step, SRes& result)
{
    std::string bytes;
    std::string piece(step, '\0');
    for (;;) {
        size_t size = step;
        result = input.stream.stream.Read(&input, piece.data(), &size);
        if (result != SZ_OK || size == 0)
            return bytes;
        bytes.append(piece, 0, size);
    }
}

// Files shorter than the start, as long as it, and longer, read in steps
// that do and do not divide it.
TEST(ListedFileInput, HandsOutEveryByteOnceThroughItsStart)
{
    TempDir dir;
    const size_t start = ListedFileInput::startSize;
    for (size_t length : {size_t(0), size_t(13), start, 2 * start + 77}) {
        for (size_t step : {size_t(13), size_t(1) << 16, size_t(50000)}) {
            const std::string name = (dir / std::to_string(length)).string();
            const std::string content = SampleText(length, unsigned(length % 7) + 1);
            WriteFileBytes(name, content);
            ListedFileInput input;
            DecodedFile decoded;
            int32_t t0;
            ASSERT_TRUE(OpenListedFile(name.c_str(), input, decoded, t0)) << length;
            EXPECT_TRUE(decoded.opened);
            EXPECT_EQ(decoded.compressedLength, length);
            EXPECT_EQ(input.startFill, std::min(length, start));
            SRes result;
            EXPECT_TRUE(ReadAll(input, step, result) == content) << length << " in steps of " << step;
            EXPECT_EQ(result, SZ_OK);
            CloseListedFile(input, decoded, t0);
        }
    }
}

// A decode abandoned fails at its next read, even within the start.
TEST(ListedFileInput, StopFailsTheNextRead)
{
    TempDir dir;
    const std::string name = (dir / "f").string();
    WriteFileBytes(name, SampleText(1000, 2));
    std::atomic<bool> stop{false};
    ListedFileInput input(&stop);
    DecodedFile decoded;
    int32_t t0;
    ASSERT_TRUE(OpenListedFile(name.c_str(), input, decoded, t0));
    stop = true;
    SRes result;
    EXPECT_EQ(ReadAll(input, 100, result), "");
    EXPECT_EQ(result, SZ_ERROR_READ);
    CloseListedFile(input, decoded, t0);
}

// The kernel's files are regular files that give a size of 0 whatever they
// hold: measured 0, as the stream's seek to the end measured them, and read
// to their end.
TEST(ListedFileInput, KernelFileIsReadToItsEnd)
{
    ListedFileInput input;
    DecodedFile decoded;
    int32_t t0;
    ASSERT_TRUE(OpenListedFile("/proc/self/status", input, decoded, t0));
    EXPECT_EQ(decoded.compressedLength, 0u);
    SRes result;
    EXPECT_NE(ReadAll(input, 100, result).find("Name:"), std::string::npos);
    EXPECT_EQ(result, SZ_OK);
    CloseListedFile(input, decoded, t0);
}

}  // namespace

namespace {

// What can start an .lzma container, as xz recognizes the format: the
// headers of the coders that write it pass, other files' first bytes fail.
TEST(PlausibleContainerHead, TellsContainersFromOtherFiles)
{
    auto head = [](uint8_t properties, uint32_t dictionary, uint64_t size, uint8_t first = 0) {
        std::string bytes(1, char(properties));
        for (int i = 0; i < 4; ++i)
            bytes += char(dictionary >> (8 * i));
        for (int i = 0; i < 8; ++i)
            bytes += char(size >> (8 * i));
        return bytes + char(first);
    };
    const struct {
        const char* name;
        std::string bytes;
        bool plausible;
    } cases[] = {
        {"brindlemox e: 16 MiB, a size", head(0x5D, 16 << 20, 1000), true},
        {"xz -0: 256 KiB, no size", head(0x5D, 256 << 10, ~uint64_t(0)), true},
        {"3 MiB is 2^21 + 2^20", head(0x5D, 3 << 20, 5), true},
        {"a dictionary of all ones", head(0x5D, ~uint32_t(0), 5), true},
        {"the header alone", head(0x5D, 1 << 20, 0).substr(0, 13), true},
        {"properties past 224", head(225, 1 << 20, 5), false},
        {"a dictionary of 5 MiB", head(0x5D, 5 << 20, 5), false},
        {"a size of 2^38", head(0x5D, 1 << 20, uint64_t(1) << 38), false},
        {"a stream that does not start with 0", head(0x5D, 1 << 20, 5, 1), false},
        {"text", "The quick brown fox jumps", false},
        {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x4c\x4a\x06\x00", 15), false},
        {"shorter than a header", head(0x5D, 1 << 20, 5).substr(0, 12), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlausibleContainerHead(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.plausible)
            << c.name;
}

}  // namespace
