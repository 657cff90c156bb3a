/*
 * Checks how the program answers command lines that name no valid job. No arguments gives the
 * usage text with status 0; a wrong command word or too many arguments gives one fixed message
 * with status 1. Both kinds must leave no output file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Process.h"

namespace {

// Compared byte for byte, including the blank first line and the final newline.
const char usageText[] = "\nLZMA Utility 4.65 : Public domain : 2009-02-03\n"
                         "\nUsage:  lzma <e|d> inputFile outputFile\n"
                         "  e: encode file\n"
                         "  d: decode file\n";

TEST(Dispatch, NoArgumentsPrintsExactlyTheUsageText)
{
    TempDir folder;
    ProcessResult run = RunBrindlemox({}, "", folder.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, usageText);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the usage run created a file";
}

// Command words that are not e, E, d or D, and too many arguments: rejected
// before any file is opened, so neither a missing input nor the output
// matters, and no output file appears.
struct IncorrectCase {
    const char* name;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for the two paths
};

void PrintTo(const IncorrectCase& row, std::ostream* out)
{
    *out << row.name;
}

class DispatchIncorrect : public testing::TestWithParam<IncorrectCase> {};

TEST_P(DispatchIncorrect, ReportsIncorrectCommandAndOpensNoFile)
{
    TempDir folder;
    std::vector<std::string> arguments;
    // The table is built before any folder exists, so its placeholders are turned into real paths
    // here. The input is never created: a program that opened it before checking the command would
    // report a missing input instead of the expected message.
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "IN"    ? (folder / "missing-input").string()
                            : argument == "OUT" ? (folder / "output").string()
                                                : argument);
    ProcessResult run = RunBrindlemox(arguments, "", folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "\nError: Incorrect command\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "output"));
}

// DoubledLetter fails if only the first letter is looked at, and EmptyWord covers a word with no
// first letter. The last two rows have a valid command letter, so only the argument count can
// cause the rejection.
INSTANTIATE_TEST_SUITE_P(Commands, DispatchIncorrect,
                         testing::Values(IncorrectCase{"DoubledLetter", {"ee", "IN", "OUT"}},
                                         IncorrectCase{"OtherLetter", {"x", "IN", "OUT"}},
                                         IncorrectCase{"EmptyWord", {"", "IN", "OUT"}},
                                         IncorrectCase{"LetterWithDash", {"-e", "IN", "OUT"}},
                                         IncorrectCase{"FourArguments", {"e", "IN", "OUT", "extra"}},
                                         IncorrectCase{"FiveArguments", {"d", "IN", "OUT", "extra", "more"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
