/*
 * Runs scripted answers through the pattern entry and checks which prompts appear, what each
 * answer stores, how much input is consumed and what is said of cut answers. Enter puts the input
 * in a temporary file, captures standard output and leaves the result in the shared `entered`,
 * which AnswerOfPrompt and AnswerText then read by prompt number. A test therefore calls Enter
 * before it looks at answers, and each further call replaces the earlier ones.
 */
#include "run/PatternSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/StdoutCapture.h"

namespace {

// Prompt number p (1 to 17) as the user sees it.
const char* const prompts[17] = {
    "\nInput Master-pattern(hit only 'Enter' to skip): ",
    "Input Pattern1(hit only 'Enter' to skip): ",
    "- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): ",
    "- Input Pattern1_NestedPattern2(hit only 'Enter' to skip): ",
    "- Input Pattern1_NestedPattern3(hit only 'Enter' to skip): ",
    "Input Pattern2(hit only 'Enter' to skip): ",
    "- Input Pattern2_NestedPattern1(hit only 'Enter' to skip): ",
    "- Input Pattern2_NestedPattern2(hit only 'Enter' to skip): ",
    "- Input Pattern2_NestedPattern3(hit only 'Enter' to skip): ",
    "Input Pattern3(hit only 'Enter' to skip): ",
    "- Input Pattern3_NestedPattern1(hit only 'Enter' to skip): ",
    "- Input Pattern3_NestedPattern2(hit only 'Enter' to skip): ",
    "- Input Pattern3_NestedPattern3(hit only 'Enter' to skip): ",
    "Input Pattern4(hit only 'Enter' to skip): ",
    "- Input Pattern4_NestedPattern1(hit only 'Enter' to skip): ",
    "- Input Pattern4_NestedPattern2(hit only 'Enter' to skip): ",
    "- Input Pattern4_NestedPattern3(hit only 'Enter' to skip): ",
};

// The answers of the last Enter.
PatternSetRecord entered;

// The answer that prompt number p fills.
const PatternAnswer& AnswerOfPrompt(int p)
{
    if (p == 1)
        return entered.masterPattern;
    // Prompts 2 to 17 are four groups of four, the main pattern first and its three nested ones
    // after it. For p = 12, (12 - 2) / 4 gives group[2] and (12 - 2) % 4 gives place 2, so
    // nestedPattern[1], which is Pattern3_NestedPattern2.
    const PatternGroup& group = entered.group[(p - 2) / 4];
    int place = (p - 2) % 4;
    return place == 0 ? group.mainPattern : group.nestedPattern[place - 1];
}

std::string AnswerText(int p)
{
    const PatternAnswer& answer = AnswerOfPrompt(p);
    // Built from the stored length, not up to the first NUL, so a wrong length shows up as a wrong
    // text.
    return std::string(answer.text, answer.length);
}

std::string RestOf(FILE* file)
{
    // Starts at the stream's current position; a caller that wants the whole file rewinds it
    // first.
    std::string rest;
    // c is an int so that a byte of 0xFF stays distinct from EOF.
    for (int c; (c = getc(file)) != EOF;)
        rest.push_back(char(c));
    return rest;
}

// Feeds `input` as standard input would, returns what was printed; `rest`
// receives the input left unread, `warnings` what the entry said of the
// answers it cut.
std::string Enter(const std::string& input, std::string* rest = nullptr, std::string* warnings = nullptr)
{
    FILE* file = tmpfile();
    fwrite(input.data(), 1, input.size(), file);
    // A stream that was written needs repositioning before it can be read, and the entry has to
    // start at the first byte.
    rewind(file);
    FILE* said = warnings ? tmpfile() : nullptr;
    // The record is assigned inside the capture, so the prompts sent to stdout end up in `shown`.
    // `said` stays null when the caller asks for no warnings.
    std::string shown = CaptureStdout([file, said] { entered = ReadPatternAnswers(file, stdout, nullptr, said); });
    // Not rewound: the position where the entry stopped is what separates the consumed lines from
    // the unread ones.
    if (rest != nullptr)
        *rest = RestOf(file);
    fclose(file);
    if (said) {
        rewind(said);
        *warnings = RestOf(said);
        fclose(said);
    }
    return shown;
}

// `lines` and `shown` run in parallel: lines[i] is the answer given at prompt shown[i], so both
// need the same length.
struct EntryCase {
    const char* name;
    std::vector<std::string> lines;  // one answer per line, in the order asked
    std::vector<int> shown;  // prompt numbers expected, in order
};

// The cases pin three rules. An empty master pattern does not end the entry; an empty main pattern
// ends it; an empty nested pattern skips the rest of its group. In EmptyNested2SkipsNested3 the
// empty fourth line answers prompt 4, so prompt 5 is passed over and "p2" goes to prompt 6.
const EntryCase entryCases[] = {
    {"EnterAtPattern1EndsAfterTwoPrompts", {"", ""}, {1, 2}},
    {"NoMasterButPattern1", {"", "city", "", ""}, {1, 2, 3, 6}},
    {"EmptyNested1GoesToNextGroup", {"m", "p1", "", ""}, {1, 2, 3, 6}},
    {"EmptyNested3GoesToPattern2", {"m", "p1", "a", "b", "", ""}, {1, 2, 3, 4, 5, 6}},
    {"EmptyNested2SkipsNested3", {"m", "p1", "a", "", "p2", "x", "y", "z", ""}, {1, 2, 3, 4, 6, 7, 8, 9, 10}},
    {"EmptyPattern3EndsEverything", {"m", "p1", "", "p2", "", ""}, {1, 2, 3, 6, 7, 10}},
    {"AllSeventeen",
     {"m", "p1", "a", "b", "c", "p2", "d", "e", "f", "p3", "g", "h", "i", "p4", "j", "k", "l"},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {"Group4WithoutNested", {"m", "p1", "", "p2", "", "p3", "", "p4", ""}, {1, 2, 3, 6, 7, 10, 11, 14, 15}},
};

TEST(PatternSetTest, ShowsThePromptsThatTheAnswersCallFor)
{
    for (const EntryCase& c : entryCases) {
        SCOPED_TRACE(c.name);
        std::string input;
        for (const std::string& line : c.lines)
            input += line + "\n";
        // A marker behind the last answer: an entry that reads one line too many swallows it, and
        // one that reads too few leaves answers in front of it.
        input += "left over\n";
        std::string rest;
        std::string shown = Enter(input, &rest);

        std::string expected;
        for (int p : c.shown)
            expected += prompts[p - 1];
        EXPECT_EQ(expected, shown);
        EXPECT_EQ("left over\n", rest) << "read more lines than prompts shown";

        // Indexed by prompt number, so slot 0 is unused. Prompts that were not shown keep an empty
        // string here, which makes the loop below also check that skipped answers are empty and
        // hold nothing from the previous case.
        std::vector<std::string> answers(18);
        for (size_t i = 0; i < c.shown.size(); ++i)
            answers[c.shown[i]] = c.lines[i];
        for (int p = 1; p <= 17; ++p) {
            EXPECT_EQ(answers[p], AnswerText(p)) << "prompt " << p;
            // Each answer is also terminated, so its text needs room for length + 1 bytes.
            EXPECT_EQ('\0', AnswerOfPrompt(p).text[AnswerOfPrompt(p).length]) << "prompt " << p;
        }
    }
}

TEST(PatternSetTest, PromptsGoToTheStreamsTheyAreSentToAndNowhereElse)
{
    // The empty third line answers Pattern1_NestedPattern1 and leads to Pattern2, where the empty
    // fourth line ends the entry: prompts 1, 2, 3 and 6.
    const std::string input = "m\np1\n\n\n";
    const std::string expected = std::string(prompts[0]) + prompts[1] + prompts[2] + prompts[5];
    const std::string shownOnce = Enter(input);
    ASSERT_EQ(expected, shownOnce);
    const PatternSetRecord once = entered;

    // No stream for the prompts (an answers file read by the report): none
    // is written anywhere, and the answers are the same.
    FILE* file = tmpfile();
    fwrite(input.data(), 1, input.size(), file);
    rewind(file);
    PatternSetRecord silent;
    EXPECT_EQ("", CaptureStdout([&] { silent = ReadPatternAnswers(file, nullptr); }));
    // memcmp covers the whole record, including the bytes behind each terminator, so equality
    // needs the unused bytes to come out the same in every run too.
    EXPECT_EQ(0, memcmp(&silent, &once, sizeof once));

    // Two streams: each gets every prompt, standard output none.
    rewind(file);
    // This local hides the array of prompt texts from here on; `expected` was built from the array
    // before that.
    FILE* prompts = tmpfile();
    FILE* copy = tmpfile();
    PatternSetRecord twice;
    EXPECT_EQ("", CaptureStdout([&] { twice = ReadPatternAnswers(file, prompts, copy); }));
    EXPECT_EQ(0, memcmp(&twice, &once, sizeof once));
    for (FILE* out : {prompts, copy}) {
        rewind(out);
        EXPECT_EQ(expected, RestOf(out));
        fclose(out);
    }
    fclose(file);
}

TEST(PatternSetTest, EndOfInputBeforeTheFirstPromptGivesEmptyAnswers)
{
    // The end of input counts as an empty answer: the master pattern is skipped, then the empty
    // Pattern1 ends the entry, so two prompts still appear.
    EXPECT_EQ(std::string(prompts[0]) + prompts[1], Enter(""));
    for (int p = 1; p <= 17; ++p)
        EXPECT_EQ(0u, AnswerOfPrompt(p).length) << "prompt " << p;
}

TEST(PatternSetTest, EndOfInputInsideALineKeepsWhatWasTyped)
{
    // The last line has no LF but is kept whole. The next read finds the end, which leaves
    // NestedPattern1 empty and moves on to Pattern2, and that ends the entry in the same way.
    EXPECT_EQ(std::string(prompts[0]) + prompts[1] + prompts[2] + prompts[5], Enter("m\np1 partial"));
    EXPECT_EQ("m", AnswerText(1));
    EXPECT_EQ("p1 partial", AnswerText(2));
    EXPECT_EQ("", AnswerText(3));
    EXPECT_EQ("", AnswerText(6));
}

TEST(PatternSetTest, AnswersAreStoredAsTyped)
{
    // The lone CR LF answers prompt 4, so "a\rb" goes to prompt 6. The final empty line answers
    // prompt 7, and prompt 10 then meets the end of input.
    Enter("*Paris*\r\n   \r\n  two  \n\r\na\rb\r\n\n");
    EXPECT_EQ("*Paris*", AnswerText(1));  // CR LF line end removed
    EXPECT_EQ("   ", AnswerText(2));  // blanks are a pattern
    EXPECT_EQ("  two  ", AnswerText(3));
    EXPECT_EQ("", AnswerText(4));  // a lone CR LF is an empty answer
    EXPECT_EQ("", AnswerText(5)) << "prompt 5 is not shown after an empty NestedPattern2";
    EXPECT_EQ("a\rb", AnswerText(6));  // only the CR right before LF goes
    EXPECT_EQ("", AnswerText(7));
}

TEST(PatternSetTest, LongAnswersKeepTheirFirst271CharactersAndTheCutIsNamed)
{
    struct LongCase {
        std::string line;
        std::string stored;
        const char* warning;
    };
    const std::string x271(271, 'x');
    const char* const none = "";
    // The lengths lie around the limit of 271. A CR in the 272nd place is no overflow if LF
    // follows, so a cut can't be decided by counting bytes alone: 271 characters and CR LF give no
    // warning, while one more character is reported as 272, without the CR. In the last case the
    // CR is the 271st character and, with text after it, is kept as content.
    const LongCase cases[] = {
        {x271, x271, none},
        {x271 + "yyyy", x271, "brindlemox: Master-pattern: answer of 275 bytes cut to 271, the most an answer holds\n"},
        {std::string(2000, 'z'), std::string(271, 'z'),
         "brindlemox: Master-pattern: answer of 2000 bytes cut to 271, the most an answer holds\n"},
        {x271 + "\r", x271, none},  // the CR of CR LF falls beyond the limit
        {x271 + "y\r", x271, "brindlemox: Master-pattern: answer of 272 bytes cut to 271, the most an answer holds\n"},
        {std::string(270, 'x') + "\r", std::string(270, 'x'), none},
        {std::string(270, 'x') + "\rtail", std::string(270, 'x') + "\r",
         "brindlemox: Master-pattern: answer of 275 bytes cut to 271, the most an answer holds\n"},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.line.size());
        std::string warnings;
        // "next" must reach prompt 2, which it does only if the long line is consumed up to its
        // LF.
        Enter(c.line + "\nnext\n", nullptr, &warnings);
        EXPECT_EQ(c.stored, AnswerText(1));
        EXPECT_EQ("next", AnswerText(2)) << "the rest of the long line was not dropped";
        EXPECT_EQ(warnings, c.warning);
    }
}

TEST(PatternSetTest, EveryCutAnswerIsNamedByItsPrompt)
{
    const std::string cut(300, 'c');
    std::string warnings;
    // The lines go to prompts 1, 2, 3, 4, 6 and 7, and prompt 10 meets the end of input. The three
    // cut answers are thus a master, a nested and a main pattern, each named in its own form.
    std::string shown = Enter(cut + "\n" + "p1\n" + cut + "\n\n" + cut + "\n\n", nullptr, &warnings);
    EXPECT_EQ(warnings,
              "brindlemox: Master-pattern: answer of 300 bytes cut to 271, the most an answer holds\n"
              "brindlemox: Pattern1_NestedPattern1: answer of 300 bytes cut to 271, the most an answer holds\n"
              "brindlemox: Pattern2: answer of 300 bytes cut to 271, the most an answer holds\n");
    EXPECT_EQ(shown.find("brindlemox:"), std::string::npos) << "standard output is the prompts alone";
    EXPECT_EQ(AnswerText(6), std::string(271, 'c'));
}

}  // namespace
