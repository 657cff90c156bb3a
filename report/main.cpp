#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/WholeFile.h"
#include "report/AnswersFile.h"
#include "report/MachineOutputs.h"
#include "report/ReportPages.h"
#include "report/RunReport.h"

namespace {

const char usage[] =
    "Usage: brindlemox-report [--log] LOG [--answers FILE] [--hits DIR] [-o DIR]\n"
    "                         [--page-size N] [--no-check]\n"
    "Turns the console log of a brindlemox search run into a folder of pages:\n"
    "  LOG              the run's standard output, saved with > or tee\n"
    "  --answers FILE   the answers file the patterns came from\n"
    "  --hits DIR       the folder the run was started in: its HitFiles, and the\n"
    "                   listed files' relative names (default: the current folder)\n"
    "  -o DIR           the report's folder (default: brindlemox-report)\n"
    "  --page-size N    hits on one page (default 1000)\n"
    "  --no-check       do not decode the listed files again to name failures\n"
    "Writes DIR/index.html, DIR/hits/page-NNNN.html, DIR/hits.jsonl, DIR/hits.csv\n"
    "and DIR/summary.json.\n";

struct Options {
    std::string log, answers, runFolder, output = "brindlemox-report";
    size_t pageSize = 1000;
    bool check = true;
};

int UsageError(const char* problem)
{
    fprintf(stderr, "brindlemox-report: %s\n%s", problem, usage);
    return 2;
}

// Writes one output file, naming it when it cannot be written.
bool WriteOutput(const std::filesystem::path& name, const std::string& bytes)
{
    if (WriteWholeFile(name, bytes))
        return true;
    fprintf(stderr, "brindlemox-report: cannot write %s\n", name.c_str());
    return false;
}

// false with a message when the arguments are not understood.
int ParseOptions(int count, char** arguments, Options& options)
{
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= count)
                return false;
            target = arguments[++i];
            return true;
        };
        if (argument == "--help" || argument == "-h") {
            fputs(usage, stdout);
            return 0;
        } else if (argument == "--log" || argument == "-l") {
            if (!value(options.log))
                return UsageError("--log needs a file");
        } else if (argument == "--answers" || argument == "-a") {
            if (!value(options.answers))
                return UsageError("--answers needs a file");
        } else if (argument == "--hits") {
            if (!value(options.runFolder))
                return UsageError("--hits needs a folder");
        } else if (argument == "--output" || argument == "-o") {
            if (!value(options.output))
                return UsageError("-o needs a folder");
        } else if (argument == "--page-size") {
            std::string number;
            char* end = nullptr;
            if (!value(number))
                return UsageError("--page-size needs a number");
            unsigned long long size = strtoull(number.c_str(), &end, 10);
            if (*end != '\0' || size == 0 || size > 1000000)
                return UsageError("--page-size takes a number from 1 to 1000000");
            options.pageSize = size_t(size);
        } else if (argument == "--no-check") {
            options.check = false;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return UsageError(("unknown option " + argument).c_str());
        } else if (options.log.empty()) {
            options.log = argument;
        } else {
            return UsageError("give one log");
        }
    }
    if (options.log.empty())
        return UsageError("no log given");
    return -1;
}

bool WriteReport(const RunReport& report, const Options& options)
{
    namespace fs = std::filesystem;
    fs::path folder = options.output;
    std::error_code error;
    fs::create_directories(folder / "hits", error);
    if (error) {
        fprintf(stderr, "brindlemox-report: cannot create %s: %s\n", (folder / "hits").c_str(),
                error.message().c_str());
        return false;
    }
    // Pages of an earlier report in the same folder would link to hits of
    // another run.
    for (const auto& entry : fs::directory_iterator(folder / "hits", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("page-", 0) == 0 && entry.path().extension() == ".html")
            fs::remove(entry.path(), error);
    }
    size_t pages = HitPageCount(report, options.pageSize);
    for (size_t page = 0; page < pages; ++page) {
        if (!WriteOutput(folder / HitPageName(page), HitPage(report, page, options.pageSize)))
            return false;
    }
    return WriteOutput(folder / "hits.jsonl", HitsJsonLines(report)) &&
           WriteOutput(folder / "hits.csv", HitsCsv(report)) &&
           WriteOutput(folder / "summary.json", SummaryJson(report)) &&
           WriteOutput(folder / "index.html", IndexPage(report, options.pageSize));
}

}  // namespace

int main(int argumentCount, char** arguments)
{
    Options options;
    int parsed = ParseOptions(argumentCount, arguments, options);
    if (parsed >= 0)
        return parsed;

    std::string logBytes;
    if (!ReadWholeFile(options.log, logBytes)) {
        fprintf(stderr, "brindlemox-report: cannot read %s\n", options.log.c_str());
        return 1;
    }
    RunReport report;
    report.log = ParseRunLog(logBytes);
    logBytes = std::string();
    if (!report.log.recognised) {
        fprintf(stderr, "brindlemox-report: %s is not the console log of a search run\n", options.log.c_str());
        return 1;
    }
    report.warnings = report.log.warnings;
    if (!options.answers.empty()) {
        PatternSetRecord patterns;
        if (!ReadAnswersFile(options.answers.c_str(), patterns)) {
            fprintf(stderr, "brindlemox-report: cannot read %s\n", options.answers.c_str());
            return 1;
        }
        TakeAnswers(report, patterns);
    }
    CompareWithHitFiles(report, options.runFolder);
    if (options.check)
        CheckListedFiles(report, options.runFolder);
    if (!WriteReport(report, options))
        return 1;
    for (const std::string& warning : report.warnings)
        fprintf(stderr, "brindlemox-report: %s\n", warning.c_str());
    printf("Report of %zu files and %zu hits written to %s/index.html\n", report.log.files.size(),
           report.log.hits.size(), options.output.c_str());
    return 0;
}
