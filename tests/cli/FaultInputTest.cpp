// Strange input that the user did not mean, with the real binary: odd bytes
// in the ListFile, standard input that ends or is closed at any prompt, and
// the longest patterns against the worst lines. Each gives its documented
// message and status and nothing on standard error (where a sanitizer would
// report), and keeps what was written before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/cli/SearchRunSupport.h"

namespace {

using Lines = std::vector<std::string>;

const std::string promptEnd = "(hit only 'Enter' to skip): ";

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names after "Processing " in the order the run printed them.
Lines Processed(const std::string& out)
{
    Lines names;
    for (const auto& line : SplitLines(out)) {
        size_t at = line.find("Processing ");
        if (at != std::string::npos && line.size() >= at + 15)
            names.push_back(line.substr(at + 11, line.size() - at - 15));
    }
    return names;
}

std::string Records(const Lines& lines)
{
    std::string records;
    for (const auto& line : lines)
        records += line + "\n";
    return records;
}

const std::string highName = "caf\xe9\xff\x80.lzma";

struct ListCase {
    const char* name;
    std::string list;
    Lines processed;
    int status;
    std::string lastLine;
    Lines hits;  // HitFile 1 of Pattern1 "*": one record per line of the files processed
};

void PrintTo(const ListCase& row, std::ostream* out)
{
    *out << row.name;
}

class ListFileBytes : public testing::TestWithParam<ListCase> {};

TEST_P(ListFileBytes, NamesAreTakenUpToTheirFirstNulAndByteForByte)
{
    const ListCase& row = GetParam();
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "text of a\n");
    folder.AddLzma("b.lzma", "text of b\n");
    folder.AddLzma(highName, "text of the high name\n");
    folder.WriteList(row.list);
    for (int processors : {1, 0}) {
        SCOPED_TRACE(processors == 1 ? "one processor" : "all processors");
        ProcessResult run = folder.Run("\n*\n\n", {"list.lst"}, processors);
        EXPECT_EQ(run.exitStatus, row.status);
        // The name that could not be opened, and why, on standard error.
        const std::string cantOpen = "Brindlemox: Can't open ";
        std::string err;
        if (row.lastLine.rfind(cantOpen, 0) == 0)
            err = "brindlemox: " + row.lastLine.substr(cantOpen.size(), row.lastLine.size() - cantOpen.size() - 6) +
                  ": No such file or directory\n";
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(Processed(run.out), row.processed);
        EXPECT_TRUE(EndsWith(run.out, row.lastLine + "\n")) << "the run does not end with: " << row.lastLine;
        // A run that ended on a name keeps the hits before it, without footer.
        std::string expected = HitFileHead() + Records(row.hits);
        if (row.status == 0 && !row.hits.empty())
            expected += hitFileFooter;
        EXPECT_EQ(folder.HitFile(1), expected);
    }
}

const std::string done = "Brindlemox: Done successfully.";

INSTANTIATE_TEST_SUITE_P(
    Lists, ListFileBytes,
    testing::Values(
        ListCase{"NulEndsTheName",
                 std::string("a.lzma\0junk\nb.lzma\r\0\r\n", 22),
                 {"a.lzma", "b.lzma"},
                 0,
                 done,
                 {"text of a", "text of b"}},
        ListCase{"LineOfOnlyNulNamesNothing",
                 std::string("a.lzma\n\0\nb.lzma\n", 17),
                 {"a.lzma"},
                 1,
                 "Brindlemox: Can't open  file.",
                 {"text of a"}},
        ListCase{"HighBytesInAName",
                 highName + "\nb.lzma\n",
                 {highName, "b.lzma"},
                 0,
                 done,
                 {"text of the high name", "text of b"}},
        ListCase{"MissingNameOfHighBytes",
                 "a.lzma\n\x80\x81\xfe\xff\nb.lzma\n",
                 {"a.lzma"},
                 1,
                 "Brindlemox: Can't open \x80\x81\xfe\xff file.",
                 {"text of a"}},
        ListCase{"HighByteThenNul", std::string("\xff\0\x80\n", 4), {}, 1, "Brindlemox: Can't open \xff file.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The program with its arguments, stopped after 120 s (status 124), so that
// a hang fails the test instead of holding up the suite.
ProcessResult RunWithTimeout(const std::vector<std::string>& args, const std::string& answers,
                             const SearchRunFolder& folder, int processors = 0)
{
    std::vector<std::string> all = {"120", BRINDLEMOX_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/timeout", all, answers, folder.dir().path(), processors);
}

// A listed file that is not a regular file is read for what it delivers, at
// its turn, by the walk alone: the empty device and a FIFO without a writer
// give an empty stream (a decode failure: the run goes on), a FIFO that
// carries a container is decoded. Only a folder ends the run.
TEST(ListedNonRegularFiles, AreReadAtTheirTurn)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "text of a\n");
    folder.AddLzma("b.lzma", "text of b\n");
    const std::string carried = ReadFileBytes(folder.dir() / "a.lzma");
    ASSERT_EQ(mkfifo((folder.dir() / "empty.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder.dir() / "carrying.fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.dir() / "folder");
    const std::string failed = "Brindlemox: Done unsuccessfully(with decompress errors)?!\n";
    const struct {
        const char* name;
        std::string list;
        int status;
        Lines processed;
        std::string lastLine;
        Lines hits;
    } cases[] = {
        {"the empty device",
         "a.lzma\n/dev/null\nb.lzma\n",
         13,
         {"a.lzma", "/dev/null", "b.lzma"},
         failed,
         {"text of a", "text of b"}},
        {"a FIFO without a writer",
         "a.lzma\nempty.fifo\nb.lzma\n",
         13,
         {"a.lzma", "empty.fifo", "b.lzma"},
         failed,
         {"text of a", "text of b"}},
        {"a FIFO carrying a container",
         "b.lzma\ncarrying.fifo\nb.lzma\n",
         0,
         {"b.lzma", "carrying.fifo", "b.lzma"},
         "Brindlemox: Done successfully.\n",
         {"text of b", "text of a", "text of b"}},
        {"a folder", "a.lzma\nfolder\nb.lzma\n", 1, {"a.lzma"}, "Brindlemox: Can't open folder file.\n", {"text of a"}},
    };
    for (const auto& c : cases) {
        folder.WriteList(c.list);
        for (int processors : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (processors == 1 ? ", one processor" : ", all processors"));
            // The container waits in the FIFO, whose write end this test
            // holds open, so the walk finds it there at its turn.
            int writer = open((folder.dir() / "carrying.fifo").c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, carried.data(), carried.size()), ssize_t(carried.size()));
            ProcessResult run = RunWithTimeout({"list.lst"}, "\n*\n\n", folder, processors);
            close(writer);
            EXPECT_EQ(run.exitStatus, c.status) << run.out;
            EXPECT_EQ(Processed(run.out), c.processed);
            EXPECT_TRUE(EndsWith(run.out, c.lastLine)) << run.out;
            std::string expected = HitFileHead() + Records(c.hits);
            if (c.status != 1)
                expected += hitFileFooter;
            EXPECT_EQ(folder.HitFile(1), expected);
        }
    }
}

// A listed name that turns from a regular file into a FIFO and back while
// runs go on: the run never waits for a writer. Each run is stopped after
// 120 s, so a hang fails the test.
TEST(ListedNonRegularFiles, SwappedUnderTheRunNeverHang)
{
    SearchRunFolder folder;
    folder.AddLzma("real.lzma", "text of the file\n");
    std::string list;
    for (int i = 0; i < 40; ++i)
        list += "x.lzma\n";
    folder.WriteList(list);
    const auto dir = folder.dir().path();
    ASSERT_EQ(link((dir / "real.lzma").c_str(), (dir / "x.lzma").c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) {
            unlink((dir / "f.tmp").c_str());
            if (mkfifo((dir / "f.tmp").c_str(), 0600) == 0)
                rename((dir / "f.tmp").c_str(), (dir / "x.lzma").c_str());
            unlink((dir / "r.tmp").c_str());
            if (link((dir / "real.lzma").c_str(), (dir / "r.tmp").c_str()) == 0)
                rename((dir / "r.tmp").c_str(), (dir / "x.lzma").c_str());
        }
    });
    for (int round = 0; round < 6; ++round) {
        for (int processors : {1, 3}) {
            ProcessResult run = RunWithTimeout({"list.lst"}, "\n*\n\n", folder, processors);
            EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 13)
                << "status " << run.exitStatus << " on " << processors << " processors:\n"
                << run.out;
            EXPECT_EQ(Processed(run.out).size(), 40u);
        }
    }
    stop.store(true);
    swapper.join();
}

TEST(ListFileFolder, CannotBeOpened)
{
    // A folder opens for reading here, and measures as 2^63 - 1 bytes.
    SearchRunFolder folder;
    std::filesystem::create_directory(folder.dir() / "lists");
    ProcessResult run = RunWithTimeout({"lists"}, "\n*\n\n", folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "brindlemox: lists: Is a directory\n");
    EXPECT_TRUE(EndsWith(run.out, "Brindlemox: Can't open lists file.\n")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "Brindlemox.hits.pattern1.html"));
}

// Standard input that ends after the first k answers, for every k: the run
// goes on with the patterns entered so far. Every answer is non-empty, so
// every prompt is shown while answers last; the groups' nested patterns are
// letters, and the text has a line for each set of them.
const Lines allAnswers = {"*", "*", "a", "b", "c", "*", "d", "e", "f", "*", "g", "h", "i", "*", "j", "k", "l"};
const Lines textLines = {"x", "a", "ab", "abc", "d", "de", "def", "g", "gh", "ghi", "j", "jk", "jkl"};

struct Entered {
    size_t prompts = 0;
    std::vector<Lines> groups;  // the nested patterns of each group entered
};

// The prompts and groups that answers give, answers past the end being empty.
Entered EnteredFrom(const Lines& answers)
{
    Entered entered;
    size_t next = 0;
    auto ask = [&]() -> std::string {
        ++entered.prompts;
        return next < answers.size() ? answers[next++] : std::string();
    };
    ask();  // the master pattern
    for (int group = 0; group < 4; ++group) {
        if (ask().empty())
            break;
        Lines nested;
        for (int n = 0; n < 3; ++n) {
            std::string answer = ask();
            if (answer.empty())
                break;
            nested.push_back(answer);
        }
        entered.groups.push_back(nested);
    }
    return entered;
}

Lines LinesHolding(const Lines& nested)
{
    Lines kept;
    for (const auto& line : textLines) {
        bool all = true;
        for (const auto& part : nested)
            all = all && line.find(part) != std::string::npos;
        if (all)
            kept.push_back(line);
    }
    return kept;
}

struct InputEnd {
    size_t complete;  // answers given with their line end
    bool partialAfter;  // then one more answer without its line end
};

void PrintTo(const InputEnd& row, std::ostream* out)
{
    *out << row.complete << (row.partialAfter ? " and a partial line" : "");
}

class InputEndsAtAPrompt : public testing::TestWithParam<InputEnd> {};

TEST_P(InputEndsAtAPrompt, RunEndsNormallyWithTheGroupsEnteredSoFar)
{
    const InputEnd& row = GetParam();
    SearchRunFolder folder;
    folder.AddLzma("t.lzma", Records(textLines));
    folder.WriteList("t.lzma\n");
    std::string input;
    Lines given(allAnswers.begin(), allAnswers.begin() + long(row.complete));
    for (const auto& answer : given)
        input += answer + "\n";
    if (row.partialAfter) {
        input += allAnswers[row.complete];
        given.push_back(allAnswers[row.complete]);
    }
    const Entered entered = EnteredFrom(given);

    ProcessResult run = folder.Run(input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Count(run.out, promptEnd), entered.prompts);
    EXPECT_EQ(SplitLines(run.out).back(), done);
    for (int k = 1; k <= 4; ++k) {
        std::string expected = HitFileHead();
        if (size_t(k) <= entered.groups.size())
            expected += Records(LinesHolding(entered.groups[k - 1])) + hitFileFooter;
        EXPECT_EQ(folder.HitFile(k), expected) << "HitFile " << k;
    }
}

std::vector<InputEnd> InputEnds()
{
    std::vector<InputEnd> ends;
    for (size_t k = 0; k <= allAnswers.size(); ++k) {
        ends.push_back({k, false});
        if (k < allAnswers.size())
            ends.push_back({k, true});
    }
    return ends;
}

INSTANTIATE_TEST_SUITE_P(Answers, InputEndsAtAPrompt, testing::ValuesIn(InputEnds()), [](const auto& info) {
    return "After" + std::to_string(info.param.complete) + (info.param.partialAfter ? "AndAPartialLine" : "");
});

TEST(ClosedStandardInput, ReadsAsAtItsEndAndLeavesTheListFileAlone)
{
    // Started with no standard input at all, the program must not take the
    // ListFile for it: a list longer than one read of the prompts would take.
    SearchRunFolder folder;
    const std::string name = "a-file-with-a-long-name-for-the-list.lzma";
    folder.AddLzma(name, "text of a\n");
    std::string list;
    for (int i = 0; i < 150; ++i)
        list += name + "\n";
    ASSERT_GT(list.size(), 4096u);
    folder.WriteList(list);
    ProcessResult run =
        RunProcess("/bin/sh", {"-c", "exec \"$0\" list.lst <&-", BRINDLEMOX_BINARY}, "", folder.dir().path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Count(run.out, promptEnd), 2u);
    EXPECT_EQ(Processed(run.out), Lines(150, name));
    EXPECT_EQ(run.out.find("Doing SEARCH"), std::string::npos);
    EXPECT_EQ(SplitLines(run.out).back(), done);
}

// Patterns of 271 bytes, the most an answer holds, made of '*' and '@',
// against lines of 960 bytes, the longest searched. A matcher that tried
// every way the wildcards can take bytes would need about 2^271 steps for
// 271 '@' against the line of 960 'a', and more than C(960, 135) for
// "*a" x 135 then "b"; the run must finish at once and answer right.
TEST(LongestPatterns, FinishAndFindExactlyTheirLines)
{
    const std::string a960(960, 'a');
    const std::string ab960 = std::string(959, 'a') + "b";
    const std::string aCr960 = std::string(959, 'a') + "\r";
    const std::string a271(271, 'a');
    const std::string a272(272, 'a');
    const std::string b961(961, 'b');  // too long: never searched
    SearchRunFolder folder;
    folder.AddLzma("w.lzma", Records({a960, ab960, aCr960, a271, a272, b961}));
    folder.WriteList("w.lzma\n");

    std::string starsAndAts;
    for (int i = 0; i < 135; ++i)
        starsAndAts += "*@";
    starsAndAts += "*";
    std::string starAs;
    for (int i = 0; i < 135; ++i)
        starAs += "*a";
    starAs += "b";
    const std::string ats(271, '@');
    const std::string atsThenStars = std::string(135, '@') + std::string(136, '*');
    const std::string nested = std::string(270, 'a') + "b";
    // Pattern4 is typed 1000 bytes long: its first 271 are kept.
    const std::string tooLong = ats + std::string(729, 'x');
    ASSERT_EQ(starsAndAts.size(), 271u);
    ASSERT_EQ(starAs.size(), 271u);
    const std::string answers =
        starsAndAts + "\n" + ats + "\n\n" + starAs + "\n\n" + atsThenStars + "\n" + nested + "\n\n" + tooLong + "\n\n";
    const std::string expected[4] = {a271 + "\n", ab960 + "\n", ab960 + "\n", a271 + "\n"};

    for (std::string option : {"", "-SA1", "-SA2", "-SA3", "-SA4"}) {
        SCOPED_TRACE(option.empty() ? "default search" : option);
        std::vector<std::string> args;
        if (!option.empty())
            args.push_back(option);
        args.push_back("list.lst");
        ProcessResult run = RunWithTimeout(args, answers, folder);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The cut answer is named; the 271-byte ones are whole.
        EXPECT_EQ(run.err, "brindlemox: Pattern4: answer of 1000 bytes cut to 271, the most an answer holds\n");
        EXPECT_EQ(SplitLines(run.out).back(), done);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(folder.HitFile(k), HitFileHead() + expected[k - 1] + hitFileFooter) << "HitFile " << k;
    }
}

}  // namespace
