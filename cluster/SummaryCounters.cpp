#include "cluster/SummaryCounters.h"

#include <cstdint>

#include "console/RunSummary.h"

bool SummaryCounters::TakeLine(const std::string& line)
{
    const SummaryLine* row;
    uint64_t value;
    if (!MatchSummaryLine(line, row, value))
        return false;
    // Each figure wraps like the 64-bit counter it came from.
    switch (row->figure) {
    case SummaryFigure::count: totals_.*row->count += value; break;
    case SummaryFigure::signedCount: totals_.*row->signedCount += int64_t(value); break;
    case SummaryFigure::ticks: {
        // Printed as the truncated signed 32-bit total.
        double ticks = double(int32_t(int64_t(value)));
        totals_.*row->ticks += ticks;
        lastTicks_ = ticks;
        break;
    }
    case SummaryFigure::throughput:
        if (lastTicks_ > 0)
            totals_.*row->count += value * 1024 * uint64_t(lastTicks_);
        break;
    case SummaryFigure::seconds:
        seconds_ += int64_t(value);
        totals_.runStartTime = 0;
        totals_.runEndTime = seconds_;
        break;
    case SummaryFigure::repeat: break;  // the same counter as the line before
    }
    return true;
}
