#include "counters/RunSummary.h"

#include <cstdio>

#include "counters/NumberFormat.h"
#include "counters/RunCounters.h"

namespace {

// Each helper prints one line; the buffer is the line's own, so no two
// figures of one message share a buffer.
void PrintCount(const char* format, uint64_t value)
{
    char buffer[27];
    printf(format, FormatGrouped(value, buffer, 10));
}

// Signed counts go through the formatter as their 64-bit two's complement.
void PrintSignedCount(const char* format, int64_t value)
{
    PrintCount(format, uint64_t(value));
}

// A tick total is shown as its truncated signed 32-bit value.
void PrintTicks(const char* format, double ticks)
{
    PrintSignedCount(format, TicksAsInt32(ticks));
}

// Left out when no tick was spent, so nothing divides by zero.
void PrintPerformance(const char* format, uint64_t bytes, double ticks)
{
    if (ticks != 0)
        PrintCount(format, KilobytesPerClock(bytes, ticks));
}

}  // namespace

void PrintRunSummary()
{
    const RunCountersRecord& counters = RunCounters;
    printf("\n");
    PrintTicks("Total Rough Upload and Decode time: %s clocks\n", counters.decodeClocks);
    PrintTicks("Total Rough Search time: %s clocks\n", counters.searchClocks);
    // Whole calendar seconds, in 32-bit arithmetic (unsigned, so a wrap is defined).
    int32_t seconds = int32_t(uint32_t(counters.runEndTime) - uint32_t(counters.runStartTime));
    printf("Total time: %d seconds\n", seconds);
    PrintCount("Total Lines encountered: %s \n", counters.linesEncountered);
    PrintSignedCount("Total Search(non-mask) function invocations: %s \n", counters.exactSearchCalls);
    PrintSignedCount("Total Search(MASK i.e. wildcard) function invocations: %s \n", counters.maskCalls);
    PrintSignedCount("Total MASK i.e. wildcard invocations: %s \n", counters.maskCalls);
    PrintSignedCount("Total MASK i.e. wildcard hits: %s \n", counters.maskHits);
    PrintTicks("Total MASK i.e. wildcard time: %s clocks\n", counters.maskClocks);
    PrintPerformance("Total MASK i.e. wildcard performance: %sKB/clock\n", counters.maskBytes,
                     counters.maskClocks);
    PrintSignedCount("Total BoyerMooreHorspool invocations: %s \n", counters.horspoolChunkCalls);
    PrintSignedCount("Total BoyerMooreHorspool(whole chunks, not lines) hits: %s \n",
                     counters.horspoolChunkHits);
    PrintTicks("Total BoyerMooreHorspool(whole chunks, not lines) time: %s clocks\n",
               counters.horspoolChunkClocks);
    PrintPerformance("Total BoyerMooreHorspool(whole chunks, not lines) performance: %sKB/clock\n",
                     counters.horspoolChunkBytes, counters.horspoolChunkClocks);
    PrintSignedCount("Total KarpRabinVont invocations: %s \n", counters.karpRabinChunkCalls);
    PrintSignedCount("Total KarpRabinVont(whole chunks, not lines) hits: %s \n",
                     counters.karpRabinChunkHits);
    PrintTicks("Total KarpRabinVont(whole chunks, not lines) time: %s clocks\n",
               counters.karpRabinChunkClocks);
    PrintPerformance("Total KarpRabinVont(whole chunks, not lines) performance: %sKB/clock\n",
                     counters.karpRabinChunkBytes, counters.karpRabinChunkClocks);
}
