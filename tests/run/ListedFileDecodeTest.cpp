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
