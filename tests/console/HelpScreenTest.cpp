/*
 * Pins down the help text that PrintHelpScreen writes to stdout, and when the program keeps it
 * back. Three tests call the function directly through CaptureHelpScreen: one compares the output
 * with a single literal, and two look again at its empty lines and percent signs, so that a
 * damaged screen also fails with a narrower message. The last test runs the program itself and
 * checks that the screen does not appear. Nothing is carried from one test to the next, as each
 * captures its output anew.
 */
#include "console/HelpScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/StdoutCapture.h"

namespace {

std::string CaptureHelpScreen()
{
    return CaptureStdout([] { PrintHelpScreen(); });
}

// Splits with getline, which drops each line end and adds no element after a final one: "a\n\n"
// gives "a" and "", "a\n" gives "a" alone, and an empty text gives no lines. The check of the
// screen's last empty line depends on this. A '\r' would stay at the end of its line and make
// comparisons fail.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The screen as the user sees it.
const char expectedScreen[] = R"screen(Brindlemox(LZMA Sentence_Dumper), revision 17++, written by Marek Tallowin,
in fact adapted from Osric Lanefield's excellent LZMA 4.56 SDK.

Usage1: Brindlemox [-SA1|-SA2|-SA3|-SA4] filename
        Decodes all files from a list(filename)
        -SA1 : Brute_Force Search Algorithm
        -SA2 : Quick_Boyer_Moore Search Algorithm
        -SA3 : SMITH_Boyer_Moore Search Algorithm
        -SA4 : Karp_Rabin_Vont Search Algorithm
        Default is HORSPOOL_Boyer_Moore Search Algorithm
Usage2: Brindlemox <e|d> inputFile outputFile
        e: encode file
        d: decode file
Example1: Brindlemox Brindlemox.lst
Example2: Brindlemox -SA2 Brindlemox.lst
Example3: Brindlemox e Thistlemoth.001.txt Thistlemoth.001.txt.lzma
Note1: Benchmark:
       Brindlemox(EN:8KB/clock, DE:39KB/clock) for 24.9GB(5.53GB LZMA) texts.
       Me machine is:
       Motherboard Name:                             Toshiba Satellite L305
       CPU Type:         Mobile DualCore Intel Pentium, 2166 MHz (13 x 167)
       CPU Alias:                                                  Merom-1M
       L1 Code Cache:                                        32 KB per core
       L1 Data Cache:                                        32 KB per core
       L2 Cache:                        1 MB (On-Die, ECC, ASC, Full-Speed)
       Bus Type:                                            Dual DDR2 SDRAM
       Bus Width:                                                   128-bit
       Real Clock:                                            333 MHz (DDR)
       Effective Clock:                                             666 MHz
Note2: Disastrous performance in case 128MB not fully physical!
Note3: Matches(hits) are overwritten to Brindlemox.hits.Pattern?.html files.
Note4: Works both on UNIX(LF) and Windows(CRLF) text files.
Note5: Never forget the importance of defragmented_AND_grouped files located at
       fastest area of disk - first partition is faster than second one, etc.
Note6: In ANSI, clock is defined as '#define CLOCKS_PER_SEC 1000'.
Note7: Since Brindlemox 13++:
       - limits(just skip longer ones) lines to 960 chars; OTHERWISE: HUGE TIME
         DELAYS due to recursive function;
       - shows hits to console too; MORE VIVID;
Note8: Since Brindlemox 14:
       - No deletion of input file after compressing/decompressing;
Note9: During execution hitting a 'Esc' causes termination(i.e. skipping rest).
NoteA: The two examples below show the need of one additional wildcard in
       order to match CR for Windows texts; end of line is LF(as in UNIX):
       Pattern(s) example: Pattern1: ########%
                           Pattern1_NestedPattern1:
                           Possible hit: NEW YORK
       Pattern(s) example: Pattern1: $$$$$$$$@
                           Pattern1_NestedPattern1:
                           Possible hit: Printing

Pattern(s) note: You may specify(four times) a main-pattern(case insensitive
                 with wildcards '*' i.e. any character(s) or empty, also '@'
                 i.e. any character or empty, also '#' i.e. any character
                 and not empty, also '$' i.e. any ALPHA character
                 and not empty, also '%' i.e. any NON-ALPHA character
                 and not empty) with three nested-patterns(case
                 sensitive and unexact), all four connected with AND.
                 Due to different line endings(CRLF in Windows; LF in UNIX)
                 you must add a '@' wildcard in place of CR: for example in
                 case of searching for '*.pdf' write '*.pdf@'.
Pattern(s) example: Pattern1: *%take@%$$@
                    Pattern1_NestedPattern1:
                    Possible hit: ... is taken by
                    Possible hit: ... would take it
                    Note: First % is to avoid e.g. 'mis' prefix
                          Second % is to avoid e.g. 'ing' suffix
Master-pattern note: It is case insensitive with wildcards '*','@','#','$','%'
                     allowed. The purpose of this pattern is to
                     decide whether a search for next patterns will be
                     executed, it is applied on all lines i.e. the whole file.
                     There must be at least one hit in order to execute search
                     for next patterns.

Have a nice Brindlemoxing.
For contacts: marek.tallowin@example.org
Marek 'Brindle' Tallowin, 2010 Jun 06.

)screen";

}  // namespace

TEST(HelpScreen, PrintsTheWholeScreenByteForByte)
{
    // Comparing a std::string with a C string covers the length too, so text added or missing at
    // either end fails. The literal is raw: its indentation, its single '%' signs and the two
    // newlines before its closing mark are all part of what is expected, so reindenting it or
    // trimming its end breaks the test.
    EXPECT_EQ(CaptureHelpScreen(), expectedScreen);
}

TEST(HelpScreen, EmptyLinesFollowTheCreditTheExamplesTheMasterNoteAndTheSignature)
{
    std::vector<std::string> lines = SplitLines(CaptureHelpScreen());
    // Whole lines with their indentation, because the search below compares for equality and not
    // for a substring.
    const char* const linesBeforeAnEmptyOne[] = {
        "in fact adapted from Osric Lanefield's excellent LZMA 4.56 SDK.",
        "                           Possible hit: Printing",
        "                     for next patterns.",
        "Marek 'Brindle' Tallowin, 2010 Jun 06.",
    };
    for (const char* before : linesBeforeAnEmptyOne) {
        SCOPED_TRACE(before);
        // The search stops at the first equal line, or at lines.size() when there is none.
        size_t i = 0;
        while (i < lines.size() && lines[i] != before)
            ++i;
        // Covers two failures at once: a text that was not found (i equals the size) and one that
        // is the last line (i + 1 equals it). It must be an ASSERT, since the next statement reads
        // lines[i + 1].
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], "");
    }
    // The signature's empty line is the last thing printed: the run's next
    // line starts right after it.
    EXPECT_EQ(lines.back(), "");
    // The subtraction cannot wrap: the asserts in the loop have already ended the test unless
    // there are at least two lines.
    EXPECT_EQ(lines[lines.size() - 2], "Marek 'Brindle' Tallowin, 2010 Jun 06.");
    // The loop above shows that the four empty lines are there; the count shows that there are no
    // others. Adding an empty line to the screen means changing both the table and the 4.
    size_t emptyLines = 0;
    for (const std::string& line : lines)
        emptyLines += line.empty();
    EXPECT_EQ(emptyLines, 4u);
}

// A percent sign is doubled when it is written in a printf format. Were such text printed as plain
// data, both signs would reach the user, and a single one left in a format would be taken as the
// start of a conversion. The test looks for both kinds of damage: no "%%" anywhere, and each
// affected line intact.
TEST(HelpScreen, PercentSignsAppearSingly)
{
    const std::string screen = CaptureHelpScreen();
    EXPECT_EQ(screen.find("%%"), std::string::npos);
    // The percentSigns column adds up to 1 + 2 + 1 + 1 + 1 + 1 = 7, the total checked at the end.
    // A line added to the screen with a '%' in it needs a row here and a higher total.
    const struct {
        const char* line;
        int percentSigns;
    } cases[] = {
        {"                 and not empty, also '%' i.e. any NON-ALPHA character", 1},
        {"Pattern(s) example: Pattern1: *%take@%$$@", 2},
        {"                    Note: First % is to avoid e.g. 'mis' prefix", 1},
        {"                          Second % is to avoid e.g. 'ing' suffix", 1},
        {"Master-pattern note: It is case insensitive with wildcards '*','@','#','$','%'", 1},
        {"       Pattern(s) example: Pattern1: ########%", 1},
    };
    std::vector<std::string> lines = SplitLines(screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Exactly one match is wanted, so a line that is lost (0) and one that is printed twice
        // (2) both fail.
        int found = 0;
        for (const std::string& line : lines)
            found += line == c.line;
        EXPECT_EQ(found, 1);
    }
    // Counting over the whole text catches a sign in a line that the table does not list.
    size_t total = 0;
    for (char ch : screen)
        total += ch == '%';
    EXPECT_EQ(total, 7u);
}

TEST(HelpScreen, IsNotPrintedWithoutArgumentsNorByTheFileCodingCommand)
{
    TempDir dir;
    WriteFileBytes(dir / "plain.txt", "some text\n");
    // The order matters: the decode command takes as its input the file that the encode command
    // before it is told to write. It decodes to a third name, so plain.txt is not its target.
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"e", "plain.txt", "plain.txt.lzma"},
        {"d", "plain.txt.lzma", "plain.back.txt"},
    };
    for (const auto& args : commands) {
        ProcessResult result = RunBrindlemox(args, "", dir.path());
        // Puts the run's whole output into the message of a failed check, which otherwise would
        // show only a position or a status.
        SCOPED_TRACE(result.out);
        EXPECT_EQ(result.exitStatus, 0);
        // One marker comes from the first line of the screen and the other from near its end, so a
        // screen printed only in part is noticed as well.
        EXPECT_EQ(result.out.find("revision 17++"), std::string::npos);
        EXPECT_EQ(result.out.find("Have a nice Brindlemoxing."), std::string::npos);
    }
}
