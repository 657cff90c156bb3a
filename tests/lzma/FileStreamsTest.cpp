/*
 * Runs the file-backed input and output streams against real files, a pipe and missing paths. A
 * stream is constructed before anything else, then opened by path or given a FILE directly, used,
 * and closed. Opening, measuring and closing report 0 for success, and the output stream can go
 * through open, write and close again without being constructed anew.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lzma/FileStreams.h"
#include "tests/support/Process.h"

namespace {

TEST(GetFileLength, MeasuresBeyondFourGibibytesAndKeepsThePosition)
{
    TempDir folder;
    const auto path = folder / "sparse";
    // That is 5368709123 bytes; a length cut to 32 bits would come out as 1073741827 and fail the
    // comparison.
    const uint64_t length = (uint64_t(5) << 30) + 3;  // past 2^31 and 2^32
    int descriptor = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, off_t(length)), 0);
    close(descriptor);

    InputFileStream input;
    ConstructInputFileStream(input);
    ASSERT_EQ(OpenInputFile(input, path.c_str()), 0);
    char first[10];
    ASSERT_EQ(fread(first, 1, sizeof first, input.file), sizeof first);
    uint64_t measured = 0;
    EXPECT_EQ(GetFileLength(input, measured), 0);
    EXPECT_EQ(measured, length);
    // Measuring must not disturb a reader: after ten bytes read, the next read still has to start
    // at offset 10.
    EXPECT_EQ(ftello(input.file), 10);
    EXPECT_EQ(CloseFile(input), 0);
}

TEST(GetFileLength, PipeHasNoLengthAndGivesAllOnes)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    InputFileStream input;
    ConstructInputFileStream(input);
    // The FILE takes over the read end, so only the write end is closed by hand below.
    input.file = fdopen(ends[0], "rb");
    ASSERT_NE(input.file, nullptr);
    uint64_t measured = 0;
    EXPECT_NE(GetFileLength(input, measured), 0);
    EXPECT_EQ(measured, ~uint64_t(0));
    EXPECT_EQ(CloseFile(input), 0);
    close(ends[1]);
}

TEST(FileStreams, OpenFailureReportsErrorNumberAndHoldsNoFile)
{
    TempDir folder;
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    EXPECT_EQ(OpenInputFile(input, (folder / "missing").c_str()), ENOENT);
    EXPECT_EQ(input.file, nullptr);
    EXPECT_EQ(OpenOutputFile(output, (folder / "no-folder" / "out").c_str()), ENOENT);
    EXPECT_EQ(output.file, nullptr);
    EXPECT_EQ(CloseFile(input), 0);
    EXPECT_EQ(CloseFile(output), 0);
}

TEST(FileStreams, OutputIsCreatedOrEmptiedAndStreamCanBeReopened)
{
    TempDir folder;
    const auto path = folder / "out";
    WriteFileBytes(path, "old contents");
    OutputFileStream output;
    ConstructOutputFileStream(output);
    // The second text is shorter on purpose: without emptying, "2nd" written over "first" would
    // leave "2ndst".
    for (const char* text : {"first", "2nd"}) {
        ASSERT_EQ(OpenOutputFile(output, path.c_str()), 0);
        EXPECT_EQ(output.stream.Write(&output, text, strlen(text)), strlen(text));
        EXPECT_EQ(CloseFile(output), 0);
        EXPECT_EQ(output.file, nullptr);
        EXPECT_EQ(ReadFileBytes(path), text);
    }
}

TEST(FileStreams, ReadDeliversUpToTheEndThenNothing)
{
    TempDir folder;
    WriteFileBytes(folder / "in", "0123456789");
    InputFileStream input;
    ConstructInputFileStream(input);
    ASSERT_EQ(OpenInputFile(input, (folder / "in").c_str()), 0);
    char buffer[16];
    for (size_t expected : {size_t(6), size_t(4), size_t(0)}) {
        // The size goes in as the room wanted and comes out as the bytes delivered, so it is set
        // again on each turn. Ten bytes arrive as 6, 4 and 0, and the end is SZ_OK with size 0,
        // not an error.
        size_t size = 6;
        EXPECT_EQ(input.stream.Read(&input, buffer, &size), SZ_OK);
        EXPECT_EQ(size, expected);
    }
    CloseFile(input);
}

}  // namespace
