#include "cluster/SummaryCounters.h"

#include <cstdint>

#include "counters/ConsoleLines.h"

namespace {

// A figure as the formatters print it: digits with commas between groups of
// three, or a plain decimal with a minus sign. Wraps like the 64-bit counter
// it came from.
bool ParseFigure(const std::string& text, uint64_t& value)
{
    size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i == text.size())
        return false;
    value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ',')
            continue;
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (negative)
        value = uint64_t(0) - value;
    return true;
}

}  // namespace

bool SummaryCounters::TakeLine(const std::string& line)
{
    for (const SummaryLine& known : summaryLines) {
        if (!line.starts_with(known.form.before))
            continue;
        std::string_view figure;
        uint64_t value;
        if (!MatchLine(line, known.form, figure) || !ParseFigure(std::string(figure), value))
            return false;
        switch (known.figure) {
        case SummaryFigure::count: totals_.*known.count += value; break;
        case SummaryFigure::signedCount: totals_.*known.signedCount += int64_t(value); break;
        case SummaryFigure::ticks: {
            // Printed as the truncated signed 32-bit total.
            double ticks = double(int32_t(int64_t(value)));
            totals_.*known.ticks += ticks;
            lastTicks_ = ticks;
            break;
        }
        case SummaryFigure::throughput:
            if (lastTicks_ > 0)
                totals_.*known.count += value * 1024 * uint64_t(lastTicks_);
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
    return false;
}
