/*
 * Checks that answers written out as text and read in again give the same patterns. Each table row
 * is fed to the prompt reader from a temporary file, turned into text by AnswersText, compared
 * with the expected text, then read a second time and compared pattern by pattern.
 */
#include "run/TypedAnswers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/StdoutCapture.h"

namespace {

PatternSetRecord Entered(const std::string& lines)
{
    FILE* file = tmpfile();
    fwrite(lines.data(), 1, lines.size(), file);
    // Going back to the start is also what C requires between writing to a stream and reading from
    // it.
    rewind(file);
    PatternSetRecord answers;
    // The prompts go to stdout and are swallowed by the capture, whose return value is that text;
    // the answers therefore come out through the reference.
    CaptureStdout([file, &answers] { answers = ReadPatternAnswers(file, stdout); });
    fclose(file);
    return answers;
}

bool SameAnswer(const PatternAnswer& a, const PatternAnswer& b)
{
    // Bytes past the length are ignored, and memcmp, unlike strcmp, does not stop at a NUL.
    return a.length == b.length && memcmp(a.text, b.text, a.length) == 0;
}

bool SamePatterns(const PatternSetRecord& a, const PatternSetRecord& b)
{
    if (!SameAnswer(a.masterPattern, b.masterPattern))
        return false;
    for (int k = 0; k < patternGroupCount; ++k) {
        if (!SameAnswer(a.group[k].mainPattern, b.group[k].mainPattern))
            return false;
        for (int n = 0; n < nestedPatternCount; ++n) {
            if (!SameAnswer(a.group[k].nestedPattern[n], b.group[k].nestedPattern[n]))
                return false;
        }
    }
    return true;
}

TEST(AnswersText, ReadBackGivesThePatternsTheRunTook)
{
    struct Case {
        const char* what;
        std::string typed;  // as the prompts read it
        std::string written;  // the answers file, "" for the same as typed
    };
    // The explicit length keeps the 'b'; without it the string would end at the NUL.
    const std::string nul("a\0b", 3);
    // An empty answer ends a list, so "one group" is written with one blank line for its nested
    // patterns and one for the next group. One CR before the LF belongs to the line end: an answer
    // that itself ends in a CR is written with two. Seventeen is one master plus four groups of
    // four, after which nothing more is read.
    const Case cases[] = {
        {"nothing at all", "", "\n\n"},
        {"one group", "\n*a*\n\n", "\n*a*\n\n\n"},
        {"nested patterns", "m\n*a*\nx\ny\n\n\n", ""},
        {"all seventeen", "m\np1\na\nb\nc\np2\nd\ne\nf\np3\ng\nh\ni\np4\nj\nk\nl\nleft over\n",
         "m\np1\na\nb\nc\np2\nd\ne\nf\np3\ng\nh\ni\np4\nj\nk\nl\n"},
        {"CR LF line ends", "m\r\n*a*\r\n\r\n\r\n", "m\n*a*\n\n\n"},
        {"an answer ending in a CR", "*a*\r\r\n*b\r\r\n\n\n", ""},
        {"a NUL byte", "\n" + nul + "\n\n\n", ""},
        {"a cut answer", "\n" + std::string(300, 'c') + "\n\n\n", "\n" + std::string(271, 'c') + "\n\n\n"},
        {"a CR at the limit", "\n" + std::string(270, 'c') + "\r\r\n\n\n", ""},
        {"blanks", "  \n \n\n\n", ""},
    };
    for (const Case& c : cases) {
        const PatternSetRecord typed = Entered(c.typed);
        const std::string written = AnswersText(typed);
        EXPECT_EQ(written, c.written.empty() ? c.typed : c.written) << c.what;
        EXPECT_TRUE(SamePatterns(Entered(written), typed)) << c.what;
    }
}

}  // namespace
