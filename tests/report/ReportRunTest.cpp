#include <gtest/gtest.h>

#include <string>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"

// A real run of the binary, its console saved as a log, then the report
// program over the log, the answers and the run's folder.

namespace {

const std::string answers = "*\n*take*\n\n*\nwould\n\n\n";
const std::string tricky = "we take &lt;b&gt; &amp; caf\xE9\tas \"is\"";

struct ReportedRun {
    SearchRunFolder folder;
    ProcessResult run, report;

    std::string Output(const std::string& name) const { return ReadFileBytes(folder.dir() / "report" / name); }
};

void RunAndReport(ReportedRun& r, const std::string& extraLzma)
{
    r.folder.AddLzma("one.lzma", "to take a walk\nnothing here\n" + tricky + "\r\n");
    r.folder.AddLzma("two.lzma", "I would take it\nwould not\nno\n");
    std::string list = "one.lzma\ntwo.lzma\n";
    if (!extraLzma.empty()) {
        r.folder.AddFile("broken.lzma", extraLzma);
        list += "broken.lzma\n";
    }
    r.folder.WriteList(list);
    r.folder.AddFile("answers.in", answers);
    r.run = r.folder.Run(answers);
    r.folder.AddFile("run.log", r.run.out);
    r.report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "--answers", "answers.in", "-o", "report"}, "",
                          r.folder.dir().path());
}

TEST(BrindlemoxReport, CountsAndExactLinesOfARealRun)
{
    ReportedRun r;
    RunAndReport(r, "");
    ASSERT_EQ(r.run.exitStatus, 0) << r.run.out;
    ASSERT_EQ(r.report.exitStatus, 0) << r.report.err;
    EXPECT_EQ(r.report.err, "");

    std::string summary = r.Output("summary.json");
    EXPECT_NE(summary.find("\"outcome\": \"success\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"files\": 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"hits\": 5"), std::string::npos) << summary;
    EXPECT_NE(summary.find("{\"group\": 1, \"hits\": 3, \"hitFileRecords\": 3, \"mainPattern\": \"*take*\""),
              std::string::npos) << summary;
    EXPECT_NE(summary.find("{\"group\": 2, \"hits\": 2, \"hitFileRecords\": 2, \"mainPattern\": \"*\", "
                           "\"nestedPatterns\": [\"would\"]}"),
              std::string::npos) << summary;
    EXPECT_NE(summary.find("\"decodeFailures\": []"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"Total Lines encountered\": {\"value\": "), std::string::npos) << summary;

    std::string csv = r.Output("hits.csv");
    EXPECT_NE(csv.find("2,1,\"one.lzma\",\"we take &lt;b&gt; &amp; caf\\xE9\tas \"\"is\"\"\r\"\r\n"),
              std::string::npos) << csv;
    std::string jsonl = r.Output("hits.jsonl");
    EXPECT_NE(jsonl.find("{\"number\":4,\"group\":2,\"file\":\"two.lzma\",\"line\":{\"text\":\"I would take it\"}}"),
              std::string::npos) << jsonl;

    std::string page = r.Output("hits/page-0001.html");
    EXPECT_NE(page.find("we take &amp;lt;b&amp;gt; &amp;amp; caf<span class=\"raw\">\\xE9</span>\tas "
                        "&quot;is&quot;<span class=\"raw\">\\r</span>"),
              std::string::npos) << page;
    std::string index = r.Output("index.html");
    EXPECT_NE(index.find("<td class=\"count\" id=\"total-hits\">5</td>"), std::string::npos);
    EXPECT_NE(index.find("<svg"), std::string::npos);
    EXPECT_EQ(index.find("<script"), std::string::npos);
}

TEST(BrindlemoxReport, NamesTheFileThatDidNotDecode)
{
    ReportedRun r;
    RunAndReport(r, std::string("\x5d\x00\x00\x00\x01\x10\x00\x00\x00\x00\x00\x00\x00garbage", 20));
    ASSERT_EQ(r.run.exitStatus, 13) << r.run.out;
    ASSERT_EQ(r.report.exitStatus, 0) << r.report.err;
    std::string summary = r.Output("summary.json");
    EXPECT_NE(summary.find("\"outcome\": \"decode-errors\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"decodeFailures\": [{\"file\": \"broken.lzma\""), std::string::npos) << summary;
    EXPECT_NE(r.Output("index.html").find("<span class=\"t\">broken.lzma</span>: "), std::string::npos);
}

TEST(BrindlemoxReport, WarnsOfAnswersAndHitFilesOfAnotherRun)
{
    ReportedRun r;
    RunAndReport(r, "");
    r.folder.AddFile("other.in", "\n*\n\n\n");
    r.folder.AddFile("Brindlemox.hits.pattern2.html", HitFileHead() + "a line of another run\n");
    ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "other.in", "-o", "report"}, "",
                                      r.folder.dir().path());
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_NE(report.err.find("the answers file gives 1 pattern groups, the run's prompts show 2"),
              std::string::npos) << report.err;
    EXPECT_NE(report.err.find("Brindlemox.hits.pattern2.html holds 1 hit lines; the log shows 2, not all the same"),
              std::string::npos) << report.err;
    EXPECT_NE(r.Output("index.html").find("<p class=\"warning\">Brindlemox.hits.pattern2.html holds"),
              std::string::npos);
}

TEST(BrindlemoxReport, RefusesWhatIsNotARunLog)
{
    TempDir dir;
    WriteFileBytes(dir / "other.log", "hello\n");
    ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"other.log"}, "", dir.path());
    EXPECT_EQ(report.exitStatus, 1);
    EXPECT_NE(report.err.find("is not the console log of a search run"), std::string::npos) << report.err;
    EXPECT_EQ(RunProcess(BRINDLEMOX_REPORT_BINARY, {}, "", dir.path()).exitStatus, 2);
    EXPECT_EQ(RunProcess(BRINDLEMOX_REPORT_BINARY, {"other.log", "--page-size", "0"}, "", dir.path()).exitStatus, 2);
}

}  // namespace
