#pragma once
#include <string>
#include <vector>

#include "counters/RunCounters.h"
#include "match/LineScan.h"

// Keeps every emitted line as its offset in the text and its bytes.
struct CapturedHit {
    size_t offset;
    std::string bytes;
    bool operator==(const CapturedHit&) const = default;
};

struct CapturingSink {
    const uint8_t* text = nullptr;
    std::vector<CapturedHit> hits;

    static void Emit(void* context, const uint8_t* line, uint32_t length)
    {
        auto* self = static_cast<CapturingSink*>(context);
        self->hits.push_back({size_t(line - self->text), std::string(reinterpret_cast<const char*>(line), length)});
    }
    HitSink Sink() { return HitSink{&CapturingSink::Emit, this}; }
};

// Every counter the scanners touch that differs, clocks and ticks left out;
// empty when all agree.
inline std::string CounterDifferences(const RunCountersRecord& got, const RunCountersRecord& expected)
{
    std::string differences;
    auto check = [&](const char* name, int64_t a, int64_t b) {
        if (a != b)
            differences += std::string(name) + " " + std::to_string(a) + " != " + std::to_string(b) + "; ";
    };
    check("linesEncountered", int64_t(got.linesEncountered), int64_t(expected.linesEncountered));
    check("exactSearchCalls", got.exactSearchCalls, expected.exactSearchCalls);
    check("maskCalls", got.maskCalls, expected.maskCalls);
    check("maskBytes", int64_t(got.maskBytes), int64_t(expected.maskBytes));
    check("maskHits", got.maskHits, expected.maskHits);
    check("horspoolChunkCalls", got.horspoolChunkCalls, expected.horspoolChunkCalls);
    check("horspoolChunkHits", got.horspoolChunkHits, expected.horspoolChunkHits);
    check("horspoolChunkBytes", int64_t(got.horspoolChunkBytes), int64_t(expected.horspoolChunkBytes));
    check("karpRabinChunkCalls", got.karpRabinChunkCalls, expected.karpRabinChunkCalls);
    check("karpRabinChunkHits", got.karpRabinChunkHits, expected.karpRabinChunkHits);
    check("karpRabinChunkBytes", int64_t(got.karpRabinChunkBytes), int64_t(expected.karpRabinChunkBytes));
    return differences;
}
