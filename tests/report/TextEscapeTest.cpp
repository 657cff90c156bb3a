/*
 * Holds the report's output escaping to exact strings for HTML, JSON and CSV, with bytes that are
 * not UTF-8 as the hard cases. The functions under test append to a string they are given, so
 * small wrappers start each from an empty one and return the result. CSV output is also decoded
 * again and compared with the input. The last test finds nested patterns in a line first, then
 * renders the line with those marks, so search and escaping are checked together.
 */
#include "report/TextEscape.h"

#include "report/NestedMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Html(const std::string& bytes)
{
    std::string out;
    AppendHtmlText(out, bytes);
    return out;
}

std::string Csv(const std::string& bytes)
{
    std::string out;
    AppendCsvField(out, bytes);
    return out;
}

std::string JsonLine(const std::string& bytes)
{
    std::string out;
    AppendJsonLine(out, bytes);
    return out;
}

// Undoes AppendCsvField, to hold it to its promise of exact bytes.
std::string FromCsv(const std::string& field)
{
    std::string bytes;
    // Starting at 1 and stopping before the last character leaves out the enclosing quotes, and
    // keeps field[i + 1] inside the field.
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == '"') {
            // A quote inside the field stands doubled, so one is kept and its twin is skipped.
            bytes += '"';
            ++i;
        } else if (field[i] == '\\' && field[i + 1] == '\\') {
            // Both backslashes are used up here, so the x41 after them in \\x41 is read as plain
            // text and not as an escape.
            bytes += '\\';
            ++i;
        } else if (field[i] == '\\' && field[i + 1] == 'x') {
            // For \xE9 the digits E9 give 233, stored as one byte. The step of 3 and the loop's
            // own increment pass all four characters.
            bytes += char(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

TEST(Utf8SequenceLength, TellsWellFormedSequencesFromOthers)
{
    struct Case {
        const char* bytes;
        // 0 stands for bytes that do not begin with a well-formed sequence.
        size_t length;
    } cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},  // é
        {"\xE2\x82\xAC", 3},  // €
        {"\xF0\x9F\x98\x80", 4},  // an emoji
        {"\xE9t\xE9", 0},  // Latin-1 é
        {"\xC0\xAF", 0},  // overlong '/'
        {"\xE0\x80\xAF", 0},  // overlong
        {"\xED\xA0\x80", 0},  // a surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xC3", 0},  // cut short
        {"\x80", 0},  // a lone continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8SequenceLength(c.bytes), c.length) << c.bytes;
}

TEST(AppendHtmlText, EscapesMarkupAndShowsOtherBytesVisibly)
{
    struct Case {
        // std::string and not const char*, so that the row with a NUL keeps all its 7 bytes.
        std::string bytes, html;
    } cases[] = {
        {"plain text", "plain text"},
        {"&lt; & \"q\"", "&amp;lt; &amp; &quot;q&quot;"},
        {"a\tb", "a\tb"},
        {"caf\xE9", "caf<span class=\"raw\">\\xE9</span>"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"line\r", "line<span class=\"raw\">\\r</span>"},
        {std::string("nul\0end", 7), "nul<span class=\"raw\">\\x00</span>end"},
        {"\x1b[1m", "<span class=\"raw\">\\x1B</span>[1m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Html(c.bytes), c.html);
    std::string unmarked;
    AppendUnmarkedHtmlText(unmarked, "<caf\xE9\r>");
    // The same escapes as above, but without the span around them.
    EXPECT_EQ(unmarked, "&lt;caf\\xE9\\r&gt;");
}

TEST(AppendJsonLine, TextForUtf8AndBase64ForOtherBytes)
{
    EXPECT_EQ(JsonLine("say \"hi\"\t\\"), R"({"text":"say \"hi\"\t\\"})");
    EXPECT_EQ(JsonLine("cr\r"), R"({"text":"cr\r"})");
    EXPECT_EQ(JsonLine(std::string("\x01", 1)), R"({"text":"\u0001"})");
    // One byte outside UTF-8 turns the whole line to base64. The lengths here cover each padding:
    // 4 bytes end in ==, 2 in = and 3 in none.
    EXPECT_EQ(JsonLine("caf\xE9"), R"({"bytes":"Y2Fm6Q=="})");
    EXPECT_EQ(JsonLine("\xFF\xFE"), R"({"bytes":"//4="})");
    EXPECT_EQ(JsonLine("\xFF\xFE\xFD"), R"({"bytes":"//79"})");
}

TEST(AppendCsvField, GivesBackTheExactBytes)
{
    EXPECT_EQ(Csv("a,b"), "\"a,b\"");
    EXPECT_EQ(Csv("say \"hi\""), "\"say \"\"hi\"\"\"");
    // Were the backslash not doubled, reading the field back would turn \x41 into the letter A.
    EXPECT_EQ(Csv("C:\\x41"), "\"C:\\\\x41\"");
    EXPECT_EQ(Csv("caf\xE9\r"), "\"caf\\xE9\r\"");
    for (const std::string bytes : {"&lt;\tcaf\xE9 \\xE9 \"q\"\r", "\xFF\xC3\xA9\\\\", ""})
        EXPECT_EQ(FromCsv(Csv(bytes)), bytes);
}

}  // namespace

namespace {

PatternGroup GroupWithNested(std::vector<std::string> nested)
{
    PatternGroup group{};
    for (size_t j = 0; j < nested.size(); ++j) {
        // copy writes no terminating NUL; the length set next tells where the pattern ends. The
        // caller must keep the list and its patterns within the group's arrays.
        nested[j].copy(group.nestedPattern[j].text, nested[j].size());
        group.nestedPattern[j].length = uint32_t(nested[j].size());
    }
    return group;
}

// A group's nested patterns marked in a hit line, as the page shows it.
TEST(AppendMarkedHtmlText, MarksEveryOccurrenceOfTheNestedPatternsAndKeepsTheBytes)
{
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> nested;
        std::string shown;
    } cases[] = {
        {"no nested pattern", "take it", {}, "take it"},
        {"each occurrence", "a take, take", {"take"}, "a <mark>take</mark>, <mark>take</mark>"},
        {"overlapping ones joined", "aaaa", {"aaa"}, "<mark>aaaa</mark>"},
        {"two patterns touching", "redblue", {"red", "blue"}, "<mark>redblue</mark>"},
        {"case as given", "Take take", {"take"}, "Take <mark>take</mark>"},
        {"escapes inside and out", "<a&b>", {"&"}, "&lt;a<mark>&amp;</mark>b&gt;"},
        // Part of a UTF-8 sequence takes the whole of it; a byte that is not
        // UTF-8 is marked and shown as \xHH.
        {"a part of a sequence", "caf\xC3\xA9!", {"\xC3"}, "caf<mark>\xC3\xA9</mark>!"},
        {"a byte that is not UTF-8", "caf\xE9!", {"\xE9"}, "caf<mark><span class=\"raw\">\\xE9</span></mark>!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // For aaaa and the pattern aaa, the hits at 0 and 1 overlap and must come out as one mark
        // over all four letters.
        AppendMarkedHtmlText(out, c.line, NestedPatternMarks(c.line, GroupWithNested(c.nested)));
        EXPECT_EQ(out, c.shown);
    }
}

}  // namespace
