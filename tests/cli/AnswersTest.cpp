// What a run does with its answers beyond the prompts: a cut answer is named
// on standard error, and the answers typed on a terminal are kept beside the
// HitFiles. Standard output and the HitFiles stay those of a piped run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

namespace {

const char typedAnswersName[] = "Brindlemox.answers.txt";

TEST(Answers, ACutAnswerIsNamedOnStderrAndTheRunTakesItsFirst271Bytes)
{
    SearchRunFolder folder;
    const std::string fits(271, 'x');
    folder.AddLzma("a.lzma", fits + "\n" + fits + "yyyyyyyy\n");
    folder.WriteList("a.lzma\n");
    ProcessResult cut = folder.Run("\n" + fits + "yyyyyyyy\n\n\n");
    const std::string cutHits = folder.HitFile(1);
    ProcessResult fitting = folder.Run("\n" + fits + "\n\n\n");

    EXPECT_EQ(cut.exitStatus, 0);
    EXPECT_EQ(cut.err, "brindlemox: Pattern1: answer of 279 bytes cut to 271, the most an answer holds\n");
    EXPECT_EQ(fitting.err, "");
    EXPECT_EQ(UntimedRunLines(cut.out), UntimedRunLines(fitting.out));
    EXPECT_EQ(cutHits, folder.HitFile(1));
    EXPECT_EQ(cutHits, HitFileHead() + fits + "\n" + hitFileFooter);
}

// Answers typed at the prompts of `brindlemox list.lst > run.log`.
class TypedAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.AddLzma("a.lzma", "a line\nanother\nthe end\n");
        folder.WriteList("a.lzma\n");
    }

    std::filesystem::path InFolder(const std::string& name) const { return folder.dir() / name; }

    void TypedRun()
    {
        ASSERT_TRUE(session.StartProgram("/bin/sh", {"-c", std::string(BRINDLEMOX_BINARY) + " list.lst > run.log"},
                                         folder.dir().path()));
        for (const auto& [prompt, answer] : typed) {
            ASSERT_TRUE(session.WaitForText(prompt)) << session.Output();
            ASSERT_TRUE(session.Send(answer));
        }
        ASSERT_TRUE(session.WaitForExit());
        ASSERT_EQ(session.ExitStatus(), 0) << session.Output();
    }

    const std::vector<std::pair<std::string, std::string>> typed = {
        {"Input Master-pattern(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern1(hit only 'Enter' to skip): ", "*a*\n"},
        {"- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): ", "line\n"},
        {"- Input Pattern1_NestedPattern2(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern2(hit only 'Enter' to skip): ", "*end*\n"},
        {"- Input Pattern2_NestedPattern1(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern3(hit only 'Enter' to skip): ", "\n"},
    };
    const std::string answers = "\n*a*\nline\n\n*end*\n\n\n";
    SearchRunFolder folder;
    PtySession session;
};

TEST_F(TypedAnswers, AreKeptBesideTheHitFilesAndGiveTheSameRunAgain)
{
    TypedRun();
    EXPECT_EQ(ReadFileBytes(InFolder(typedAnswersName)), answers);
    EXPECT_EQ(session.Output().find(std::string("brindlemox: ") + typedAnswersName), std::string::npos)
        << session.Output();
    const std::string logged = ReadFileBytes(InFolder("run.log"));
    const std::string hits1 = folder.HitFile(1), hits2 = folder.HitFile(2);
    EXPECT_NE(hits2.find("the end\n"), std::string::npos) << hits2;

    // Run again from the kept file: the same console text and HitFiles, and
    // the file, which this run reads its answers from, stays.
    ProcessResult again = RunProcess(
        "/bin/sh", {"-c", std::string(BRINDLEMOX_BINARY) + " list.lst < " + typedAnswersName}, "", folder.dir().path());
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(UntimedRunLines(again.out), UntimedRunLines(logged));
    EXPECT_EQ(folder.HitFile(1), hits1);
    EXPECT_EQ(folder.HitFile(2), hits2);
    EXPECT_EQ(ReadFileBytes(InFolder(typedAnswersName)), answers);

    // A run whose answers come from elsewhere leaves no answers of another
    // run beside its HitFiles.
    ProcessResult piped = folder.Run("\n*other*\n\n\n");
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_FALSE(std::filesystem::exists(InFolder(typedAnswersName)));
}

TEST_F(TypedAnswers, AFileThatCannotBeWrittenIsNamedAndTheRunGoesOn)
{
    std::filesystem::create_directory(InFolder(typedAnswersName));
    TypedRun();
    EXPECT_NE(WithoutCarriageReturns(session.Output())
                  .find(std::string("\nbrindlemox: ") + typedAnswersName +
                        ": can't keep the typed answers: Is a directory\n"),
              std::string::npos)
        << session.Output();
    const std::string logged = ReadFileBytes(InFolder("run.log"));
    EXPECT_NE(logged.find("Brindlemox: Done successfully."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(InFolder(typedAnswersName)));
}

}  // namespace
