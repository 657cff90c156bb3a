#include "match/LineScanInParts.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "counters/RunCounters.h"

namespace {

// Hits a stretch keeps for the combination, 8 bytes each. A stretch with more
// (a text of short lines that nearly all hit) keeps none, and the combination
// scans it once more for its hits alone.
constexpr size_t mostKeptHits = 1 << 20;
// Taken from a shared allowance this many at a time, so that the stretches
// seldom meet there.
constexpr size_t keepStep = 4096;
static_assert(mostKeptHits % keepStep == 0);

void IgnoreHit(void*, const uint8_t*, uint32_t) {}

}  // namespace

void StretchScan::Keep(void* context, const uint8_t* line, uint32_t length)
{
    auto* self = static_cast<StretchScan*>(context);
    if (self->tooManyHits)
        return;
    if (self->hitStarts.size() == self->keepGranted) {
        const bool granted = self->keepGranted < mostKeptHits &&
                             (self->sharedKeep == nullptr ||
                              self->sharedKeep->fetch_sub(keepStep, std::memory_order_relaxed) >= int64_t(keepStep));
        if (!granted) {
            self->tooManyHits = true;
            self->hitStarts = {};
            self->hitLengths = {};
            return;
        }
        self->keepGranted += self->sharedKeep == nullptr ? mostKeptHits : keepStep;
    }
    self->hitStarts.push_back(uint32_t(line - self->text));
    self->hitLengths.push_back(length);
}

StretchScanner StretchScanner::Master(const PreparedWildcard& masterPattern)
{
    StretchScanner scanner;
    scanner.pattern_ = &masterPattern;
    return scanner;
}

StretchScanner StretchScanner::Group(const PreparedWildcard& mainPattern, const PreparedNested& nested)
{
    StretchScanner scanner;
    scanner.group_ = true;
    scanner.pattern_ = &mainPattern;
    scanner.nested_ = &nested;
    return scanner;
}

uint32_t StretchScanner::ReachPastEnd() const
{
    if (!group_)
        return 0;
    uint32_t longest = 0;
    for (const PreparedPattern& pattern : nested_->pattern)
        longest = pattern.length > longest ? pattern.length : longest;
    return longest > 0 ? longest - 1 : 0;
}

// One stretch of `length` bytes, `rest` bytes of text from its start on.
uint32_t StretchScanner::Run(const uint8_t* stretch, uint32_t length, uint32_t rest, const HitSink& hitSink,
                             ScanCounts& counters, const LineEnds* lines, NestedWindows* windows) const
{
    if (!group_)
        return CountMasterHits(stretch, *pattern_, length, counters, lines);
    if (lines == nullptr)
        windows = nullptr;
    MeasureNestedPatterns(stretch, rest, length, *nested_, counters, windows);
    return ScanGroupLines(stretch, *pattern_, length, hitSink, *nested_, counters, lines, windows);
}

void StretchScanner::Scan(const uint8_t* text, uint32_t available, StretchScan& stretch, const LineEnds* lines,
                          NestedWindows* windows) const
{
    stretch.text = text;
    const HitSink keep{&StretchScan::Keep, &stretch};
    try {
        stretch.answer = Run(text + stretch.begin, stretch.end - stretch.begin, available - stretch.begin, keep,
                             stretch.counters, lines, windows);
    } catch (const std::bad_alloc&) {
        stretch.failed = true;
    }
}

// The statistics passes are each one pass over the whole text.
void StretchScanner::CountWholeTextPasses(ScanCounts& counters) const
{
    if (!group_)
        return;
    for (const PreparedPattern& pattern : nested_->pattern) {
        if (pattern.length != 0) {
            counters.horspoolChunkCalls += 1;
            counters.karpRabinChunkCalls += 1;
        }
    }
}

uint32_t StretchScanner::ScanWhole(const uint8_t* text, uint32_t n, const HitSink& hitSink, ScanCounts& counters) const
{
    if (!group_)
        return CountMasterHits(text, *pattern_, n, counters);
    return ScanPatternGroup(text, *pattern_, n, hitSink, *nested_, counters);
}

uint32_t StretchScanner::Combine(const uint8_t* text, uint32_t n, const StretchScan& stretch, const HitSink& hitSink,
                                 ScanCounts& counters) const
{
    const uint32_t length = stretch.end - stretch.begin;
    if (stretch.failed) {
        // Scanned here, counters and hits alike.
        return Run(text + stretch.begin, length, n - stretch.begin, hitSink, counters);
    }
    AddScanCounts(counters, stretch.counters);
    if (stretch.tooManyHits) {
        // Its hits straight to the sink; its counters are already in.
        ScanCounts again;
        Run(text + stretch.begin, length, n - stretch.begin, hitSink, again);
        return stretch.answer;
    }
    for (size_t h = 0; h < stretch.hitStarts.size(); ++h)
        hitSink.emit(hitSink.context, text + stretch.hitStarts[h], stretch.hitLengths[h]);
    return stretch.answer;
}

uint32_t NextCutAtLineEnd(const uint8_t* text, uint32_t from, uint32_t limit)
{
    while (from < limit) {
        const void* lf = std::memchr(text + from, '\n', limit - from);
        if (lf == nullptr)
            return 0;
        const auto at = uint32_t(static_cast<const uint8_t*>(lf) - text);
        // After an empty line the stretch would end with a line that starts
        // at its last byte, which a walk does not visit.
        if (at > 0 && text[at - 1] != '\n')
            return at + 1;
        from = at + 1;
    }
    return 0;
}

std::vector<uint32_t> CutAtLineEnds(const uint8_t* text, uint32_t n, unsigned parts)
{
    std::vector<uint32_t> cuts{0};
    for (unsigned k = 1; k < parts; ++k) {
        uint32_t from = uint32_t(uint64_t(n) * k / parts);
        if (from < cuts.back())
            from = cuts.back();
        const uint32_t cut = NextCutAtLineEnd(text, from, n);
        // The whole text's walk visits no line that starts at its last byte.
        if (cut == 0 || uint64_t(cut) + 2 > n)
            break;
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

StretchedScan::StretchedScan(const uint8_t* text, uint32_t n, const StretchScanner& scanner, unsigned parts)
    : text_(text), n_(n), scanner_(scanner)
{
    const std::vector<uint32_t> cuts = CutsOrNone(text, n, parts);
    if (cuts.size() <= 2)
        return;
    try {
        stretches_.resize(cuts.size() - 1);
    } catch (const std::bad_alloc&) {
        return;  // the whole text, scanned when combined
    }
    for (size_t k = 0; k < stretches_.size(); ++k) {
        stretches_[k].begin = cuts[k];
        stretches_[k].end = cuts[k + 1];
    }
}

void StretchedScan::ScanStretch(size_t k)
{
    scanner_.Scan(text_, n_, stretches_[k]);
}

uint32_t StretchedScan::Combine(const HitSink& hitSink, ScanCounts& counters) const
{
    if (stretches_.empty())
        return scanner_.ScanWhole(text_, n_, hitSink, counters);
    scanner_.CountWholeTextPasses(counters);
    uint32_t answer = 0;
    for (const StretchScan& stretch : stretches_)
        answer += scanner_.Combine(text_, n_, stretch, hitSink, counters);
    return answer;
}

namespace {

uint32_t ScanInParts(const uint8_t* text, uint32_t n, const StretchScanner& scanner, const HitSink& hitSink,
                     ScanCounts& counters, unsigned parts)
{
    StretchedScan scan(text, n, scanner, parts);
    for (size_t k = 0; k < scan.stretches(); ++k)
        scan.ScanStretch(k);
    return scan.Combine(hitSink, counters);
}

}  // namespace

uint32_t CountMasterHitsInParts(const uint8_t* text, const PreparedWildcard& masterPattern, uint32_t n,
                                ScanCounts& counters, unsigned parts)
{
    return ScanInParts(text, n, StretchScanner::Master(masterPattern), HitSink{IgnoreHit, nullptr}, counters, parts);
}

uint32_t ScanPatternGroupInParts(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n,
                                 const HitSink& hitSink, const PreparedNested& nested, ScanCounts& counters,
                                 unsigned parts)
{
    return ScanInParts(text, n, StretchScanner::Group(mainPattern, nested), hitSink, counters, parts);
}

namespace {

// Hits the stretches of one text keep for their combination, 8 bytes each
// (32 MiB at most).
constexpr int64_t cacheStretchKeptHits = int64_t(4) << 20;

}  // namespace

ScanInCacheStretches::ScanInCacheStretches(const uint8_t* text, uint32_t n, const StretchScanner* gate,
                                           std::vector<const StretchScanner*> groups, uint32_t stretchBytes)
    : text_(text), n_(n), gate_(gate), groups_(std::move(groups)), stretchBytes_(stretchBytes > 0 ? stretchBytes : 1)
{}

unsigned ScanInCacheStretches::LayOut(unsigned parts)
{
    cuts_ = CutAtLineEnds(text_, n_, unsigned(std::max<uint32_t>(n_ / stretchBytes_, 1)));
    const size_t count = cuts_.size() - 1;
    keepLeft_ = std::make_unique<std::atomic<int64_t>>(cacheStretchKeptHits);
    auto layOut = [&](std::vector<StretchScan>& scans) {
        scans.resize(count);
        for (size_t s = 0; s < count; ++s) {
            scans[s].begin = cuts_[s];
            scans[s].end = cuts_[s + 1];
            scans[s].sharedKeep = keepLeft_.get();
            scans[s].failed = true;  // until scanned
        }
    };
    if (gate_ != nullptr)
        layOut(gateScans_);
    groupScans_.resize(groups_.size());
    for (size_t k = 0; k < groups_.size(); ++k) {
        if (groups_[k] != nullptr)
            layOut(groupScans_[k]);
    }
    runs_ = unsigned(std::clamp<size_t>(parts, 1, count));
    return runs_;
}

void ScanInCacheStretches::ScanRun(unsigned r)
{
    const size_t count = cuts_.size() - 1;
    ScanStretches(count * r / runs_, count * (r + 1) / runs_);
}

void ScanInCacheStretches::ScanAll(unsigned parts)
{
    const unsigned runs = LayOut(parts);
    for (unsigned r = 0; r < runs; ++r)
        ScanRun(r);
}

// The stretches [from, to): the groups are scanned up to the stretch the gate
// has reached in them. Those before the gate opened in a later run are left
// to the combination. Each stretch's line ends are found once for all its
// scans (by each scan itself when memory is refused for them).
void ScanInCacheStretches::ScanStretches(size_t from, size_t to)
{
    size_t groupsScanned = from;
    bool open = gate_ == nullptr;
    LineEnds lines;
    NestedWindows windows;  // each group's in turn
    for (size_t s = from; s < to; ++s) {
        const LineEnds* found = &lines;
        try {
            FindLineEnds(text_ + cuts_[s], cuts_[s + 1] - cuts_[s], lines);
        } catch (const std::bad_alloc&) {
            found = nullptr;
        }
        if (gate_ != nullptr) {
            StretchScan& scan = gateScans_[s];
            scan.failed = false;
            gate_->Scan(text_, n_, scan, found);
            // A stretch that memory failed may hold the line that opens it.
            open = open || scan.failed || scan.answer != 0;
        }
        if (!open)
            continue;
        if (groupsScanned == s) {
            ScanGroups(groupsScanned++, found, windows);
            continue;
        }
        for (; groupsScanned <= s; ++groupsScanned)
            ScanGroups(groupsScanned, nullptr, windows);
    }
}

void ScanInCacheStretches::ScanGroups(size_t stretch, const LineEnds* lines, NestedWindows& windows)
{
    for (size_t k = 0; k < groups_.size(); ++k) {
        if (groups_[k] == nullptr)
            continue;
        StretchScan& scan = groupScans_[k][stretch];
        scan.failed = false;
        groups_[k]->Scan(text_, n_, scan, lines, &windows);
    }
}

uint32_t ScanInCacheStretches::CombineGate(ScanCounts& counters) const
{
    const HitSink none{IgnoreHit, nullptr};
    uint32_t answer = 0;
    for (const StretchScan& scan : gateScans_)
        answer += gate_->Combine(text_, n_, scan, none, counters);
    return answer;
}

uint32_t ScanInCacheStretches::CombineGroup(size_t k, const HitSink& sink, ScanCounts& counters) const
{
    const StretchScanner& scanner = *groups_[k];
    scanner.CountWholeTextPasses(counters);
    uint32_t answer = 0;
    for (const StretchScan& scan : groupScans_[k])
        answer += scanner.Combine(text_, n_, scan, sink, counters);
    return answer;
}
