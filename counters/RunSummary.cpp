#include "counters/RunSummary.h"

#include "counters/ConsoleLines.h"
#include "counters/NumberFormat.h"

namespace {

// The figure of one summary line, or false for a line that is left out.
bool SummaryFigureText(const SummaryLine& line, const RunCountersRecord& counters, char (&buffer)[27],
                       const char*& text)
{
    switch (line.figure) {
    case SummaryFigure::count: text = FormatGrouped(counters.*line.count, buffer, 10); return true;
    case SummaryFigure::signedCount:
    case SummaryFigure::repeat:
        // Signed counts go through the formatter as their 64-bit two's complement.
        text = FormatGrouped(uint64_t(counters.*line.signedCount), buffer, 10);
        return true;
    case SummaryFigure::ticks:
        text = FormatGrouped(uint64_t(int64_t(TicksAsInt32(counters.*line.ticks))), buffer, 10);
        return true;
    case SummaryFigure::throughput:
        // Left out when no tick was spent, so nothing divides by zero.
        if (counters.*line.ticks == 0)
            return false;
        text = FormatGrouped(KilobytesPerClock(counters.*line.count, counters.*line.ticks), buffer, 10);
        return true;
    case SummaryFigure::seconds: {
        // Whole calendar seconds, in 32-bit arithmetic (unsigned, so a wrap is defined).
        const auto seconds = int32_t(uint32_t(counters.runEndTime) - uint32_t(counters.runStartTime));
        snprintf(buffer, sizeof buffer, "%d", seconds);
        text = buffer;
        return true;
    }
    }
    return false;
}

}  // namespace

void PrintRunSummary(FILE* out, const RunCountersRecord& counters)
{
    fputc('\n', out);
    for (const SummaryLine& line : summaryLines) {
        // Each line's figure has a buffer of its own.
        char buffer[27];
        const char* text = nullptr;
        if (SummaryFigureText(line, counters, buffer, text))
            PrintLine(out, line.form, text);
    }
}
