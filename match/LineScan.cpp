#include "match/LineScan.h"

#include <cstring>

#include "match/ExactSearch.h"
#include "match/WildcardMatch.h"
#include "platform/Clock.h"
#include "run/RunCounters.h"

namespace {

constexpr uint32_t longestTestedLine = 960;

double TicksBetween(int32_t start, int32_t stop)
{
    return double(int32_t(uint32_t(stop) - uint32_t(start)));
}

// The master or main pattern, measured once per scan.
struct LinePattern {
    const uint8_t* bytes;
    int32_t length;
    bool wholeLine;  // exactly "*": every line passes without a call
};

LinePattern MakeLinePattern(const uint8_t* pattern)
{
    const auto length = int32_t(std::strlen(reinterpret_cast<const char*>(pattern)));
    return {pattern, length, length == 1 && pattern[0] == '*'};
}

bool PassesWildcard(const LinePattern& pattern, const uint8_t* line, uint32_t length)
{
    if (pattern.wholeLine) return true;
    RunCounters.maskCalls += 1;
    wildcardPatternLength = pattern.length;
    wildcardLineLength = int32_t(length);
    RunCounters.maskBytes += length;
    RunCounters.startTick = ProgramClock();
    const uint16_t matched = WildcardMatch(pattern.bytes, 0, line, 0);
    if (matched != 0) RunCounters.maskHits += 1;
    RunCounters.stopTick = ProgramClock();
    RunCounters.maskClocks += TicksBetween(RunCounters.startTick, RunCounters.stopTick);
    return matched != 0;
}

bool HoldsExcludedByte(const uint8_t* line, uint32_t length)
{
    return std::memchr(line, '<', length) != nullptr || std::memchr(line, '>', length) != nullptr;
}

// Walks the lines of text[0..n-1] and hands each one's start and length to
// visit. A line that would start at the text's last byte is not visited, so a
// text ending in two LFs has no final empty line.
template <typename Visit>
void WalkLines(const uint8_t* text, uint32_t n, Visit&& visit)
{
    if (n == 0) return;
    uint32_t start = 0;
    for (;;) {
        const void* lf = std::memchr(text + start, '\n', n - start);
        const uint32_t end = lf != nullptr ? uint32_t(static_cast<const uint8_t*>(lf) - text) : n;
        visit(text + start, end - start);
        if (uint64_t(end) + 2 >= uint64_t(n)) return;
        start = end + 1;
    }
}

void CountWholeText(const uint8_t* text, uint32_t n, const uint8_t* nested, uint32_t length)
{
    RunCounters.startTick = ProgramClock();
    RunCounters.horspoolChunkHits += CountHorspoolBoyerMoore(text, nested, n, length);
    RunCounters.stopTick = ProgramClock();
    RunCounters.horspoolChunkBytes += n;
    RunCounters.horspoolChunkClocks += TicksBetween(RunCounters.startTick, RunCounters.stopTick);

    RunCounters.startTick = ProgramClock();
    RunCounters.karpRabinChunkHits += CountKarpRabinVont(text, nested, n, length);
    RunCounters.stopTick = ProgramClock();
    RunCounters.karpRabinChunkBytes += n;
    RunCounters.karpRabinChunkClocks += TicksBetween(RunCounters.startTick, RunCounters.stopTick);
}

}  // namespace

uint32_t CountMasterHits(const uint8_t* text, const uint8_t* masterPattern, uint32_t n)
{
    const LinePattern pattern = MakeLinePattern(masterPattern);
    uint32_t hits = 0;
    WalkLines(text, n, [&](const uint8_t* line, uint32_t length) {
        RunCounters.linesEncountered += 1;
        if (length > longestTestedLine) return;
        if (!PassesWildcard(pattern, line, length)) return;
        if (HoldsExcludedByte(line, length)) return;
        ++hits;
    });
    return hits;
}

uint32_t ScanPatternGroup(const uint8_t* text, const uint8_t* mainPattern, uint32_t n, const HitSink& hitSink,
                          const uint8_t* nested1, uint32_t length1, const uint8_t* nested2, uint32_t length2,
                          const uint8_t* nested3, uint32_t length3)
{
    const uint8_t* const nested[3] = {nested1, nested2, nested3};
    const uint32_t lengths[3] = {length1, length2, length3};
    for (int k = 0; k < 3; ++k) {
        if (lengths[k] != 0) CountWholeText(text, n, nested[k], lengths[k]);
    }

    // The nested patterns tested on each line: those before the first absent one.
    PreparedPattern prepared[3];
    int present = 0;
    while (present < 3 && lengths[present] != 0) {
        PreparePattern(prepared[present], nested[present], lengths[present]);
        ++present;
    }
    const LinePattern pattern = MakeLinePattern(mainPattern);
    uint32_t hits = 0;
    WalkLines(text, n, [&](const uint8_t* line, uint32_t length) {
        RunCounters.linesEncountered += 1;
        if (length > longestTestedLine) return;
        for (int k = 0; k < present; ++k) {
            RunCounters.exactSearchCalls += 1;
            if (FindPrepared(prepared[k], line, length) == -1) return;
        }
        if (!PassesWildcard(pattern, line, length)) return;
        if (HoldsExcludedByte(line, length)) return;
        ++hits;
        hitSink.emit(hitSink.context, line, length);
    });
    return hits;
}
