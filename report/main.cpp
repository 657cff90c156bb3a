#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MachineLimits.h"
#include "platform/TerminalWidth.h"
#include "platform/WholeFile.h"
#include "platform/WorkerPool.h"
#include "report/AnswersFile.h"
#include "report/MachineOutputs.h"
#include "report/ReportPages.h"
#include "report/RunReport.h"
#include "report/RunSource.h"

namespace {

// Exit statuses, as the man page gives them.
constexpr int succeeded = 0, cannotRead = 1, badCommand = 2, doesNotAddUp = 3;

const char usage[] = "Usage: brindlemox-report [--log] LOG [--answers FILE] [--hits DIR] [-o DIR]\n"
                     "                         [--page-size N] [--no-check]\n"
                     "       brindlemox-report --help | --version\n"
                     "Turns the console log of a brindlemox search run into a folder of pages:\n"
                     "  -l, --log LOG        the run's standard output, saved with > or tee, a\n"
                     "                       cluster folder of brindlemox-cluster (its console.log),\n"
                     "                       or - for standard input\n"
                     "  -a, --answers FILE   the answers file the patterns came from\n"
                     "  --hits DIR           the folder the run was started in: its HitFiles, and the\n"
                     "                       listed files' relative names (default: the log's folder,\n"
                     "                       the current one for standard input)\n"
                     "  -o, --output DIR     the report's folder (default: brindlemox-report)\n"
                     "  --page-size N        hits on one page (default 1000)\n"
                     "  --no-check           do not decode the listed files again (to name failures\n"
                     "                       and find the hits' lines)\n"
                     "  -h, --help           this text;  --version  the program's version\n"
                     "Writes DIR/index.html, DIR/hits/*.html, DIR/hits.jsonl, DIR/hits.csv and\n"
                     "DIR/summary.json. Exit status: 0 written, 1 an input cannot be read or an\n"
                     "output written, 2 a bad command line, 3 written, but the log, the HitFiles\n"
                     "and the answers disagree or the log is cut short.\n";

// The three literals are joined at compile time, so BRINDLEMOX_VERSION has to be a macro that
// expands to a string literal.
const char version[] = "brindlemox-report (Brindlemox) " BRINDLEMOX_VERSION "\n";

// An empty string means that the option was not given. Report later fills an empty answers name
// from the run's source.
struct Options {
    std::string log, answers, runFolder, output = "brindlemox-report";
    size_t pageSize = 1000;
    bool check = true;
};

// Returns the status so that ParseOptions can pass it straight on as its own result.
int UsageError(const char* problem)
{
    fprintf(stderr, "brindlemox-report: %s\n%s", problem, usage);
    return badCommand;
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
            return succeeded;
        } else if (argument == "--version") {
            fputs(version, stdout);
            return succeeded;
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
        } else if (argument.size() > 1 && argument[0] == '-') {  // "-" alone is standard input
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

// Writes the hit pages: each set's index and pages, and the JSON and CSV of
// every hit, side by side on the pool's processors (each is a task of its
// own). What a page throws (no memory for it) stops the others at their
// next task and is thrown here.
bool WriteHitPages(const RunReport& report, const Options& options, const std::vector<HitSet>& sets, WorkerPool& pool)
{
    namespace fs = std::filesystem;
    fs::path folder = options.output;
    std::vector<std::function<bool()>> tasks;
    for (const HitSet& set : sets) {
        tasks.push_back([&] {
            if (!WriteOutput(folder / "hits" / set.indexName, HitSetIndex(report, set, options.pageSize)))
                return false;
            for (size_t page = 0; page < HitPageCount(set, options.pageSize); ++page) {
                if (!WriteOutput(folder / "hits" / HitPageName(set, page),
                                 HitPage(report, set, page, options.pageSize)))
                    return false;
            }
            return true;
        });
    }
    tasks.push_back([&] { return WriteOutput(folder / "hits.jsonl", HitsJsonLines(report)); });
    tasks.push_back([&] { return WriteOutput(folder / "hits.csv", HitsCsv(report)); });
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        const ProcessorInUse working(pool);
        try {
            for (size_t i; !failed && (i = next.fetch_add(1)) < tasks.size();) {
                if (!tasks[i]())
                    failed = true;
            }
        } catch (...) {
            failed = true;
            throw;
        }
    };
    TaskGroup helpers(pool);
    for (size_t t = 1; t < std::min<size_t>(pool.processors(), tasks.size()) && helpers.Start(work); ++t) {
    }  // fewer threads, the same work
    work();
    helpers.Wait();
    return !failed;
}

// The folder and its hits/, emptied of the pages of an earlier report, which
// would link to hits of another run.
bool PrepareOutput(const Options& options)
{
    namespace fs = std::filesystem;
    fs::path folder = options.output;
    std::error_code error;
    // Makes the report's own folder on the way; folders that already exist are no error.
    fs::create_directories(folder / "hits", error);
    if (error) {
        fprintf(stderr, "brindlemox-report: cannot create %s: %s\n", (folder / "hits").c_str(),
                error.message().c_str());
        return false;
    }
    for (const auto& entry : fs::directory_iterator(folder / "hits", error)) {
        if (entry.path().extension() == ".html")
            fs::remove(entry.path(), error);
    }
    return true;
}

// The decode check's progress, on standard error when it is a terminal:
// one line, redrawn, cut to the terminal's width, erased at the end.
class CheckProgress {
public:
    // When standard error is not a terminal nothing is ever drawn, so Erase prints nothing either
    // and a redirected stream gets no control codes.
    explicit CheckProgress(size_t files) : files_(files), shown_(isatty(STDERR_FILENO) == 1) {}
    ~CheckProgress() { Erase(); }

    // Can be called repeatedly: drawn_ lets only the first call after a Show reach the terminal.
    void Erase()
    {
        if (drawn_)
            fputs("\r\033[K", stderr);
        drawn_ = false;
    }

    void Show(size_t done, uint64_t bytes)
    {
        if (!shown_)
            return;
        char line[160];
        int length = snprintf(line, sizeof line, "brindlemox-report: decode check %zu of %zu files, %.1f MiB of text",
                              done, files_, double(bytes) / (1 << 20));
        // One column short of the width, so the cursor never wraps the line.
        size_t width = std::max(StandardErrorColumns(), 2u) - 1;
        fprintf(stderr, "\r%.*s\033[K", int(std::min<size_t>(size_t(length), width)), line);
        fflush(stderr);
        drawn_ = true;
    }

private:
    size_t files_;
    bool shown_, drawn_ = false;
};

// The run's console log, read into `report` with what is known of where the
// run was made. false, with a message, when it cannot be read or is not the
// log of a search run.
bool ReadRunLog(const Options& options, RunSource& source, RunReport& report)
{
    std::string error;
    if (!FindRunSource(options.log, options.runFolder, source, error)) {
        fprintf(stderr, "brindlemox-report: %s\n", error.c_str());
        return false;
    }
    std::string logBytes;
    if (!ReadWholeFile(source.log, logBytes, &error)) {
        fprintf(stderr, "brindlemox-report: cannot read %s: %s\n", LogName(source).c_str(), error.c_str());
        return false;
    }
    report.log = ParseRunLog(logBytes);
    if (!report.log.recognised) {
        fprintf(stderr, "brindlemox-report: %s is not the console log of a search run\n", LogName(source).c_str());
        return false;
    }
    FindListFileAndTime(source, report.log);
    report.source = DescribeSource(source);
    report.listFile = source.listFile;
    report.hitFilesWritten = source.hitFilesWritten;
    report.warnings = report.log.warnings;
    if (!source.notice.empty())
        report.notices.push_back(source.notice);
    return true;
}

// The answers the patterns came from: the file named, or the one the run
// names or kept beside its HitFiles, if any. false, with a message, when it
// cannot be read.
bool ReadRunAnswers(Options& options, const RunSource& source, RunReport& report)
{
    if (options.answers.empty())
        options.answers = source.answers;
    if (options.answers.empty())
        options.answers = TypedAnswersIn(source.hitFolder);
    if (options.answers.empty())
        return true;
    PatternSetRecord patterns;
    std::string reason = UnreadableReason(options.answers);
    if (!reason.empty() || !ReadAnswersFile(options.answers.c_str(), patterns)) {
        fprintf(stderr, "brindlemox-report: cannot read %s%s%s\n", options.answers.c_str(), reason.empty() ? "" : ": ",
                reason.c_str());
        return false;
    }
    TakeAnswers(report, patterns);
    return true;
}

// The report's folder: the decode check first (the hit pages show the places
// it finds), then the hit pages, summary.json and index.html. false, with a
// message, when something cannot be written.
bool WriteReport(RunReport& report, const RunSource& source, const Options& options, WorkerPool& pool)
{
    if (!PrepareOutput(options))
        return false;
    if (options.check) {
        CheckProgress progress(report.log.files.size());
        CheckLoggedFiles(report, source, pool, [&](size_t done, uint64_t bytes) { progress.Show(done, bytes); });
    }
    std::vector<HitSet> sets = HitSets(report);
    std::filesystem::path folder = options.output;
    return WriteHitPages(report, options, sets, pool) && WriteOutput(folder / "summary.json", SummaryJson(report)) &&
           WriteOutput(folder / "index.html", IndexPage(report, sets, options.pageSize));
}

int Report(int argumentCount, char** arguments)
{
    Options options;
    int parsed = ParseOptions(argumentCount, arguments, options);
    if (parsed >= 0)
        return parsed;

    RunSource source;
    RunReport report;
    if (!ReadRunLog(options, source, report) || !ReadRunAnswers(options, source, report))
        return cannotRead;
    CompareWithHitFiles(report, source.hitFolder);
    // The threads of the decode check and of the pages.
    WorkerPool pool(AvailableProcessors());
    if (!WriteReport(report, source, options, pool))
        return cannotRead;
    for (const std::string& warning : report.warnings)
        fprintf(stderr, "brindlemox-report: %s\n", warning.c_str());
    for (const std::string& notice : report.notices)
        fprintf(stderr, "brindlemox-report: warning: %s\n", notice.c_str());
    printf("Report of %zu files and %zu hits written to %s/index.html\n", report.log.files.size(),
           report.log.hits.size(), options.output.c_str());
    if (!AddsUp(report)) {
        fprintf(stderr, "brindlemox-report: the report does not add up: %s\n", WhyItDoesNotAddUp(report).c_str());
        return doesNotAddUp;
    }
    return succeeded;
}

}  // namespace

int main(int argumentCount, char** arguments)
{
    // What the report cannot get (memory, a folder it may not look into) ends
    // it with a message and status 1, never with an abort.
    try {
        // bad_alloc is itself a std::exception, so its handler has to stand before the general one
        // to be reached.
        return Report(argumentCount, arguments);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "brindlemox-report: out of memory\n");
    } catch (const std::exception& failure) {
        fprintf(stderr, "brindlemox-report: %s\n", failure.what());
    }
    return cannotRead;
}
