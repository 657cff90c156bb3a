#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "match/LineScan.h"

// The line scanners over one text cut at line ends into stretches that may
// be scanned side by side. The answer, the hits (in line order) and every
// counter are those of one scan over the whole text; the hits reach the sink
// once all stretches are done. Nothing here starts a thread: the caller runs
// the stretches on threads of its own (run/ hands them to its worker pool).

// Where the text is cut into at most `parts` stretches of about equal size:
// stretch k is [cuts[k], cuts[k + 1]). Each cut follows an LF that ends a
// line of one byte or more, and leaves at least two bytes after it, so the
// stretches' lines are exactly those of the whole text.
std::vector<uint32_t> CutAtLineEnds(const uint8_t* text, uint32_t n, unsigned parts);

// The first place at or after `from` where the text may be cut, looking at
// LFs below `limit` only: just after an LF that ends a line of one byte or
// more. 0 when there is none there. (Whether enough text follows is the
// caller's to check.)
uint32_t NextCutAtLineEnd(const uint8_t* text, uint32_t from, uint32_t limit);

// CountMasterHits and ScanPatternGroup in up to `parts` stretches, scanned
// one after another on this thread (a StretchedScan); with one part, the
// plain scan.
uint32_t CountMasterHitsInParts(const uint8_t* text, const PreparedWildcard& masterPattern, uint32_t n,
                                ScanCounts& counters, unsigned parts);
uint32_t ScanPatternGroupInParts(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n,
                                 const HitSink& hitSink, const PreparedNested& nested, ScanCounts& counters,
                                 unsigned parts);

// One stretch's scan: its own counters and its hits, kept as offsets into
// the whole text until the stretches are combined.
struct StretchScan {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t answer = 0;
    ScanCounts counters;
    std::vector<uint32_t> hitStarts;
    std::vector<uint32_t> hitLengths;
    bool tooManyHits = false;  // kept none: the combination scans it again for its hits
    bool failed = false;  // memory ran out: the combination scans it again
    const uint8_t* text = nullptr;
    // Hits that the stretches of one text may keep between them, shared, or
    // null for no limit but the stretch's own.
    std::atomic<int64_t>* sharedKeep = nullptr;
    size_t keepGranted = 0;  // hits this stretch may keep before it asks for more

    static void Keep(void* context, const uint8_t* line, uint32_t length);
};

// What stretches are scanned for: the master pattern or one pattern group.
// Scanned one by one in any order and on any thread, then combined in text
// order, stretches that cover a text give what one scan over it gives.
class StretchScanner {
public:
    // The patterns are not copied: they must outlive the scanner.
    static StretchScanner Master(const PreparedWildcard& masterPattern);
    static StretchScanner Group(const PreparedWildcard& mainPattern, const PreparedNested& nested);

    // The longest nested pattern's length: a stretch's statistics passes read
    // that many bytes, less one, past its end.
    uint32_t ReachPastEnd() const;

    // Scans text[stretch.begin..stretch.end-1] into the stretch; `available`
    // bytes of the text from its start may be read (the whole text, or at
    // least ReachPastEnd() bytes past the stretch). `lines`: the stretch's
    // line ends found already (FindLineEnds), or null. `windows`, with
    // `lines`: memory for a group's statistics passes to mark its nested
    // patterns' occurrences in, for its line tests. Memory refused marks the
    // stretch failed.
    void Scan(const uint8_t* text, uint32_t available, StretchScan& stretch, const LineEnds* lines = nullptr,
              NestedWindows* windows = nullptr) const;

    // The counts that one scan over a whole text makes once, however it is cut.
    void CountWholeTextPasses(ScanCounts& counters) const;

    // The plain scan over the whole n-byte text, on this thread.
    uint32_t ScanWhole(const uint8_t* text, uint32_t n, const HitSink& hitSink, ScanCounts& counters) const;

    // Adds one scanned stretch of the n-byte text to the whole text's scan,
    // stretches in text order: its counters, its hits to the sink (scanned
    // again on this thread where the stretch kept none). Returns its answer.
    uint32_t Combine(const uint8_t* text, uint32_t n, const StretchScan& stretch, const HitSink& hitSink,
                     ScanCounts& counters) const;

private:
    uint32_t Run(const uint8_t* stretch, uint32_t length, uint32_t rest, const HitSink& hitSink, ScanCounts& counters,
                 const LineEnds* lines = nullptr, NestedWindows* windows = nullptr) const;

    bool group_ = false;
    const PreparedWildcard* pattern_ = nullptr;  // the master or main pattern
    const PreparedNested* nested_ = nullptr;  // a group's
};

// One scanner's scan over a text cut at line ends into up to `parts`
// stretches: each stretch is scanned once by ScanStretch, in any order and on
// any thread, before Combine, on one thread, gives what the scan over the
// whole text gives. A text that is not cut (too short, one part, or no
// memory for the stretches) has no stretch to scan: Combine scans it whole.
class StretchedScan {
public:
    StretchedScan(const uint8_t* text, uint32_t n, const StretchScanner& scanner, unsigned parts);

    size_t stretches() const { return stretches_.size(); }
    // Never throws: memory refused leaves the stretch to Combine.
    void ScanStretch(size_t k);
    uint32_t Combine(const HitSink& hitSink, ScanCounts& counters) const;

private:
    const uint8_t* const text_;
    const uint32_t n_;
    const StretchScanner scanner_;
    std::vector<StretchScan> stretches_;
};

// A text's gate and group scans in stretches of about `stretchBytes` cut at
// line ends: every scan runs over one stretch, while it is still in the
// processor's cache, before any runs over the next (instead of one scan after
// another over the whole text, each reading it from memory); in one run of
// all the stretches, or in runs of neighbouring stretches, which the caller
// may scan side by side. In each run the groups
// are scanned from its first stretch on once the gate has passed a line in
// some stretch of it (at once without a gate); a gate that never passes one
// leaves them unscanned. Each scan's answer, hits and counters,
// combined stretch by stretch in text order, are those of its scan over the
// whole text; a stretch that memory failed, or that was never scanned, is
// scanned again when it is combined.
class ScanInCacheStretches {
public:
    // gate null: there is no master pattern; groups[k] null: group k is not
    // searched. The scanners must outlive this object.
    ScanInCacheStretches(const uint8_t* text, uint32_t n, const StretchScanner* gate,
                         std::vector<const StretchScanner*> groups, uint32_t stretchBytes);

    // Cuts the text into its stretches and lays out their records, in up to
    // `parts` runs of neighbouring stretches; returns the number of runs.
    // Memory refused for the records throws std::bad_alloc (nothing is kept:
    // the caller scans the whole text).
    unsigned LayOut(unsigned parts);
    // Scans run r of those LayOut made, on any thread: each run writes the
    // records of its own stretches alone. A run left unscanned is scanned
    // when it is combined.
    void ScanRun(unsigned r);
    // LayOut, then every run, one after another on this thread.
    void ScanAll(unsigned parts = 1);
    // Each scan's result over the whole text, as CountMasterHits and
    // ScanPatternGroup give it: the counters added to `counters`, the hits to
    // the sink in line order.
    uint32_t CombineGate(ScanCounts& counters) const;
    uint32_t CombineGroup(size_t k, const HitSink& sink, ScanCounts& counters) const;

private:
    void ScanStretches(size_t from, size_t to);
    void ScanGroups(size_t stretch, const LineEnds* lines, NestedWindows& windows);

    const uint8_t* const text_;
    const uint32_t n_;
    const StretchScanner* const gate_;
    const std::vector<const StretchScanner*> groups_;
    const uint32_t stretchBytes_;
    std::vector<uint32_t> cuts_;
    unsigned runs_ = 1;
    std::vector<StretchScan> gateScans_;
    std::vector<std::vector<StretchScan>> groupScans_;  // per group, per stretch
    // Hits the stretches may keep between them, shared: past it they keep
    // none and are scanned again for their hits when combined.
    std::unique_ptr<std::atomic<int64_t>> keepLeft_;
};
