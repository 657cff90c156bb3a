#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/PeerPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

// A real run of the binary, its console saved as a log, then the report
// program over the log, the answers and the run's folder.

namespace {

// One line answers one prompt, and an empty line skips it: the master pattern, group 1 with its
// nested pattern left empty, group 2 with the nested pattern "would" and an empty second one, and
// an empty third group that ends the input.
const std::string answers = "*\n*take*\n\n*\nwould\n\n\n";
// A header that promises text, then no valid stream.
const std::string brokenLzma("\x5d\x00\x00\x00\x01\x10\x00\x00\x00\x00\x00\x00\x00garbage", 20);
// Text that already looks escaped, a Latin-1 byte, a tab and quotes in one line, so that the HTML,
// CSV and JSON outputs each have something to get wrong.
const std::string tricky = "we take &lt;b&gt; &amp; caf\xE9\tas \"is\"";

// Holds one run's folder together with the results of both programs, so that a test can go on
// working in the folder and cut new logs out of the run's output.
struct ReportedRun {
    SearchRunFolder folder;
    ProcessResult run, report;

    // Reads from disk at each call, so after another report into the same folder it gives that
    // report's files.
    std::string Output(const std::string& name) const { return ReadFileBytes(folder.dir() / "report" / name); }
};

// Checks neither exit status itself; callers assert what they need. An empty extraLzma means a run
// of two files, otherwise its bytes go in unchanged as a third.
void RunAndReport(ReportedRun& r, const std::string& extraLzma)
{
    // The hits to expect: group 1 takes the first and third lines here as hits 1 and 2. In
    // two.lzma it takes the first line as hit 3, and group 2 takes the first two lines as hits 4
    // and 5.
    r.folder.AddLzma("one.lzma", "to take a walk\nnothing here\n" + tricky + "\r\n");
    r.folder.AddLzma("two.lzma", "I would take it\nwould not\nno\n");
    std::string list = "one.lzma\ntwo.lzma\n";
    if (!extraLzma.empty()) {
        r.folder.AddFile("broken.lzma", extraLzma);
        list += "broken.lzma\n";
    }
    r.folder.WriteList(list);
    // The run gets the answers as input, while the report needs them as a file to name the
    // patterns, which the log does not give.
    r.folder.AddFile("answers.in", answers);
    r.run = r.folder.Run(answers);
    r.folder.AddFile("run.log", r.run.out);
    // The report works in the run's folder, so the relative names in its arguments and in the log
    // are found there.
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
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("{\"group\": 2, \"hits\": 2, \"hitFileRecords\": 2, \"mainPattern\": \"*\", "
                           "\"nestedPatterns\": [\"would\"]}"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\"decodeFailures\": []"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"Total Lines encountered\": {\"value\": "), std::string::npos) << summary;

    std::string csv = r.Output("hits.csv");
    EXPECT_NE(csv.find("2,1,\"one.lzma\",3,28,\"we take &lt;b&gt; &amp; caf\\xE9\tas \"\"is\"\"\r\"\r\n"),
              std::string::npos)
        << csv;
    std::string jsonl = r.Output("hits.jsonl");
    EXPECT_NE(jsonl.find("{\"number\":4,\"group\":2,\"file\":\"two.lzma\",\"lineNumber\":1,\"offset\":0,"
                         "\"line\":{\"text\":\"I would take it\"}}"),
              std::string::npos)
        << jsonl;

    std::string page = r.Output("hits/page-0001.html");
    EXPECT_NE(page.find("we take &amp;lt;b&amp;gt; &amp;amp; caf<span class=\"raw\">\\xE9</span>\tas "
                        "&quot;is&quot;<span class=\"raw\">\\r</span>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<li data-l=1 data-o=0>I <mark>would</mark> take it</li>"), std::string::npos) << page;
    std::string index = r.Output("index.html");
    EXPECT_NE(index.find("<td class=\"count\" id=\"total-hits\">5</td>"), std::string::npos);
    EXPECT_NE(index.find("<svg"), std::string::npos);
    EXPECT_EQ(index.find("<script"), std::string::npos);
}

TEST(BrindlemoxReport, NamesTheFileThatDidNotDecode)
{
    ReportedRun r;
    RunAndReport(r, brokenLzma);
    // The search run ends with 13 when a file does not decode, but the report over it ends with 0:
    // the failure is something it reports, not an error of its own.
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
    ProcessResult report =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "other.in", "-o", "report"}, "", r.folder.dir().path());
    EXPECT_EQ(report.exitStatus, 3);
    EXPECT_NE(report.err.find("the answers file gives 1 pattern groups, the run's prompts show 2"), std::string::npos)
        << report.err;
    EXPECT_NE(report.err.find("Brindlemox.hits.pattern2.html holds 1 hit lines; the log shows 2, not all the same"),
              std::string::npos)
        << report.err;
    EXPECT_NE(r.Output("index.html").find("<p class=\"warning\">Brindlemox.hits.pattern2.html holds"),
              std::string::npos);
}

// Every hit's line number and offset in hits.jsonl, against a count of the
// line ends before it in the text the run decoded: CRLF lines, a last line
// without LF, a file whose stream is cut short (its text a part of the
// whole), and one cut at the 256 MiB the run decodes of a file.
TEST(BrindlemoxReport, PlacesEveryHitAtItsLineInTheDecodedText)
{
    REQUIRE_XZ(xz);
    SearchRunFolder folder;
    std::map<std::string, std::string> texts = {
        {"crlf.lzma", "alpha take\r\nbeta\r\ngamma take\r\n"},
        {"no-lf.lzma", "first\nsecond take\n\nlast take"},
    };
    for (const auto& [name, text] : texts)
        folder.AddLzma(name, text);
    // Lines that end in "take", so that a line the cut stream leaves part
    // of is a hit only when whole.
    std::string numbered;
    for (int i = 0; i < 20000; ++i)
        numbered += "line " + std::to_string(i) + (i % 3 ? " we take\n" : " no\n");
    folder.AddFile("long.txt", numbered);
    ProcessResult made =
        RunProcess("/bin/sh", {"-c", "'" + xz + "' --format=lzma -0 < long.txt > long.lzma"}, "", folder.dir().path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    std::string whole = ReadFileBytes(folder.dir() / "long.lzma");
    folder.AddFile("damaged.lzma", whole.substr(0, whole.size() / 2));
    texts["damaged.lzma"] = numbered;
    // 100,000 bytes past the capacity in lines of 999 'x', too long to be
    // hits: the one hit is the 457 bytes the capacity leaves of a line.
    const uint64_t capacity = 0x10000001;
    made = RunProcess("/bin/sh",
                      {"-c", "yes \"$(printf '%0999d' 0 | tr 0 x)\" | head -c " + std::to_string(capacity + 100000) +
                                 " | '" + xz + "' --format=lzma -0 > big.lzma"},
                      "", folder.dir().path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    folder.WriteList("crlf.lzma\nno-lf.lzma\ndamaged.lzma\nbig.lzma\n");
    const std::string answers = "\n*take*\n\n*\nxxx\n\n\n";
    folder.AddFile("answers.in", answers);
    ProcessResult run = folder.Run(answers);
    ASSERT_EQ(run.exitStatus, 13) << run.out;
    folder.AddFile("run.log", run.out);
    ProcessResult report =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report"}, "", folder.dir().path());
    ASSERT_EQ(report.exitStatus, 0) << report.err;

    std::string jsonl = ReadFileBytes(folder.dir() / "report/hits.jsonl");
    std::regex hitLine("\"file\":\"([^\"]*)\",\"lineNumber\":(\\d+),\"offset\":(\\d+),\"line\":\\{\"text\":\"((?:[^"
                       "\"\\\\]|\\\\.)*)\"\\}");
    std::map<std::string, size_t> placed;
    size_t hits = 0;
    for (const std::string& line : SplitLines(jsonl)) {
        ++hits;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(line, found, hitLine)) << line;
        const std::string file = found[1];
        const uint64_t lineNumber = std::stoull(found[2]), offset = std::stoull(found[3]);
        std::string text = std::regex_replace(found[4].str(), std::regex("\\\\r"), "\r");
        ++placed[file];
        SCOPED_TRACE(line);
        if (file == "big.lzma") {
            EXPECT_EQ(text, std::string(capacity % 1000, 'x'));
            EXPECT_EQ(lineNumber, capacity / 1000 + 1);
            EXPECT_EQ(offset, capacity / 1000 * 1000);
            continue;
        }
        const std::string& reference = texts.at(file);
        ASSERT_LE(offset + text.size(), reference.size());
        EXPECT_TRUE(offset == 0 || reference[offset - 1] == '\n');
        EXPECT_EQ(reference.substr(offset, text.size()), text);
        EXPECT_TRUE(offset + text.size() == reference.size() || reference[offset + text.size()] == '\n');
        EXPECT_EQ(lineNumber, uint64_t(std::count(reference.begin(), reference.begin() + long(offset), '\n')) + 1);
    }
    // Every hit of the log has its place (the pattern above takes only a
    // line with one), and the cut stream kept some.
    std::vector<std::string> lines = SplitLines(run.out);
    EXPECT_EQ(hits, size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return std::regex_search(l, std::regex("^\\d{3},\\d{3},\\d{3} "));
              })));
    EXPECT_EQ(placed["crlf.lzma"], 2u);
    EXPECT_EQ(placed["no-lf.lzma"], 2u);
    EXPECT_GT(placed["damaged.lzma"], 100u);
    EXPECT_EQ(placed["big.lzma"], 1u);
    // And on the hit page of the file cut at the capacity.
    EXPECT_NE(ReadFileBytes(folder.dir() / "report/hits/file-0004-page-0001.html")
                  .find("<li data-l=268436 data-o=268435000>"),
              std::string::npos);
}

// The real thing: a run with its console to a file, ended by SIGTERM among
// its hits. Whatever whole lines its log keeps, the report of it adds up.
TEST(BrindlemoxReport, ARunKilledAmongItsHitsAddsUp)
{
    REQUIRE_XZ(xz);
    SearchRunFolder folder;
    folder.AddFile("big", SampleText(768 << 10, 3));
    ProcessResult made = RunProcess(xz, {"--format=lzma", "-1", "big"}, "", folder.dir().path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "big.lzma\n";
    folder.WriteList(list);
    folder.AddFile("answers.in", "\n*\n\n\n");  // every line a hit
    // Killed once its log holds 200 KB, long before its end.
    ProcessResult killed = RunProcess(
        "/bin/sh",
        {"-c", std::string("'") + BRINDLEMOX_BINARY +
                   "' list.lst < answers.in > run.log & run=$!\n"
                   "while [ \"$(stat -c %s run.log 2>/dev/null || echo 0)\" -lt 200000 ]; do sleep 0.01; done\n"
                   "kill -TERM $run; wait $run; echo $?"},
        "", folder.dir().path());
    ASSERT_EQ(killed.out, std::to_string(128 + SIGTERM) + "\n") << killed.err;
    ProcessResult report =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report"}, "", folder.dir().path());
    EXPECT_EQ(report.exitStatus, 0) << report.err;
    EXPECT_EQ(report.err.find("another run"), std::string::npos) << report.err;
    std::string summary = ReadFileBytes(folder.dir() / "report/summary.json");
    EXPECT_NE(summary.find("\"outcome\": \"stopped\""), std::string::npos) << summary.substr(0, 400);
    EXPECT_NE(ReadFileBytes(folder.dir() / "report/index.html").find("Stopped after file "), std::string::npos);
}

// Without the decode check no hit has a place: the outputs say so rather
// than give one.
TEST(BrindlemoxReport, NoPlacesWithoutTheCheck)
{
    ReportedRun r;
    RunAndReport(r, "");
    ProcessResult report =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report", "--no-check"}, "",
                   r.folder.dir().path());
    ASSERT_EQ(report.exitStatus, 0) << report.err;
    EXPECT_NE(r.Output("hits.jsonl").find("\"file\":\"one.lzma\",\"lineNumber\":null,\"offset\":null,"),
              std::string::npos);
    EXPECT_NE(r.Output("hits.csv").find("1,1,\"one.lzma\",,,\"to take a walk\"\r\n"), std::string::npos);
    std::string page = r.Output("hits/page-0001.html");
    EXPECT_EQ(page.find("data-l="), std::string::npos);
    EXPECT_NE(page.find("<li>to take a walk</li>"), std::string::npos);
    EXPECT_NE(r.Output("index.html").find("the hits have no line numbers either"), std::string::npos);
}

// The HitFiles are the ones beside the log, wherever the report is made;
// a log on standard input has no folder, so they are the current folder's.
TEST(BrindlemoxReport, ReadsTheHitFilesOfTheLogsFolder)
{
    ReportedRun r;
    RunAndReport(r, "");
    ASSERT_EQ(r.report.exitStatus, 0) << r.report.err;
    std::filesystem::create_directory(r.folder.dir() / "elsewhere");
    r.folder.AddFile("elsewhere/Brindlemox.hits.pattern1.html", HitFileHead() + "a line of another run\n");
    const std::filesystem::path elsewhere = r.folder.dir() / "elsewhere";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::filesystem::path folder;
        int status;
        std::string found;  // in standard error, or in index.html
    } cases[] = {
        {"the log named from another folder",
         {"../run.log"},
         "",
         elsewhere,
         0,
         "and its relative list entries: ..; the list file: ../list.lst."},
        {"the log's full name",
         {(r.folder.dir() / "run.log").string()},
         "",
         elsewhere,
         0,
         "and its relative list entries: " + r.folder.dir().path().string() +
             "; the list file: " + (r.folder.dir() / "list.lst").string() + "."},
        {"standard input in the run's folder",
         {"-"},
         r.run.out,
         r.folder.dir().path(),
         0,
         "the console log standard input; the run's folder, for its HitFiles (last written "},
        {"standard input elsewhere",
         {"-"},
         r.run.out,
         elsewhere,
         3,
         "Brindlemox.hits.pattern1.html holds 1 hit lines; the log shows 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-a", (r.folder.dir() / "answers.in").string(), "-o", "report"});
        ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, args, c.input, c.folder);
        EXPECT_EQ(report.exitStatus, c.status) << report.err;
        std::string index = ReadFileBytes(c.folder / "report/index.html");
        EXPECT_TRUE(report.err.find(c.found) != std::string::npos || index.find(c.found) != std::string::npos)
            << report.err << index.substr(0, 2000);
    }
    // A terminal on standard input is no log.
    PtySession session;
    ASSERT_TRUE(session.StartProgram(BRINDLEMOX_REPORT_BINARY, {"-"}, r.folder.dir().path()));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 1);
    EXPECT_NE(session.Output().find("standard input is a terminal, not a log"), std::string::npos) << session.Output();
}

// A run ended by a signal leaves its log at its last whole line and its
// HitFiles with whole records but no closing tags: its report adds up and
// says where the run stopped. Records on one side past the other's end are
// told, not taken for another run's; records that differ are.
TEST(BrindlemoxReport, ARunStoppedByASignalAddsUp)
{
    ReportedRun r;
    RunAndReport(r, "");
    ASSERT_EQ(r.report.exitStatus, 0) << r.report.err;
    // Hits 1 and 2 of group 1 in one.lzma; in two.lzma hit 3 of group 1, 4 and 5 of group 2.
    const std::string& out = r.run.out;
    const size_t afterHit3 = out.find('\n', out.find("000,000,003 ")) + 1;
    const size_t afterHit4 = out.find('\n', out.find("000,000,004 ")) + 1;
    const std::string group1 = HitFileHead() + "to take a walk\n" + tricky + "\r\nI would take it\n";
    const std::string hit4 = "I would take it\n", hit5 = "would not\n";
    struct Case {
        const char* name;
        std::string log, hitFile1, hitFile2;
        int status;
        std::vector<std::string> said;  // on standard error or the first page
    } cases[] = {
        {"log and HitFiles as far as each other",
         out.substr(0, afterHit4),
         group1,
         HitFileHead() + hit4,
         0,
         {"Stopped after file 2 of its list (two.lzma)", "the last file's search was cut short"}},
        {"a HitFile a record ahead",
         out.substr(0, afterHit4),
         group1,
         HitFileHead() + hit4 + hit5,
         0,
         {"Brindlemox.hits.pattern2.html holds 1 hit line after the log's last"}},
        {"the log a hit ahead",
         out.substr(0, afterHit4),
         group1,
         HitFileHead(),
         0,
         {"the log shows 1 hit of group 2 after the last line of Brindlemox.hits.pattern2.html"}},
        {"a log cut inside a line",
         out.substr(0, afterHit3 + 7),
         group1,
         HitFileHead() + hit4,
         0,
         {"the log's last line is cut short after 7 bytes", "holds 1 hit line after the log's last"}},
        {"a log cut after the run ended",
         out.substr(0, afterHit4),
         group1 + hitFileFooter,
         HitFileHead() + hit4 + hit5 + hitFileFooter,
         3,
         {"the log ends before the run's last line", "the HitFiles have their closing tags"}},
        {"a HitFile of another run",
         out.substr(0, afterHit4),
         HitFileHead() + "another line\n",
         HitFileHead() + hit4,
         3,
         {"Brindlemox.hits.pattern1.html holds 1 hit lines; the log shows 3, not all the same"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.folder.AddFile("stopped.log", c.log);
        r.folder.AddFile("Brindlemox.hits.pattern1.html", c.hitFile1);
        r.folder.AddFile("Brindlemox.hits.pattern2.html", c.hitFile2);
        ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"stopped.log", "-a", "answers.in", "-o", "report"},
                                          "", r.folder.dir().path());
        EXPECT_EQ(report.exitStatus, c.status) << report.err;
        std::string index = r.Output("index.html");
        std::string firstPage = index.substr(0, index.find("<h2>"));
        for (const std::string& said : c.said)
            EXPECT_TRUE(report.err.find(said) != std::string::npos || firstPage.find(said) != std::string::npos)
                << said << "\n"
                << report.err << firstPage;
        EXPECT_EQ(report.err.find("another run") == std::string::npos, c.status == 0) << report.err;
        if (c.status == 0) {
            EXPECT_NE(r.Output("summary.json").find("\"outcome\": \"stopped\", \"stoppedAfterFile\": 2"),
                      std::string::npos);
        }
    }
}

// The list file is the one of the run's folder that has the size the log
// gives and names the files the log shows.
TEST(BrindlemoxReport, FindsTheListFileByItsSizeAndEntries)
{
    ReportedRun r;
    RunAndReport(r, "");
    const std::string list = ReadFileBytes(r.folder.dir() / "list.lst");  // "one.lzma\ntwo.lzma\n"
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // added; an empty text removes
        std::string said;
    } cases[] = {
        {"the list", {}, "the list file: list.lst."},
        {"beside one of its size with other names",
         {{"decoy.lst", "one.lzma\ntwo.lzmX\n"}},
         "the list file: list.lst."},
        {"beside a copy", {{"copy.lst", list}}, "the list file: copy.lst (or the other file there of its size"},
        {"none", {{"copy.lst", ""}, {"list.lst", ""}}, "the list file: not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.files) {
            if (text.empty())
                std::filesystem::remove(r.folder.dir() / name);
            else
                r.folder.AddFile(name, text);
        }
        ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report"}, "",
                                          r.folder.dir().path());
        EXPECT_EQ(report.exitStatus, 0) << report.err;
        std::string index = r.Output("index.html");
        EXPECT_NE(index.find(c.said), std::string::npos) << index.substr(0, 1500);
    }
}

// On a terminal the decode check shows how far it is, on one line that is
// erased before the report's own line; elsewhere standard error stays empty
// (CountsAndExactLinesOfARealRun).
TEST(BrindlemoxReport, ShowsTheCheckOnATerminalAndErasesIt)
{
    ReportedRun r;
    RunAndReport(r, brokenLzma);
    PtySession session;
    ASSERT_TRUE(session.StartProgram(BRINDLEMOX_REPORT_BINARY, {"run.log", "-o", "report"}, r.folder.dir().path()));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0) << session.Output();
    const std::string& shown = session.Output();
    // The line may be drawn many times over, so the search runs backwards for the last state,
    // which must have reached all three files.
    size_t line = shown.rfind("\rbrindlemox-report: decode check 3 of 3 files, ");
    ASSERT_NE(line, std::string::npos) << shown;
    // Starting one past the match skips the carriage return that begins the progress line itself.
    size_t erased = shown.find("\r\033[K", line + 1);
    // If the erasing sequence is missing, erased is npos, the largest size_t, and the comparison
    // fails as it should.
    EXPECT_LT(erased, shown.find("Report of 3 files and 5 hits")) << shown;
}

// What each kind of input the report cannot take, or cannot take whole,
// gives: the status, and the message on standard error (standard output
// for --help and --version).
struct InputCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
};

// Status 1 stands for input that cannot be read or output that cannot be made, 2 for a command
// line that cannot be taken, 3 for a report written with warnings, and 0 for help and version.
// Each message is looked for as a part of the output, so text around it may change. /dev/zero has
// no end, so the report must refuse it rather than read it through.
const InputCase inputCases[] = {
    {"a folder without a log", {"empty"}, 1, "empty is a folder without console.log"},
    {"a cluster folder not merged yet", {"unmerged"}, 1, "cannot read unmerged/console.log: No such file or directory"},
    {"a device", {"/dev/zero"}, 1, "cannot read /dev/zero: is a device, not a file"},
    {"a missing log", {"none.log"}, 1, "cannot read none.log: No such file or directory"},
    {"not a run's log", {"other.log"}, 1, "other.log is not the console log of a search run"},
    {"answers that are a folder", {"run.log", "-a", "empty"}, 1, "cannot read empty: is a folder"},
    {"an output that cannot be made", {"run.log", "-o", "run.log/report"}, 1, "cannot create run.log/report"},
    {"a log cut short", {"cut.log"}, 3, "the report does not add up: the log ends before the run's last line"},
    {"a log with a hit line removed", {"edited.log"}, 3, "group 1: the log's total 3 differs from the 2 hits it shows"},
    {"no log", {}, 2, "no log given"},
    {"two logs", {"run.log", "cut.log"}, 2, "give one log"},
    {"a bad page size", {"run.log", "--page-size", "0"}, 2, "--page-size takes a number from 1 to 1000000"},
    {"an unknown option", {"run.log", "--frobnicate"}, 2, "unknown option --frobnicate"},
    {"--help", {"--help"}, 0, "Usage: brindlemox-report [--log] LOG"},
    {"--version", {"--version"}, 0, "brindlemox-report (Brindlemox) 17\n"},
};

TEST(BrindlemoxReport, EveryInputItCannotTakeGetsAStatusAndAMessage)
{
    ReportedRun r;
    RunAndReport(r, "");
    ASSERT_EQ(r.report.exitStatus, 0) << r.report.err;
    std::filesystem::create_directory(r.folder.dir() / "empty");
    std::filesystem::create_directory(r.folder.dir() / "unmerged");
    // The manifest alone tells this folder from the empty one: here the message names the
    // console.log that is still to come, there it says that the folder has none.
    r.folder.AddFile("unmerged/cluster.manifest", "shards 2\nlist-size 20\n");
    r.folder.AddFile("other.log", "hello\n");
    // Cuts at a file boundary, so the first file's part is whole and only the rest of the run is
    // missing.
    r.folder.AddFile("cut.log", r.run.out.substr(0, r.run.out.find("Processing two.lzma")));
    std::string edited = r.run.out;
    size_t hit = edited.find("000,000,001 ");
    // Erases the whole line of hit 1, newline included. Group 1 then shows hits 2 and 3, while its
    // last Found line still says 3.
    edited.erase(hit, edited.find('\n', hit) + 1 - hit);
    r.folder.AddFile("edited.log", edited);
    for (const InputCase& c : inputCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // These cases still write a report, and it has to land in the folder that Output reads.
        if (c.status == 3)
            args.insert(args.end(), {"-o", "report"});
        ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, args, "", r.folder.dir().path());
        EXPECT_EQ(report.exitStatus, c.status) << report.err;
        EXPECT_NE((c.status == 0 ? report.out : report.err).find(c.message), std::string::npos)
            << report.out << report.err;
        if (c.status == 3) {
            // Written all the same, and saying so at the top of its first page.
            std::string index = r.Output("index.html");
            // A missing warning would be npos, which is not less than the heading's position, so
            // this also checks that the warning is there.
            EXPECT_LT(index.find("This report does not add up"), index.find("<h2>")) << index;
            EXPECT_NE(r.Output("summary.json").find("\"addsUp\": false"), std::string::npos);
        }
    }
}

// A listed file the check cannot open (the run's folder moved on, the report
// made elsewhere) is a warning, not a decode failure of the run.
TEST(BrindlemoxReport, AListedFileTheCheckCannotOpenIsAWarningNotAFailure)
{
    ReportedRun r;
    RunAndReport(r, brokenLzma);
    std::filesystem::remove(r.folder.dir() / "two.lzma");
    ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report"}, "",
                                      r.folder.dir().path());
    EXPECT_EQ(report.exitStatus, 0) << report.err;
    EXPECT_NE(report.err.find("warning: 1 listed file could not be opened for the decode check"), std::string::npos)
        << report.err;
    std::string summary = r.Output("summary.json");
    EXPECT_NE(summary.find("\"decodeFailures\": [{\"file\": \"broken.lzma\", \"result\": 1}]"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\"file\": \"two.lzma\", \"decode\": \"not-found\""), std::string::npos) << summary;
    std::string index = r.Output("index.html");
    EXPECT_NE(index.find("1 file failed to decode"), std::string::npos);
    EXPECT_NE(index.find("not found for the check"), std::string::npos);
}

}  // namespace
