#include "cluster/SummaryCounters.h"

#include <cstdint>

namespace {

enum class Kind { count, signedCount, ticks, throughput, seconds, repeat };

// One summary line: its text before and after the figure, what the figure
// is and where its sum goes. A throughput line adds to the byte total of the
// tick line before it.
using Record = RunCountersRecord;

struct SummaryLine {
    const char* before;
    const char* after;
    Kind kind;
    uint64_t Record::*count;       // count and throughput (its byte total)
    int64_t Record::*signedCount;
    double Record::*ticks;
};

constexpr SummaryLine Count(const char* before, const char* after, uint64_t Record::*field)
{
    return {before, after, Kind::count, field, nullptr, nullptr};
}
constexpr SummaryLine Throughput(const char* before, const char* after, uint64_t Record::*bytes)
{
    return {before, after, Kind::throughput, bytes, nullptr, nullptr};
}
constexpr SummaryLine SignedCount(const char* before, const char* after, int64_t Record::*field)
{
    return {before, after, Kind::signedCount, nullptr, field, nullptr};
}
constexpr SummaryLine Ticks(const char* before, const char* after, double Record::*field)
{
    return {before, after, Kind::ticks, nullptr, nullptr, field};
}
constexpr SummaryLine Seconds(const char* before, const char* after)
{
    return {before, after, Kind::seconds, nullptr, nullptr, nullptr};
}
// A second line for a counter already taken.
constexpr SummaryLine Repeat(const char* before, const char* after)
{
    return {before, after, Kind::repeat, nullptr, nullptr, nullptr};
}

const SummaryLine summaryLines[] = {
    Ticks("Total Rough Upload and Decode time: ", " clocks", &Record::decodeClocks),
    Ticks("Total Rough Search time: ", " clocks", &Record::searchClocks),
    Seconds("Total time: ", " seconds"),
    Count("Total Lines encountered: ", " ", &Record::linesEncountered),
    SignedCount("Total Search(non-mask) function invocations: ", " ", &Record::exactSearchCalls),
    SignedCount("Total Search(MASK i.e. wildcard) function invocations: ", " ", &Record::maskCalls),
    Repeat("Total MASK i.e. wildcard invocations: ", " "),
    SignedCount("Total MASK i.e. wildcard hits: ", " ", &Record::maskHits),
    Ticks("Total MASK i.e. wildcard time: ", " clocks", &Record::maskClocks),
    Throughput("Total MASK i.e. wildcard performance: ", "KB/clock", &Record::maskBytes),
    SignedCount("Total BoyerMooreHorspool invocations: ", " ", &Record::horspoolChunkCalls),
    SignedCount("Total BoyerMooreHorspool(whole chunks, not lines) hits: ", " ", &Record::horspoolChunkHits),
    Ticks("Total BoyerMooreHorspool(whole chunks, not lines) time: ", " clocks", &Record::horspoolChunkClocks),
    Throughput("Total BoyerMooreHorspool(whole chunks, not lines) performance: ", "KB/clock", &Record::horspoolChunkBytes),
    SignedCount("Total KarpRabinVont invocations: ", " ", &Record::karpRabinChunkCalls),
    SignedCount("Total KarpRabinVont(whole chunks, not lines) hits: ", " ", &Record::karpRabinChunkHits),
    Ticks("Total KarpRabinVont(whole chunks, not lines) time: ", " clocks", &Record::karpRabinChunkClocks),
    Throughput("Total KarpRabinVont(whole chunks, not lines) performance: ", "KB/clock", &Record::karpRabinChunkBytes),
};

bool StartsWith(const std::string& text, const char* prefix, size_t& length)
{
    length = std::char_traits<char>::length(prefix);
    return text.compare(0, length, prefix) == 0;
}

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
        size_t beforeLength;
        if (!StartsWith(line, known.before, beforeLength))
            continue;
        size_t afterLength = std::char_traits<char>::length(known.after);
        if (line.size() < beforeLength + afterLength ||
            line.compare(line.size() - afterLength, afterLength, known.after) != 0)
            return false;
        uint64_t value;
        if (!ParseFigure(line.substr(beforeLength, line.size() - beforeLength - afterLength), value))
            return false;
        switch (known.kind) {
        case Kind::count:
            totals_.*known.count += value;
            break;
        case Kind::signedCount:
            totals_.*known.signedCount += int64_t(value);
            break;
        case Kind::ticks: {
            // Printed as the truncated signed 32-bit total.
            double ticks = double(int32_t(int64_t(value)));
            totals_.*known.ticks += ticks;
            lastTicks_ = ticks;
            break;
        }
        case Kind::throughput:
            if (lastTicks_ > 0)
                totals_.*known.count += value * 1024 * uint64_t(lastTicks_);
            break;
        case Kind::seconds:
            seconds_ += int64_t(value);
            totals_.runStartTime = 0;
            totals_.runEndTime = seconds_;
            break;
        case Kind::repeat:
            break;  // the same counter as the line before
        }
        return true;
    }
    return false;
}
