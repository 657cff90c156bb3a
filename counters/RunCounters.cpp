#include "counters/RunCounters.h"

RunCountersRecord RunCounters;

// A field added to the record must be added here too (or said to be left).
static_assert(sizeof(RunCountersRecord) == 22 * 8 + 2 * 4, "AddRunCounts must learn the record's new field");

void AddRunCounts(RunCountersRecord& into, const RunCountersRecord& from)
{
    into.hitSequence += from.hitSequence;
    into.linesEncountered += from.linesEncountered;
    into.horspoolChunkClocks += from.horspoolChunkClocks;
    into.karpRabinChunkClocks += from.karpRabinChunkClocks;
    into.maskClocks += from.maskClocks;
    into.horspoolChunkBytes += from.horspoolChunkBytes;
    into.karpRabinChunkBytes += from.karpRabinChunkBytes;
    into.maskBytes += from.maskBytes;
    into.maskCalls += from.maskCalls;
    into.exactSearchCalls += from.exactSearchCalls;
    into.karpRabinChunkCalls += from.karpRabinChunkCalls;
    into.horspoolChunkCalls += from.horspoolChunkCalls;
    into.horspoolChunkHits += from.horspoolChunkHits;
    into.maskHits += from.maskHits;
    into.karpRabinChunkHits += from.karpRabinChunkHits;
    into.decodeClocks += from.decodeClocks;
    into.searchClocks += from.searchClocks;
    into.encodedBytesTotal += from.encodedBytesTotal;
    into.decodedBytesTotal += from.decodedBytesTotal;
    into.decodeErrorSum += from.decodeErrorSum;
}
