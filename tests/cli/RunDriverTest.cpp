// The search run's walk over the ListFile, run as the real binary.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/SearchRunSupport.h"

namespace {

using Lines = std::vector<std::string>;

const char noPatterns[] = "";  // end of input: master and Pattern1 come out empty
// Both prompts share one output line because piped answers echo no line end; whatever the program
// prints next continues that same line.
const char promptsWithoutPatterns[] =
    "Input Master-pattern(hit only 'Enter' to skip): Input Pattern1(hit only 'Enter' to skip): ";

// The summary of a run that searched nothing, without its timed lines. (Its
// opening line end ends the line of the last prompt.)
const Lines emptySearchSummary = {
    "Total Lines encountered: 0 ",
    "Total Search(non-mask) function invocations: 0 ",
    "Total Search(MASK i.e. wildcard) function invocations: 0 ",
    "Total MASK i.e. wildcard invocations: 0 ",
    "Total MASK i.e. wildcard hits: 0 ",
    "Total BoyerMooreHorspool invocations: 0 ",
    "Total BoyerMooreHorspool(whole chunks, not lines) hits: 0 ",
    "Total KarpRabinVont invocations: 0 ",
    "Total KarpRabinVont(whole chunks, not lines) hits: 0 ",
};

// Lets an expected output be written as blocks of lines, joined in the order given.
Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The three lines from "Allocated memory" up to the prompts, the last of them empty. listSize is
// the size of the ListFile in bytes, 0 for an empty one.
Lines Head(size_t listSize)
{
    return {"Allocated memory for DEcoded file in MB: 256",
            "Size of input file with files for Brindlemoxing: " + std::to_string(listSize), ""};
}

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RunDriver, EmptyListFileRunsNothingAndSucceeds)
{
    SearchRunFolder folder;
    folder.WriteList("");
    ProcessResult run = folder.Run(noPatterns);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(UntimedRunLines(run.out),
              Concat({Head(0), {promptsWithoutPatterns}, emptySearchSummary, {"Brindlemox: Done successfully."}}));
    // The expected lines above leave the timed ones out, so these two are looked up in the raw
    // output. Exactly 0 clocks can be demanded because no file was decoded or searched.
    EXPECT_NE(run.out.find("Total Rough Upload and Decode time: 0 clocks\n"), std::string::npos);
    EXPECT_NE(run.out.find("Total Rough Search time: 0 clocks\n"), std::string::npos);
}

TEST(RunDriver, HelpScreenOpensTheRunAndTheMessagesComeInOrder)
{
    SearchRunFolder folder;
    folder.AddLzma("one.lzma", "alpha\nbeta\n");
    folder.WriteList("one.lzma\n");
    ProcessResult run = folder.Run(noPatterns);
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(run.out.rfind("Brindlemox(LZMA Sentence_Dumper), revision 17++, written by ", 0), 0u);
    Lines lines = LinesFrom(run.out, "Allocated memory");
    // Guards the fixed indices below, which go up to 6.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], std::string(promptsWithoutPatterns) + "Processing one.lzma ...");
    EXPECT_EQ(lines[4], "Doing DECODE from HDD to RAM ...");
    EXPECT_EQ(lines[5].rfind("Overall decode performance so far: ", 0), 0u);
    // The figures depend on the machine, so only the length is compared: each number must keep the
    // fixed width of 000,000.
    EXPECT_EQ(lines[5].size(), std::string("Overall decode performance so far: 000,000KB/clock(EN) or "
                                           "000,000KB/clock(DE)")
                                   .size());
    EXPECT_EQ(lines[6], "");  // the summary's opening empty line
    EXPECT_EQ(lines.back(), "Brindlemox: Done successfully.");
}

struct ListCase {
    const char* name;
    std::string list;  // may name a.lzma, b.lzma, c.lzma
    Lines processed;  // the entries processed, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it, the struct would be shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListFileWalk : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListFileWalk, ProcessesExactlyTheCompleteEntries)
{
    SearchRunFolder folder;
    // All three files exist in every case, so an entry processed by mistake appears in the list
    // instead of ending the run as a missing file.
    for (const char* name : {"a.lzma", "b.lzma", "c.lzma"})
        folder.AddLzma(name, std::string("text of ") + name + "\n");
    folder.WriteList(GetParam().list);
    ProcessResult run = folder.Run(noPatterns);
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    Lines processed;
    for (const auto& line : SplitLines(run.out)) {
        // Searched for anywhere in the line, since the first message follows the prompts on their
        // line.
        size_t at = line.find("Processing ");
        // Cuts off "Processing " (11 characters) and " ..." (4). In "Processing a.lzma ...", 21
        // characters long, that leaves 6: "a.lzma".
        if (at != std::string::npos)
            processed.push_back(line.substr(at + 11, line.size() - at - 11 - 4));
    }
    // Comparing whole vectors checks order and repeats too, as SameFileTwice needs.
    EXPECT_EQ(processed, GetParam().processed);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Done successfully.");
}

// The cases pin down the parsing rules: an LF completes an entry, a CR is dropped wherever it
// stands, empty lines name nothing, and text after the last LF is ignored.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListFileWalk,
    ::testing::Values(ListCase{"Lf", "a.lzma\nb.lzma\n", {"a.lzma", "b.lzma"}},
                      ListCase{"CrLf", "a.lzma\r\nb.lzma\r\n", {"a.lzma", "b.lzma"}},
                      ListCase{"CrInsideNameDropped", "a.l\rzma\n", {"a.lzma"}},
                      ListCase{"BlankLinesSkipped", "\n\r\na.lzma\n\n\nc.lzma\n\n", {"a.lzma", "c.lzma"}},
                      ListCase{"LastLineWithoutLfNeverProcessed", "a.lzma\nb.lzma", {"a.lzma"}},
                      ListCase{"OnlyLineWithoutLf", "c.lzma", {}},
                      ListCase{"SameFileTwice", "b.lzma\nb.lzma\n", {"b.lzma", "b.lzma"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A path of exactly `length` characters below the folder: nested folders of
// 200-character names, then a file name that makes up the rest.
std::string NestedPath(size_t length)
{
    std::string path;
    // Stopping at 201 or fewer leaves at least one character for the file name. For 2048, ten
    // rounds add 2010 characters and 38 remain for the name.
    while (length - path.size() > 201)
        path += std::string(200, 'd') + "/";
    path += std::string(length - path.size(), 'f');
    return path;
}

TEST(RunDriver, EntriesUpTo2048CharactersAreProcessedLongerOnesSkipped)
{
    SearchRunFolder folder;
    std::string name2048 = NestedPath(2048);
    ASSERT_EQ(name2048.size(), 2048u);
    folder.AddLzma(name2048, "long name\n");
    // The same file through a doubled slash: 2049 characters, so skipped.
    size_t slash = name2048.find('/');
    // The system treats the doubled slash as one, so this path does lead to an existing file. Only
    // its length can be the reason it is not processed; a file that could not be opened would end
    // the run with status 1.
    std::string name2049 = name2048.substr(0, slash) + "/" + name2048.substr(slash);
    folder.AddLzma("after.lzma", "after\n");
    // The overlong entry stands first, so the two after it show that skipping it does not disturb
    // the reading of later entries.
    folder.WriteList(name2049 + "\n" + name2048 + "\n" + "after.lzma\n");
    ProcessResult run = folder.Run(noPatterns);
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("Processing " + name2048 + " ...\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Processing " + name2049), std::string::npos);
    EXPECT_NE(run.out.find("Processing after.lzma ...\n"), std::string::npos);
}

// Unlike a file that fails to decode, one that cannot be opened stops the walk: c.lzma exists but
// is not reached, and no summary is printed.
TEST(RunDriver, MissingListedFileEndsTheRunAtOnce)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "a\n");
    folder.AddLzma("c.lzma", "c\n");
    folder.WriteList("a.lzma\nmissing.lzma\nc.lzma\n");
    ProcessResult run = folder.Run(noPatterns);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(EndsWith(run.out, "Brindlemox: Can't open missing.lzma file.\n")) << run.out;
    EXPECT_EQ(run.out.find("Processing c.lzma"), std::string::npos);
    EXPECT_EQ(run.out.find("Total Lines encountered"), std::string::npos);
}

TEST(RunDriver, ListedFolderIsAFileThatCannotBeOpened)
{
    SearchRunFolder folder;
    // Linux lets a directory be opened for reading, so a successful open alone does not prove that
    // an entry is a file.
    std::filesystem::create_directory(folder.dir() / "folder.lzma");
    folder.WriteList("folder.lzma\n");
    ProcessResult run = folder.Run(noPatterns);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(EndsWith(run.out, "Brindlemox: Can't open folder.lzma file.\n")) << run.out;
}

TEST(RunDriver, MissingListFile)
{
    SearchRunFolder folder;
    ProcessResult run = folder.Run(noPatterns, {"nolist.lst"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Can't open nolist.lst file.");
    // The ListFile is opened before any HitFile is created, so a wrong name leaves no empty
    // results behind.
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "Brindlemox.hits.pattern1.html"));
}

TEST(RunDriver, LoneOptionNamesNoListFile)
{
    SearchRunFolder folder;
    // As the sole argument, an option is still taken as an option and not as the name of a list.
    ProcessResult run = folder.Run(noPatterns, {"-SA4"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(SplitLines(run.out).back().find("No list file was named"), std::string::npos);
}

TEST(RunDriver, OptionsBeforeTheListAreTakenAndTheLastNameIsTheList)
{
    SearchRunFolder folder;
    // The list itself is named like an option. In the first run below, -SA1 is the option and -SA3
    // the file.
    folder.WriteList("", "-SA3");
    ProcessResult run = folder.Run(noPatterns, {"-SA1", "-SA3"});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    // The same -SA3 now stands before the last argument and counts as an option, although a file
    // of that name exists; -SA2 is looked for as the list.
    ProcessResult ignored = folder.Run(noPatterns, {"-SA3", "-SA2"});
    EXPECT_EQ(ignored.exitStatus, 1);
    EXPECT_EQ(SplitLines(ignored.out).back(), "Brindlemox: Can't open -SA2 file.");
}

TEST(RunDriver, DamagedFileGivesStatus13AndTheRunGoesOn)
{
    SearchRunFolder folder;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line number " + std::to_string(i) + " of the damaged file\n";
    folder.AddLzma("damaged.lzma", text);
    std::string bytes = ReadFileBytes(folder.dir() / "damaged.lzma");
    bytes.resize(bytes.size() / 2);  // coded data end before the declared size
    folder.AddFile("damaged.lzma", bytes);
    folder.AddLzma("good.lzma", "fine\n");
    folder.WriteList("damaged.lzma\ngood.lzma\n");
    // The first answer leaves the master pattern empty, and "*" as Pattern1 hits every line, so
    // the HitFile shows exactly what text was searched.
    ProcessResult run = folder.Run("\n*\n");
    // The failure is remembered to the end: the good file decoded after it does not reset the
    // status.
    EXPECT_EQ(run.exitStatus, 13);
    EXPECT_NE(run.out.find("Processing good.lzma ...\n"), std::string::npos);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Done unsuccessfully(with decompress errors)?!");
    // The damaged file's decodable lines were searched, and only those.
    std::string hits = folder.HitFile(1).substr(HitFileHead().size());
    EXPECT_EQ(hits.rfind("line number 0 of the damaged file\n", 0), 0u);
    EXPECT_NE(hits.find("fine\n"), std::string::npos);
    EXPECT_LT(hits.size(), text.size());
}

TEST(RunDriver, FilesThatFailBeforeDecodingAreSearchedOverNothing)
{
    SearchRunFolder folder;
    folder.AddLzma("first.lzma", "first file text\n");
    // The explicit lengths here and below are needed because the literals contain zero bytes, at
    // which a plain conversion to std::string would stop.
    folder.AddFile("short.lzma", std::string("\x5d\x00\x00", 3));  // header cut short
    // An LZMA properties byte must be below 225; 0xe1 is 225, the smallest value out of range.
    folder.AddFile("badprops.lzma", std::string("\xe1\x00\x00\x00\x01\x05\0\0\0\0\0\0\0", 13));
    std::string headerOnly("\x5d\x00\x00\x00\x01\0\0\0\0\0\0\0\0", 13);  // declares 0 bytes
    folder.AddFile("empty.lzma", headerOnly);
    // The good file must come first, so that its text is in memory when the others fail.
    folder.WriteList("first.lzma\nshort.lzma\nbadprops.lzma\nempty.lzma\n");
    ProcessResult run = folder.Run("\n*\n");
    EXPECT_EQ(run.exitStatus, 13);
    // Only the first file's line is a hit: no later file is searched over
    // the text that the first one left in memory.
    EXPECT_EQ(folder.HitFile(1), HitFileHead() + "first file text\n" + hitFileFooter);
    // A second search over the leftover text would raise this count above 1.
    EXPECT_NE(run.out.find("Total Lines encountered: 1 \n"), std::string::npos);
}

TEST(RunDriver, HeaderOnlyContainerDeclaringZeroDecodesCleanly)
{
    SearchRunFolder folder;
    // With a declared size of 0 the output is complete before any coded data is needed, so the
    // missing data is no error here, unlike in the damaged file cut in half.
    folder.AddFile("empty.lzma", std::string("\x5d\x00\x00\x00\x01\0\0\0\0\0\0\0\0", 13));
    folder.WriteList("empty.lzma\n");
    ProcessResult run = folder.Run("\n*\n");
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("Found 0 case-insensitive and unexact matches(hits), so far.\n"), std::string::npos);
    // Without a hit the file holds its head alone; hitFileFooter is expected only where there were
    // hits, as in the previous test.
    EXPECT_EQ(folder.HitFile(1), HitFileHead());
}

}  // namespace
