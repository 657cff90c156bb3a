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
    // Must point to the start of the scanned text before the scan, as offsets are measured from
    // it.
    const uint8_t* text = nullptr;
    std::vector<CapturedHit> hits;

    static void Emit(void* context, const uint8_t* line, uint32_t length)
    {
        auto* self = static_cast<CapturingSink*>(context);
        self->hits.push_back({size_t(line - self->text), std::string(reinterpret_cast<const char*>(line), length)});
    }
    // The HitSink holds this object's address, so the object must stay in place until the scan
    // ends.
    HitSink Sink() { return HitSink{&CapturingSink::Emit, this}; }
};

// A master or main pattern prepared as a run's plan prepares it.
inline PreparedWildcard LinePattern(const char* pattern)
{
    PreparedWildcard prepared;
    PrepareLinePattern(prepared, reinterpret_cast<const uint8_t*>(pattern));
    return prepared;
}

// Every count of the two records that differs, clocks left out; empty when
// all agree.
inline std::string CounterDifferences(const ScanCounts& got, const ScanCounts& expected)
{
    std::string differences;
    auto check = [&](const char* name, auto a, auto b) {
        if (a != b)
            differences += std::string(name) + " " + std::to_string(a) + " != " + std::to_string(b) + "; ";
    };
    for (const auto& count : scanCountsUnsigned)
        check(count.name, got.*count.field, expected.*count.field);
    for (const auto& count : scanCountsSigned)
        check(count.name, got.*count.field, expected.*count.field);
    return differences;
}
