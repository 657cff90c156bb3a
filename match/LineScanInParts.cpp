#include "match/LineScanInParts.h"

#include <cstring>
#include <exception>
#include <new>
#include <thread>

#include "counters/RunCounters.h"

namespace {

// Hits a stretch keeps for the merge, 8 bytes each. A stretch with more
// (a text of short lines that nearly all hit) keeps none, and the merge scans
// it once more for its hits alone.
constexpr size_t mostKeptHits = 1 << 20;

// One stretch's scan: its own counters and its hits, kept as offsets into
// the whole text until the merge.
struct StretchScan {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t answer = 0;
    RunCountersRecord counters;
    std::vector<uint32_t> hitStarts;
    std::vector<uint32_t> hitLengths;
    bool tooManyHits = false;
    bool failed = false;  // memory ran out: the merge scans it again
    const uint8_t* text = nullptr;

    static void Keep(void* context, const uint8_t* line, uint32_t length)
    {
        auto* self = static_cast<StretchScan*>(context);
        if (self->tooManyHits)
            return;
        if (self->hitStarts.size() == mostKeptHits) {
            self->tooManyHits = true;
            self->hitStarts = {};
            self->hitLengths = {};
            return;
        }
        self->hitStarts.push_back(uint32_t(line - self->text));
        self->hitLengths.push_back(length);
    }
};

void IgnoreHit(void*, const uint8_t*, uint32_t) {}

// scan(stretch, length, rest, sink, counters): the scanner over one stretch
// of `length` bytes, `rest` bytes of text from its start on. Returns the sum
// of the answers; the counters go to `counters`, the hits to hitSink.
// Whatever memory or threads are refused, the work is done: on this thread
// when it must.
template <typename Scan>
uint32_t ScanStretches(const uint8_t* text, const std::vector<uint32_t>& cuts, const HitSink& hitSink,
                       RunCountersRecord& counters, Scan scan)
{
    const uint32_t n = cuts.back();
    std::vector<StretchScan> stretches;
    // Declared after the stretches, so that whatever leaves this function
    // joins the threads before their stretches go.
    std::vector<std::jthread> threads;
    try {
        stretches.resize(cuts.size() - 1);
        threads.reserve(stretches.size());
    } catch (const std::bad_alloc&) {
        return scan(text, n, n, hitSink, counters);  // the whole text in one stretch
    }
    for (size_t k = 0; k < stretches.size(); ++k) {
        stretches[k].begin = cuts[k];
        stretches[k].end = cuts[k + 1];
        stretches[k].text = text;
    }
    auto run = [&](StretchScan& stretch) {
        const HitSink keep{&StretchScan::Keep, &stretch};
        try {
            stretch.answer =
                scan(text + stretch.begin, stretch.end - stretch.begin, n - stretch.begin, keep, stretch.counters);
        } catch (const std::bad_alloc&) {
            stretch.failed = true;
        }
    };
    size_t started = 1;
    try {
        for (; started < stretches.size(); ++started)
            threads.emplace_back(run, std::ref(stretches[started]));
    } catch (const std::exception&) {
        // No thread to be had (a process limit, no memory): the rest is done here.
    }
    run(stretches[0]);
    for (size_t k = started; k < stretches.size(); ++k)
        run(stretches[k]);
    threads.clear();  // joins them

    uint32_t answer = 0;
    for (const StretchScan& stretch : stretches) {
        const uint32_t length = stretch.end - stretch.begin;
        if (stretch.failed) {
            // Scanned here, counters and hits alike.
            answer += scan(text + stretch.begin, length, n - stretch.begin, hitSink, counters);
            continue;
        }
        answer += stretch.answer;
        AddRunCounts(counters, stretch.counters);
        if (stretch.tooManyHits) {
            // Its hits straight to the sink; its counters are already in.
            RunCountersRecord again;
            scan(text + stretch.begin, length, n - stretch.begin, hitSink, again);
            continue;
        }
        for (size_t h = 0; h < stretch.hitStarts.size(); ++h)
            hitSink.emit(hitSink.context, text + stretch.hitStarts[h], stretch.hitLengths[h]);
    }
    return answer;
}

}  // namespace

std::vector<uint32_t> CutAtLineEnds(const uint8_t* text, uint32_t n, unsigned parts)
{
    std::vector<uint32_t> cuts{0};
    for (unsigned k = 1; k < parts; ++k) {
        uint32_t from = uint32_t(uint64_t(n) * k / parts);
        if (from < cuts.back()) from = cuts.back();
        uint32_t cut = 0;
        while (from < n) {
            const void* lf = std::memchr(text + from, '\n', n - from);
            if (lf == nullptr) break;
            const auto at = uint32_t(static_cast<const uint8_t*>(lf) - text);
            // After an empty line the stretch would end with a line that
            // starts at its last byte, which a walk does not visit.
            if (at > 0 && text[at - 1] != '\n') {
                cut = at + 1;
                break;
            }
            from = at + 1;
        }
        // The whole text's walk visits no line that starts at its last byte.
        if (cut == 0 || uint64_t(cut) + 2 > n) break;
        cuts.push_back(cut);
    }
    cuts.push_back(n);
    return cuts;
}

namespace {

// The cuts, or none when there is no memory for them.
std::vector<uint32_t> CutsOrNone(const uint8_t* text, uint32_t n, unsigned parts)
{
    if (parts <= 1)
        return {};
    try {
        return CutAtLineEnds(text, n, parts);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

uint32_t CountMasterHitsInParts(const uint8_t* text, const uint8_t* masterPattern, uint32_t n,
                                RunCountersRecord& counters, unsigned parts)
{
    const std::vector<uint32_t> cuts = CutsOrNone(text, n, parts);
    if (cuts.size() <= 2)
        return CountMasterHits(text, masterPattern, n, counters);
    return ScanStretches(text, cuts, HitSink{IgnoreHit, nullptr}, counters,
                         [&](const uint8_t* stretch, uint32_t length, uint32_t, const HitSink&,
                             RunCountersRecord& stretchCounters) {
                             return CountMasterHits(stretch, masterPattern, length, stretchCounters);
                         });
}

uint32_t ScanPatternGroupInParts(const uint8_t* text, const uint8_t* mainPattern, uint32_t n, const HitSink& hitSink,
                                 NestedPatterns nested, RunCountersRecord& counters, unsigned parts)
{
    const std::vector<uint32_t> cuts = CutsOrNone(text, n, parts);
    if (cuts.size() <= 2)
        return ScanPatternGroup(text, mainPattern, n, hitSink, nested, counters);
    // The statistics passes are each one pass over the whole text.
    for (const NestedPattern& pattern : nested) {
        if (pattern.length != 0) {
            counters.horspoolChunkCalls += 1;
            counters.karpRabinChunkCalls += 1;
        }
    }
    return ScanStretches(text, cuts, hitSink, counters,
                         [&](const uint8_t* stretch, uint32_t length, uint32_t rest, const HitSink& keep,
                             RunCountersRecord& stretchCounters) {
                             MeasureNestedPatterns(stretch, rest, length, nested, stretchCounters);
                             return ScanGroupLines(stretch, mainPattern, length, keep, nested, stretchCounters);
                         });
}
