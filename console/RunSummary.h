#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "console/ConsoleLines.h"
#include "counters/RunCounters.h"

// The closing statistics of a search run: printed from its totals, and read
// back line by line from a log by the companions, both through the table of
// its lines, summaryLines.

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

// Prints the closing statistics block (an empty line, then the lines of
// summaryLines) from `counters` to `out`.
void PrintRunSummary(FILE* out, const RunCountersRecord& counters);

// The figure a line of the block shows for `counters`, as its 64-bit two's
// complement (seconds are signed); false for a throughput line that is left
// out because no tick was spent.
bool SummaryFigureOf(const SummaryLine& line, const RunCountersRecord& counters, uint64_t& figure);

// Which line of summaryLines `line` (without its LF) is, and the figure it
// shows, as SummaryFigureOf gives it; false for any other line.
bool MatchSummaryLine(std::string_view line, const SummaryLine*& row, uint64_t& figure);

// The line that shows the tick total `ticks` (a throughput line's
// divisor, say), or null.
const SummaryLine* TickLineOf(double RunCountersRecord::*ticks);

// A line's label and unit, as a reader names them: "Total Rough Search time"
// and "clocks"; "seconds", "KB/clock" or "" for a count.
std::string_view SummaryLabel(const SummaryLine& line);
std::string_view SummaryUnit(const SummaryLine& line);
