#pragma once
#include <string>
#include <vector>

#include "tests/support/Process.h"

// A search run of the real binary in a folder of its own: .lzma fixtures made
// with the binary's own encoder, a ListFile, the answers on standard input.
class SearchRunFolder {
public:
    // Encodes text into name (relative to the folder) with `brindlemox e`.
    void AddLzma(const std::string& name, const std::string& text);
    void AddFile(const std::string& name, const std::string& bytes);
    void WriteList(const std::string& listText, const std::string& listName = "list.lst");
    // processors > 0 runs the binary on that many processors only.
    ProcessResult Run(const std::string& answers, std::vector<std::string> args = {"list.lst"}, int processors = 0,
                      const std::vector<ResourceLimit>& limits = {});
    // The same run started through `wrapper` (a program and its arguments,
    // such as setpriv), which then starts the binary; the limits bind both.
    ProcessResult RunThrough(const std::vector<std::string>& wrapper, const std::string& answers,
                             std::vector<std::string> args = {"list.lst"}, int processors = 0,
                             const std::vector<ResourceLimit>& limits = {});
    std::string HitFile(int k) const;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

// The 403-byte head every HitFile starts with.
const std::string& HitFileHead();
extern const char hitFileFooter[];

// The console lines of a run, without the help screen and without the lines
// that carry timings, so that two runs can be compared exactly.
std::vector<std::string> UntimedRunLines(const std::string& out);

// The lines of a report's summary.json that must not depend on where and
// how fast the run went: all but its source, notices, timings and throughputs.
std::vector<std::string> UntimedReportSummary(const std::string& summaryJson);

// The lines of out from the first line that starts with `from` on.
std::vector<std::string> LinesFrom(const std::string& out, const std::string& from);
std::vector<std::string> SplitLines(const std::string& text);

// What a run leaves that must not depend on the processors it had: its
// status, its untimed console lines and the four HitFiles.
struct RunPicture {
    int exitStatus;
    std::vector<std::string> lines;
    std::string hitFiles[4];
};
RunPicture PictureOf(const SearchRunFolder& folder, const ProcessResult& run);
void ExpectSameRun(const RunPicture& one, const RunPicture& many);
