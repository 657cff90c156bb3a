// The real binary over a split list: each shard run by the shard script in
// its folder, as an engine would, then merged; the result must be that of
// one run over the whole list in the folder the split was started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "cluster/ShardEngine.h"
#include "counters/NumberFormat.h"
#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Container.h"

namespace fs = std::filesystem;

namespace {

// The one run, its report and the cluster folder are all given this text; with different answers
// the results compared below would come from different patterns.
const char answers[] = "*take*\n*%take@%*\n\n*.pdf@\npdf\n\n$$$$$$$$@\n\n*\nwould\ntake\nit\n";

ProcessResult RunCluster(const std::vector<std::string>& args, const fs::path& folder)
{
    return RunProcess(BRINDLEMOX_CLUSTER_BINARY, args, "", folder);
}

// Small and big files, a damaged one and one whose header gives no size.
void AddCorpus(SearchRunFolder& folder)
{
    // Files 0, 4 and 8 are made with 400000, the others with 3000 + 500 * i, so text5 gets 5500
    // and the sizes within one list differ widely.
    for (int i = 0; i < 12; ++i)
        folder.AddLzma("text" + std::to_string(i) + ".lzma", SampleText(i % 4 == 0 ? 400000 : 3000 + 500 * i, i + 1));
    folder.AddLzma("whole.lzma", SampleText(200000, 99));
    std::string container = ReadFileBytes(folder.dir() / "whole.lzma");
    std::string damaged = container;
    // One flipped bit three quarters of the way in keeps the length and the header at the start as
    // they were, so the damage lies in the compressed data.
    damaged[damaged.size() * 3 / 4] ^= 0x10;
    folder.AddFile("damaged.lzma", damaged);
    folder.AddFile("sizeless.lzma", WithDeclaredSize(container, ~0ull));
}

struct ListCase {
    const char* name;
    std::string (*list)(const fs::path& folder);
    int status;
    const char* outcome;  // what the merge says the run came to, before its hits
};

std::string FullList(const fs::path& folder)
{
    std::string list;
    // The two remainders are independent, so the four mixes of path and line end occur: text0 is
    // absolute with LF, text1 relative with CRLF, text2 relative with LF, text3 absolute with
    // CRLF.
    for (int i = 0; i < 12; ++i) {
        std::string name = "text" + std::to_string(i) + ".lzma";
        // Relative and absolute entries, LF and CRLF line ends, a blank line.
        list += (i % 3 == 0 ? (folder / name).string() : name) + (i % 2 ? "\r\n" : "\n");
        // These go in after text5, not at the end, so that six good entries follow and show
        // whether the odd lines upset what comes after them.
        if (i == 5)
            list += "damaged.lzma\n\nsizeless.lzma\r\n" + std::string(2100, 'x') + "\n";
    }
    return list + "text0.lzma";  // a last line without LF is not read
}

// The folder goes unused because these entries are relative; the parameter is there to fit
// ListCase::list.
std::string ListWithMissingFile(const fs::path&)
{
    return "text1.lzma\ntext2.lzma\ntext3.lzma\nnot-there.lzma\ntext4.lzma\ntext5.lzma\n";
}

// "7,711" as the run prints its counts.
std::string FormatHits(size_t hits)
{
    char text[27];
    return FormatGrouped(hits, text, 10);
}

const ListCase listCases[] = {
    {"every kind of entry", FullList, 13,
     "status 13 (Brindlemox: Done unsuccessfully(with decompress errors)?!), 14 of 14 listed files"},
    {"a missing file in the middle", ListWithMissingFile, 1,
     "status 1 (Brindlemox: Can't open not-there.lzma file.), 3 of 6 listed files"},
};

TEST(ShardRun, MergedResultIsThatOfOneRun)
{
    SearchRunFolder folder;
    AddCorpus(folder);
    int caseNumber = 0;
    for (const ListCase& c : listCases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        folder.WriteList(c.list(folder.dir().path()));
        ProcessResult one = folder.Run(answers, {"list.lst"}, 2);
        ASSERT_EQ(one.exitStatus, c.status) << one.out;
        std::string oneHits[4];
        size_t hits = 0;
        for (int k = 1; k <= 4; ++k) {
            oneHits[k - 1] = folder.HitFile(k);
            hits += size_t(std::count(oneHits[k - 1].begin(), oneHits[k - 1].end(), '\n')) - 1;
        }
        ASSERT_GT(oneHits[0].size(), HitFileHead().size() + 1000);  // hits to merge
        folder.AddFile("run.log", one.out);
        folder.AddFile("answers.in", answers);
        ProcessResult oneReport = RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "report"},
                                             "", folder.dir().path());
        ASSERT_EQ(oneReport.exitStatus, 0) << oneReport.err;
        std::vector<std::string> oneSummary = UntimedReportSummary(ReadFileBytes(folder.dir() / "report/summary.json"));
        TempDir elsewhere;

        for (unsigned shards : {1u, 4u, 40u}) {
            SCOPED_TRACE(shards);
            fs::path dir = folder.dir() / ("out" + std::to_string(caseNumber) + "-" + std::to_string(shards));
            ProcessResult split =
                RunCluster({"split", "list.lst", std::to_string(shards), dir.string()}, folder.dir().path());
            ASSERT_EQ(split.exitStatus, 0) << split.err;
            ClusterManifest manifest;
            std::string error;
            ASSERT_TRUE(ReadManifest(dir, manifest, error)) << error;
            WriteFileBytes(dir / layout::answersName, answers);
            ShardJob job{dir, manifest.shardCount, 0, BRINDLEMOX_BINARY, "", "", {}};
            ASSERT_TRUE(WriteShardScript(job, error)) << error;
            for (unsigned s = 1; s <= manifest.shardCount; ++s) {
                ProcessResult shard = RunProcess("/bin/sh", {(dir / "run-shard.sh").string(), std::to_string(s)});
                ASSERT_EQ(shard.exitStatus, 0) << shard.err;
            }

            ProcessResult merge = RunCluster({"merge", dir.string()}, folder.dir().path());
            EXPECT_EQ(merge.exitStatus, c.status) << merge.err;
            EXPECT_EQ(merge.err, "brindlemox-cluster: merged in " + dir.string() + ": " + c.outcome + ", " +
                                     FormatHits(hits) + " hits\n");
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(ReadFileBytes(dir / layout::HitFileName(k)), oneHits[k - 1]) << k;
            std::string log = ReadFileBytes(dir / layout::consoleLogName);
            EXPECT_EQ(UntimedRunLines(log), UntimedRunLines(one.out));
            // The help screen too, byte for byte.
            EXPECT_EQ(log.substr(0, log.find("Allocated")), one.out.substr(0, one.out.find("Allocated")));

            // The report of the cluster folder, made from another folder, counts
            // what the one run's report counts: its relative entries are found
            // as the shards found them, its answers are the folder's.
            ProcessResult report =
                RunProcess(BRINDLEMOX_REPORT_BINARY, {dir.string(), "-o", "report"}, "", elsewhere.path());
            EXPECT_EQ(report.exitStatus, 0) << report.err;
            EXPECT_EQ(UntimedReportSummary(ReadFileBytes(elsewhere / "report/summary.json")), oneSummary);
            EXPECT_NE(ReadFileBytes(elsewhere / "report/index.html").find("the cluster run in " + dir.string()),
                      std::string::npos);
            // Its console log named instead, with the HitFiles' folder: the same.
            report = RunProcess(BRINDLEMOX_REPORT_BINARY,
                                {(dir / layout::consoleLogName).string(), "--hits", dir.string(), "-o", "by-log"}, "",
                                elsewhere.path());
            EXPECT_EQ(report.exitStatus, 0) << report.err;
            EXPECT_EQ(UntimedReportSummary(ReadFileBytes(elsewhere / "by-log/summary.json")), oneSummary);
        }
    }
}

TEST(ShardRun, SplitRefusesAFolderWithResultsUnlessAskedToOverwrite)
{
    SearchRunFolder folder;
    folder.WriteList("a.lzma\nb.lzma\n");
    fs::path dir = folder.dir() / "out";
    // A split without results is nothing to lose: made again, it is replaced.
    ASSERT_EQ(RunCluster({"split", "list.lst", "1", dir.string()}, folder.dir().path()).exitStatus, 0);
    ProcessResult resplit = RunCluster({"split", "list.lst", "2", dir.string()}, folder.dir().path());
    ASSERT_EQ(resplit.exitStatus, 0) << resplit.err;
    EXPECT_EQ(ReadFileBytes(dir / layout::manifestName).rfind("shards 2\n", 0), 0u);
    // A shard that has started (its console log) or ended (its status) holds results.
    for (const char* result : {layout::consoleLogName, layout::statusName}) {
        SCOPED_TRACE(result);
        fs::path file = layout::ShardFolder(dir, 1, 2) / result;
        WriteFileBytes(file, "0\n");
        ProcessResult again = RunCluster({"split", "list.lst", "2", dir.string()}, folder.dir().path());
        EXPECT_EQ(again.exitStatus, 1);
        EXPECT_NE(again.err.find("already holds the results of a run (" + file.string() + "); give --overwrite"),
                  std::string::npos)
            << again.err;
        EXPECT_TRUE(fs::exists(file));
        fs::remove(file);
    }
    WriteFileBytes(layout::ShardFolder(dir, 1, 2) / layout::statusName, "0\n");

    ProcessResult replaced = RunCluster({"split", "list.lst", "1", dir.string(), "--overwrite"}, folder.dir().path());
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_FALSE(fs::exists(layout::ShardFolder(dir, 2, 2)));
    EXPECT_EQ(ReadFileBytes(layout::ShardFolder(dir, 1, 1) / layout::shardListName),
              (folder.dir() / "a.lzma").string() + "\n" + (folder.dir() / "b.lzma").string() + "\n");
}

}  // namespace

namespace {

struct CommandCase {
    std::vector<std::string> args;
    int status;
    const char* message;  // on standard error, or on standard output for --help and --version
};

const CommandCase commandCases[] = {
    {{"--help"}, 0, "slurm   one sbatch job array"},
    {{"--help"}, 0, "ssh     GNU parallel"},
    {{"--version"}, 0, "brindlemox-cluster " BRINDLEMOX_VERSION "\n"},
    {{}, 2, "no command given"},
    {{"spread"}, 2, "unknown command spread"},
    {{"split", "list.lst", "0", "out"}, 2, "SHARDS must be a number from 1 on"},
    {{"split", "missing.lst", "2", "out"}, 1, "can't read the ListFile missing.lst"},
    {{"run", "--answers", "a", "--out", "o", "list.lst"}, 2, "--engine must be slurm or ssh"},
    {{"run", "--engine", "ssh", "--answers", "a", "--out", "o", "list.lst"}, 2, "--engine ssh needs --hosts"},
    {{"run", "--engine", "slurm", "--frobnicate", "x"}, 2, "unknown option --frobnicate"},
    {{"run", "--engine", "slurm", "--answers"}, 2, "--answers needs a value"},
    {{"merge"}, 2, "merge takes DIR"},
    {{"merge", "nowhere"}, 1, "not a folder made by `brindlemox-cluster split`"},
};

TEST(ClusterCommand, BadCommandLinesGetAClearMessage)
{
    TempDir folder;
    for (const CommandCase& c : commandCases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + c.message);
        ProcessResult result = RunCluster(c.args, folder.path());
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.message), std::string::npos)
            << result.out << result.err;
        // A mistake in the command line is one line that says where to look, not the usage.
        if (c.status == 2) {
            const std::string ending = "; see brindlemox-cluster --help\n";
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ(result.err.rfind("brindlemox-cluster: ", 0), 0u) << result.err;
            EXPECT_TRUE(result.err.ends_with(ending)) << result.err;
        }
    }
}

}  // namespace
