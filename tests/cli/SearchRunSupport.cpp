/*
 * Runs the real binary inside a temporary folder and turns what it leaves behind into values that
 * tests can compare. A test first writes its inputs with AddFile, AddLzma and WriteList, then
 * starts the binary with Run or RunThrough, and only then reads the HitFiles. Later steps find
 * their inputs because the encoder and the searches work in that same folder. The free functions
 * cut console output and report summaries down to lines that do not change with timing, and
 * PictureOf and ExpectSameRun use them to compare two whole runs.
 */
#include "tests/cli/SearchRunSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

void SearchRunFolder::AddFile(const std::string& name, const std::string& bytes)
{
    // A name may hold subfolders, as in "sub/a.txt", and these must exist before the file is
    // written. For a plain name the parent is the folder itself, and the call changes nothing.
    fs::create_directories((dir_ / name).parent_path());
    WriteFileBytes(dir_ / name, bytes);
}

void SearchRunFolder::AddLzma(const std::string& name, const std::string& text)
{
    // Both names stay relative, since the encoder runs with the folder as its working directory.
    std::string plain = name + ".plain";
    AddFile(plain, text);
    ProcessResult encoded = RunBrindlemox({"e", plain, name}, "", dir_.path());
    // A failed ASSERT leaves only this method: the test that called it goes on unless it checks
    // for a fatal failure, and the plain file then stays in the folder.
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.out;
    fs::remove(dir_ / plain);
}

void SearchRunFolder::WriteList(const std::string& listText, const std::string& listName)
{
    AddFile(listName, listText);
}

ProcessResult SearchRunFolder::Run(const std::string& answers, std::vector<std::string> args, int processors,
                                   const std::vector<ResourceLimit>& limits)
{
    // RunBrindlemox takes the arguments before the answers, the reverse of this method's own
    // order.
    return RunBrindlemox(args, answers, dir_.path(), processors, limits);
}

ProcessResult SearchRunFolder::RunThrough(const std::vector<std::string>& wrapper, const std::string& answers,
                                          std::vector<std::string> args, int processors,
                                          const std::vector<ResourceLimit>& limits)
{
    // The wrapper must hold at least its program, because front() and begin() + 1 are used
    // unchecked. With wrapper {"w", "-a"} and args {"list.lst"}, the program started is w and its
    // arguments are -a, the binary's path and list.lst.
    std::vector<std::string> command(wrapper.begin() + 1, wrapper.end());
    command.push_back(BRINDLEMOX_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    return RunProcess(wrapper.front(), command, answers, dir_.path(), processors, limits);
}

std::string SearchRunFolder::HitFile(int k) const
{
    return ReadFileBytes(dir_ / ("Brindlemox.hits.pattern" + std::to_string(k) + ".html"));
}

const std::string& HitFileHead()
{
    // The pieces join with nothing between them, so a space or line break counts only where it
    // stands inside the quotes. Tests compare this head byte for byte, including the CR LF at its
    // end.
    static const std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
                                    "<html><head><title>Brindlemox Hits</title>"
                                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                    "</head>"
                                    "<body "
                                    "style=\"background-image: url(./Brindlemox.gif); color: rgb(0, 200, 221); "
                                    "background-color: rgb(35, 35, 35);\""
                                    "alink=\"#003366\" link=\"#006699\" vlink=\"#003366\">"
                                    "<font color=\"#7788AA\" face=\"Courier New, Courier, mono\">"
                                    "<pre>"
                                    "\r\n";
    return head;
}

// Follows the LF of the last record directly and has no line break of its own.
const char hitFileFooter[] = "</pre></font></body></html>";

// An LF ends a line instead of separating two, so "a\n\nb\n" gives "a", "" and "b", and empty text
// gives no lines. A CR stays at the end of its line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> LinesFrom(const std::string& out, const std::string& from)
{
    std::vector<std::string> all = SplitLines(out), kept;
    bool found = false;
    for (const auto& line : all) {
        // Once a line matches, the flag stays set, so later lines are kept whatever they start
        // with. Without a match the result is empty.
        if (!found && line.rfind(from, 0) == 0)
            found = true;
        if (found)
            kept.push_back(line);
    }
    return kept;
}

std::vector<std::string> UntimedRunLines(const std::string& out)
{
    // Each prefix reaches past the colon so that the counter lines beside the timings, such as
    // "Total MASK i.e. wildcard hits: ", are still compared.
    static const char* const timed[] = {"Overall decode performance so far: ",
                                        "Total Rough Upload and Decode time: ",
                                        "Total Rough Search time: ",
                                        "Total time: ",
                                        "Total MASK i.e. wildcard time: ",
                                        "Total MASK i.e. wildcard performance: ",
                                        "Total BoyerMooreHorspool(whole chunks, not lines) time: ",
                                        "Total BoyerMooreHorspool(whole chunks, not lines) performance: ",
                                        "Total KarpRabinVont(whole chunks, not lines) time: ",
                                        "Total KarpRabinVont(whole chunks, not lines) performance: "};
    std::vector<std::string> kept;
    // Output that never reaches this line gives an empty list, so callers should check the exit
    // status as well.
    for (const auto& line : LinesFrom(out, "Allocated memory for DEcoded file in MB: ")) {
        bool isTimed = false;
        for (const char* prefix : timed)
            isTimed = isTimed || line.rfind(prefix, 0) == 0;
        if (!isTimed)
            kept.push_back(line);
    }
    return kept;
}

std::vector<std::string> UntimedReportSummary(const std::string& summaryJson)
{
    std::vector<std::string> kept;
    // Taken by value because the line may be shortened below.
    for (std::string line : SplitLines(summaryJson)) {
        // The two leading spaces tie source and notices to that indent; the units are looked for
        // anywhere in the line.
        if (line.rfind("  \"source\": ", 0) == 0 || line.rfind("  \"notices\": ", 0) == 0 ||
            line.find("\"unit\": \"clocks\"") != std::string::npos ||
            line.find("\"unit\": \"seconds\"") != std::string::npos ||
            line.find("\"unit\": \"KB/clock\"") != std::string::npos)
            continue;
        // Only the throughput goes, from its comma up to the closing brace, which stays: {"n": 1,
        // "decodedKbPerClockSoFar": 5} becomes {"n": 1}. The rest of the line is still compared.
        size_t throughput = line.find(", \"decodedKbPerClockSoFar\"");
        if (throughput != std::string::npos)
            line.erase(throughput, line.find('}', throughput) - throughput);
        kept.push_back(line);
    }
    return kept;
}

RunPicture PictureOf(const SearchRunFolder& folder, const ProcessResult& run)
{
    RunPicture picture{run.exitStatus, UntimedRunLines(run.out), {}};
    // The array counts from 0 and the HitFiles from 1. They are read from the folder now, so take
    // the picture before another run there replaces them.
    for (int k = 0; k < 4; ++k)
        picture.hitFiles[k] = folder.HitFile(k + 1);
    return picture;
}

// EXPECT rather than ASSERT lets one failure show every part that differs.
void ExpectSameRun(const RunPicture& one, const RunPicture& many)
{
    EXPECT_EQ(many.exitStatus, one.exitStatus);
    EXPECT_EQ(many.lines, one.lines);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(many.hitFiles[k], one.hitFiles[k]) << "HitFile " << k + 1;
}
