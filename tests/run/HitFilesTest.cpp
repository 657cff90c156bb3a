/*
 * Checks the HTML reports that hits are written to, byte for byte, together with the numbered echo
 * on standard output. Tests of opening work on the four named files through the global hitFiles,
 * which OpenHitFiles fills and CloseHitFiles releases, while tests of records and footers attach a
 * HitFile to an unnamed temporary file and so see no head. Records pass through a buffer, so a
 * file's bytes are read back only after a flush or a close.
 */
#include "run/HitFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "counters/RunCounters.h"
#include "tests/support/Process.h"
#include "tests/support/StdoutCapture.h"

namespace {

namespace fs = std::filesystem;

std::string ExpectedHead()
{
    return std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">") +
           "<html><head><title>Brindlemox Hits</title>" +
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + "</head>" + "<body " +
           "style=\"background-image: url(./Brindlemox.gif); color: rgb(0, 200, 221); "
           "background-color: rgb(35, 35, 35);\"" +
           "alink=\"#003366\" link=\"#006699\" vlink=\"#003366\">" +
           "<font color=\"#7788AA\" face=\"Courier New, Courier, mono\">" + "<pre>" + "\r\n";
}

// Names count from 1 but hitFiles from 0: HitFileName(3) belongs to hitFiles[2].
std::string HitFileName(int k)
{
    return "Brindlemox.hits.pattern" + std::to_string(k) + ".html";
}

// Runs each test inside a fresh folder and closes whatever HitFiles it opened.
class HitFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedCwd = fs::current_path();
        fs::current_path(folder.path());
    }
    // Also runs after tests that closed the files themselves, and over temporaries never attached,
    // so both closing calls must tolerate that. The old working directory comes back before the
    // folder member is destroyed.
    void TearDown() override
    {
        CloseHitFiles();
        for (HitFile& file : temporaries)
            CloseHitFile(file);
        fs::current_path(savedCwd);
    }
    // A HitFile over a fresh temporary file, closed when the test ends.
    HitFile* TemporaryHitFile()
    {
        // The HitFile gets a duplicate descriptor, so fclose ends only the stdio side and the
        // unnamed file lives on until CloseHitFile. There is room for two per test; a third call
        // would run past the array.
        FILE* file = tmpfile();
        EXPECT_NE(nullptr, file);
        HitFile& hitFile = temporaries[temporaryCount++];
        AttachHitFile(hitFile, dup(fileno(file)), "temporary");
        fclose(file);
        return &hitFile;
    }
    std::string Contents(HitFile* file)
    {
        // Without the flush, records still in the buffer would be missed. Reading with pread
        // leaves the file offset alone, so later records still go at the end.
        EXPECT_TRUE(FlushHitFile(*file));
        std::string bytes;
        char piece[4096];
        ssize_t got;
        for (off_t at = 0; (got = pread(file->fd, piece, sizeof piece, at)) > 0; at += got)
            bytes.append(piece, size_t(got));
        return bytes;
    }

    TempDir folder;
    HitFile temporaries[2];
    int temporaryCount = 0;
    fs::path savedCwd;
};

TEST_F(HitFilesTest, CreatesFourFilesWithTheHead)
{
    // Pins the expected text itself, so that a slip in editing it is noticed here.
    ASSERT_EQ(403u, ExpectedHead().size());
    WriteFileBytes(folder / HitFileName(2), "an older report that must go");
    bool opened = false;
    EXPECT_EQ("", CaptureStdout([&] { opened = OpenHitFiles(); }));
    ASSERT_TRUE(opened);
    // On disk at once, not only when the files are closed.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(ExpectedHead(), ReadFileBytes(folder / HitFileName(k))) << k;
}

TEST_F(HitFilesTest, AFileThatCannotBeCreatedStopsTheOpening)
{
    // A directory in the file's place makes creation fail even for root, whom permission bits
    // would not stop. Files 1 and 2 keep their heads, and file 4 keeps its old bytes because
    // opening stops at the third.
    fs::create_directory(folder / HitFileName(3));
    WriteFileBytes(folder / HitFileName(4), "old four");
    bool opened = true;
    std::string shown = CaptureStdout([&] { opened = OpenHitFiles(); });
    EXPECT_FALSE(opened);
    EXPECT_EQ("Brindlemox: Can't open Brindlemox.hits.pattern3.html file.\n", shown);
    EXPECT_EQ(nullptr, hitFiles[2]);
    EXPECT_EQ(nullptr, hitFiles[3]);
    CloseHitFiles();
    EXPECT_EQ(ExpectedHead(), ReadFileBytes(folder / HitFileName(1)));
    EXPECT_EQ(ExpectedHead(), ReadFileBytes(folder / HitFileName(2)));
    EXPECT_EQ("old four", ReadFileBytes(folder / HitFileName(4)));
}

TEST_F(HitFilesTest, RecordsAreNumberedEchoedAndAppended)
{
    HitFile* first = TemporaryHitFile();
    HitFile* second = TemporaryHitFile();
    // Each line is followed by a byte that is not its LF: the record must not
    // copy it.
    const std::string text = "NEW YORK\r\nX"
                             "a & b\tc\xe9X"
                             "lastX";
    // Offsets into text: the first line takes bytes 0 to 8, its LF and X are 9 and 10, so the
    // second starts at 11; its 8 bytes and an X put the third at 20.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string shown = CaptureStdout([&] {
        WriteHitRecord(1, bytes, 9, first);  // "NEW YORK\r"
        WriteHitRecord(2, bytes + 11, 8, second);  // "a & b\tc\xe9"
        WriteHitRecord(3, bytes + 20, 4, first);  // "last"
        WriteHitRecord(4, bytes, 0, second);  // an empty line
    });
    EXPECT_EQ("000,000,001 NEW YORK\r\n"
              "000,000,002 a & b\tc\xe9\n"
              "000,000,003 last\n"
              "000,000,004 \n",
              shown);
    EXPECT_EQ("NEW YORK\r\nlast\n", Contents(first));
    EXPECT_EQ("a & b\tc\xe9\n\n", Contents(second));
}

TEST_F(HitFilesTest, HitNumbersShowTheirLowestNineDigits)
{
    HitFile* file = TemporaryHitFile();
    const uint8_t line[] = {'h', 'i'};
    struct NumberCase {
        uint64_t number;
        const char* shown;
    };
    // The number is shown modulo 1,000,000,000. 2^32 is 4,294,967,296 and so shows 294,967,296; a
    // 32-bit counter would show zeros.
    const NumberCase cases[] = {
        {1234, "000,001,234 hi\n"},
        {1000000000, "000,000,000 hi\n"},
        {1234567890, "234,567,890 hi\n"},
        {uint64_t(UINT32_MAX) + 1, "294,967,296 hi\n"},  // no wrap at 32 bits
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.shown, CaptureStdout([&] { WriteHitRecord(c.number, line, 2, file); }));
}

TEST_F(HitFilesTest, RecordsBeyondOneBufferGoOutWholeAndInOrder)
{
    HitFile* file = TemporaryHitFile();
    std::string expected;
    CaptureStdout([&] {
        // Padding of 0 to 89 characters varies the record lengths, so that buffer boundaries fall
        // at different places within records.
        for (int i = 0; i < 40000; ++i) {
            std::string line = "record " + std::to_string(i) + std::string(size_t(i % 90), 'x');
            WriteHitRecord(uint64_t(i) + 1, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), file);
            expected += line + "\n";
        }
    });
    ASSERT_GT(expected.size(), size_t(2) << 20);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(Contents(file) == expected);
}

TEST_F(HitFilesTest, AFileThatRefusesAWriteIsReportedAndTakesNoMore)
{
    HitFile full;
    // On Linux /dev/full opens normally but fails writes with ENOSPC. The flush reports the
    // failure and writeError keeps its errno.
    AttachHitFile(full, open("/dev/full", O_WRONLY | O_CLOEXEC), "full");
    ASSERT_GE(full.fd, 0);
    const uint8_t line[] = {'h', 'i'};
    CaptureStdout([&] { WriteHitRecord(1, line, 2, &full); });
    EXPECT_FALSE(FlushHitFile(full));
    EXPECT_EQ(ENOSPC, full.writeError);
    CloseHitFile(full);
}

TEST_F(HitFilesTest, FooterClosesTheHtmlWithoutALineBreak)
{
    HitFile* file = TemporaryHitFile();
    WriteHitFileFooter(file);
    std::string footer = Contents(file);
    EXPECT_EQ(27u, footer.size());
    EXPECT_EQ("</pre></font></body></html>", footer);
}

TEST_F(HitFilesTest, AWholeReportIsHeadRecordsAndFooter)
{
    bool opened = false;
    CaptureStdout([&] { opened = OpenHitFiles(); });
    ASSERT_TRUE(opened);
    const std::string line = "Paris\r";
    CaptureStdout([&] {
        WriteHitRecord(1, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), hitFiles[0]);
        WriteHitFileFooter(hitFiles[0]);
    });
    CloseHitFiles();
    EXPECT_EQ(ExpectedHead() + "Paris\r\n</pre></font></body></html>", ReadFileBytes(folder / HitFileName(1)));
    // No footer here: closing adds none, so each file gets one only through WriteHitFileFooter.
    EXPECT_EQ(ExpectedHead(), ReadFileBytes(folder / HitFileName(2)));
}

}  // namespace
