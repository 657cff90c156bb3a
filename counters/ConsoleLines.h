#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "counters/RunCounters.h"

// The console lines of a search run that the companions read back from a
// run's log (brindlemox-cluster merges shard logs, brindlemox-report reads
// one): each is written here once, for the printer and the parsers alike.

// A line with one figure in it: the text before the figure and the text
// after it, up to (not including) the line's LF.
struct LineForm {
    std::string_view before;
    std::string_view after;
};

// The figure is the ListFile's size, or an entry's name.
inline constexpr LineForm listSizeLine{"Size of input file with files for Brindlemoxing: ", ""};
inline constexpr LineForm processingLine{"Processing ", " ..."};
inline constexpr LineForm cantOpenLine{"Brindlemox: Can't open ", " file."};
// Two figures, the compressed and the decoded throughput, each before its unit.
inline constexpr std::string_view decodePerformanceStart = "Overall decode performance so far: ";
inline constexpr std::string_view encodedUnit = "KB/clock(EN) or ";
inline constexpr std::string_view decodedUnit = "KB/clock(DE)";
inline constexpr std::string_view escLine = "'Esc' was pressed, so skip the rest files and quit!";
inline constexpr std::string_view doneLine = "Brindlemox: Done successfully.";
inline constexpr std::string_view doneWithErrorsLine = "Brindlemox: Done unsuccessfully(with decompress errors)?!";
inline constexpr std::string_view masterSearchLine = "Doing SEARCH for Master-pattern ...";
// The figure is the group's number, 1 to 4.
inline constexpr LineForm groupSearchLine{"Doing SEARCH for Pattern", " at once and flushing hit-sentences ..."};
// The figure is the group's hit total over the run so far.
inline constexpr LineForm groupTotalSensitiveLine{"Found ", " case-sensitive and unexact matches(hits), so far."};
inline constexpr LineForm groupTotalInsensitiveLine{"Found ", " case-insensitive and unexact matches(hits), so far."};

// Prints before, figure, after and an LF.
void PrintLine(FILE* out, const LineForm& form, std::string_view figure);
void PrintLine(FILE* out, std::string_view line);

// Whether `line` (without its LF) has the form; `figure` is then the text
// between before and after, perhaps empty.
bool MatchLine(std::string_view line, const LineForm& form, std::string_view& figure);

// The closing statistics block: an empty line, then these lines in order.
enum class SummaryFigure {
    count,  // an unsigned count
    signedCount,  // a signed count, printed as its 64-bit two's complement
    ticks,  // a tick total, printed as its truncated signed 32-bit value
    throughput,  // bytes per tick of the tick line before, in KB; left out without ticks
    seconds,  // the run's calendar seconds, runEndTime - runStartTime
    repeat,  // the signed count of the line before, once more
};

struct SummaryLine {
    LineForm form;
    SummaryFigure figure;
    uint64_t RunCountersRecord::*count = nullptr;  // count, and throughput's bytes
    int64_t RunCountersRecord::*signedCount = nullptr;
    double RunCountersRecord::*ticks = nullptr;  // ticks, and throughput's ticks
};

inline constexpr SummaryLine summaryLines[] = {
    {{"Total Rough Upload and Decode time: ", " clocks"},
     SummaryFigure::ticks,
     {},
     {},
     &RunCountersRecord::decodeClocks},
    {{"Total Rough Search time: ", " clocks"}, SummaryFigure::ticks, {}, {}, &RunCountersRecord::searchClocks},
    {{"Total time: ", " seconds"}, SummaryFigure::seconds},
    {{"Total Lines encountered: ", " "}, SummaryFigure::count, &RunCountersRecord::linesEncountered},
    {{"Total Search(non-mask) function invocations: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::exactSearchCalls},
    {{"Total Search(MASK i.e. wildcard) function invocations: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::maskCalls},
    {{"Total MASK i.e. wildcard invocations: ", " "}, SummaryFigure::repeat, {}, &RunCountersRecord::maskCalls},
    {{"Total MASK i.e. wildcard hits: ", " "}, SummaryFigure::signedCount, {}, &RunCountersRecord::maskHits},
    {{"Total MASK i.e. wildcard time: ", " clocks"}, SummaryFigure::ticks, {}, {}, &RunCountersRecord::maskClocks},
    {{"Total MASK i.e. wildcard performance: ", "KB/clock"},
     SummaryFigure::throughput,
     &RunCountersRecord::maskBytes,
     {},
     &RunCountersRecord::maskClocks},
    {{"Total BoyerMooreHorspool invocations: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::horspoolChunkCalls},
    {{"Total BoyerMooreHorspool(whole chunks, not lines) hits: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::horspoolChunkHits},
    {{"Total BoyerMooreHorspool(whole chunks, not lines) time: ", " clocks"},
     SummaryFigure::ticks,
     {},
     {},
     &RunCountersRecord::horspoolChunkClocks},
    {{"Total BoyerMooreHorspool(whole chunks, not lines) performance: ", "KB/clock"},
     SummaryFigure::throughput,
     &RunCountersRecord::horspoolChunkBytes,
     {},
     &RunCountersRecord::horspoolChunkClocks},
    {{"Total KarpRabinVont invocations: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::karpRabinChunkCalls},
    {{"Total KarpRabinVont(whole chunks, not lines) hits: ", " "},
     SummaryFigure::signedCount,
     {},
     &RunCountersRecord::karpRabinChunkHits},
    {{"Total KarpRabinVont(whole chunks, not lines) time: ", " clocks"},
     SummaryFigure::ticks,
     {},
     {},
     &RunCountersRecord::karpRabinChunkClocks},
    {{"Total KarpRabinVont(whole chunks, not lines) performance: ", "KB/clock"},
     SummaryFigure::throughput,
     &RunCountersRecord::karpRabinChunkBytes,
     {},
     &RunCountersRecord::karpRabinChunkClocks},
};
