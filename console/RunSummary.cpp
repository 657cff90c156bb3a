/*
 * Prints the closing statistics by walking the summaryLines table, and reads a printed line back
 * through the same table. A figure travels as a uint64_t, a negative one as its two's complement
 * bits, and the row's kind tells how to read it. The last functions look up a tick row and cut the
 * bare label and unit out of a row's form.
 */
#include "console/RunSummary.h"

#include "counters/NumberFormat.h"

bool SummaryFigureOf(const SummaryLine& line, const RunCountersRecord& counters, uint64_t& figure)
{
    switch (line.figure) {
    case SummaryFigure::count: figure = counters.*line.count; return true;
    case SummaryFigure::signedCount:
    case SummaryFigure::repeat: figure = uint64_t(counters.*line.signedCount); return true;
    // Sign-extended before the cast, so a total of -1 is printed as 18,446,744,073,709,551,615.
    case SummaryFigure::ticks: figure = uint64_t(int64_t(TicksAsInt32(counters.*line.ticks))); return true;
    case SummaryFigure::throughput:
        // Left out when no tick was spent, so nothing divides by zero.
        if (counters.*line.ticks == 0)
            return false;
        figure = KilobytesPerClock(counters.*line.count, counters.*line.ticks);
        return true;
    case SummaryFigure::seconds:
        // Whole calendar seconds, in 32-bit arithmetic (unsigned, so a wrap is defined).
        figure = uint64_t(int64_t(int32_t(uint32_t(counters.runEndTime) - uint32_t(counters.runStartTime))));
        return true;
    }
    return false;
}

void PrintRunSummary(FILE* out, const RunCountersRecord& counters)
{
    fputc('\n', out);
    for (const SummaryLine& line : summaryLines) {
        uint64_t figure;
        if (!SummaryFigureOf(line, counters, figure))
            continue;
        char buffer[27];
        if (line.figure == SummaryFigure::seconds) {
            // Narrowing undoes the sign extension from SummaryFigureOf, so %d can show negative
            // seconds with their minus.
            snprintf(buffer, sizeof buffer, "%d", int32_t(int64_t(figure)));
            PrintLine(out, line.form, buffer);
        } else {
            PrintLine(out, line.form, FormatGrouped(figure, buffer, 10));
        }
    }
}

bool MatchSummaryLine(std::string_view line, const SummaryLine*& row, uint64_t& figure)
{
    for (const SummaryLine& known : summaryLines) {
        std::string_view text;
        if (!MatchLine(line, known.form, text))
            continue;
        // Only the seconds are printed with a sign.
        const bool negative = known.figure == SummaryFigure::seconds && text.starts_with('-');
        if (negative)
            text.remove_prefix(1);
        uint64_t value;
        // A line with a row's form but no readable number ends the search; later rows are not
        // tried. row and figure are set only on success.
        if (!ParseGrouped(text, value))
            return false;
        row = &known;
        // "-5" becomes 2^64 - 5, which a cast to int64_t turns back into -5.
        figure = negative ? uint64_t(0) - value : value;
        return true;
    }
    return false;
}

const SummaryLine* TickLineOf(double RunCountersRecord::*ticks)
{
    for (const SummaryLine& line : summaryLines) {
        // Throughput rows are read with a tick counter too, so the kind is tested as well as the
        // member pointer.
        if (line.figure == SummaryFigure::ticks && line.ticks == ticks)
            return &line;
    }
    return nullptr;
}

std::string_view SummaryLabel(const SummaryLine& line)
{
    std::string_view label = line.form.before;
    // A label without the closing ": " is left whole.
    label.remove_suffix(label.ends_with(": ") ? 2 : 0);
    return label;
}

std::string_view SummaryUnit(const SummaryLine& line)
{
    std::string_view unit = line.form.after;
    // Text of nothing but blanks comes out empty, and the second loop then has nothing to do.
    while (unit.starts_with(' '))
        unit.remove_prefix(1);
    while (unit.ends_with(' '))
        unit.remove_suffix(1);
    return unit;
}
