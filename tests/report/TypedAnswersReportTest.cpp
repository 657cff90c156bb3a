/*
 * Drives the search program through a pseudo-terminal, answering its prompts as a user would, then
 * runs the report program on the log. The log alone does not supply the patterns, so the report
 * must take them from what the run kept in the same folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

// A run whose answers were typed on the terminal, its console in a log: the
// report finds the patterns in the answers the run kept beside its HitFiles.

namespace {

TEST(BrindlemoxReport, FindsTheAnswersATypedRunKept)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "a line\nanother\nthe end\n");
    folder.WriteList("a.lzma\n");
    PtySession session;
    // Only standard output goes to the log. The prompts must still reach the terminal, where the
    // loop below waits for them.
    ASSERT_TRUE(session.StartProgram("/bin/sh", {"-c", std::string(BRINDLEMOX_BINARY) + " list.lst > run.log"},
                                     folder.dir().path()));
    // In the order the program asks. A bare Enter skips the master pattern, then ends the nested
    // patterns, then the patterns.
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"Input Master-pattern(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern1(hit only 'Enter' to skip): ", "*a*\n"},
        {"- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): ", "line\n"},
        {"- Input Pattern1_NestedPattern2(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern2(hit only 'Enter' to skip): ", "\n"},
    };
    for (const auto& [prompt, answer] : typed) {
        // Each answer is sent only once its prompt has appeared.
        ASSERT_TRUE(session.WaitForText(prompt)) << session.Output();
        ASSERT_TRUE(session.Send(answer));
    }
    ASSERT_TRUE(session.WaitForExit());
    ASSERT_EQ(session.ExitStatus(), 0) << session.Output();

    ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-o", "report"}, "", folder.dir().path());
    EXPECT_EQ(report.exitStatus, 0) << report.err;
    EXPECT_EQ(report.err, "");
    std::string summary = ReadFileBytes(folder.dir() / "report" / "summary.json");
    EXPECT_NE(summary.find("\"mainPattern\": \"*a*\", \"nestedPatterns\": [\"line\"]"), std::string::npos) << summary;
    std::string index = ReadFileBytes(folder.dir() / "report" / "index.html");
    EXPECT_EQ(index.find("The log does not hold the patterns"), std::string::npos);
}

}  // namespace
