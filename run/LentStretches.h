#pragma once
#include <cstdint>

#include "match/LineScanInParts.h"
#include "platform/WorkerPool.h"

// The processors borrowed for the scans of one text, given back when the
// loan goes, however the search ends: as many idle ones as the text has
// stretches of at least 2 MiB beyond its first, perhaps none.
class StretchLoan {
public:
    StretchLoan(WorkerPool& pool, uint32_t textLength);

    // Stretches to search the text in: one, and one for each processor lent.
    unsigned stretches() const { return 1 + loan_.count(); }

private:
    ProcessorLoan loan_;
};

// The stretches' scans side by side, on threads of the pool for all but the
// first, which this thread scans (and every stretch no thread was had for),
// then combined here: what scan.Combine gives after scanning them one by one.
uint32_t ScanSideBySide(WorkerPool& pool, StretchedScan& scan, const HitSink& hitSink, ScanCounts& counters);

// The runs of a text's cache stretches side by side, on threads of the pool
// for all but the first, which this thread scans (and every run no thread
// was had for); back when every run is scanned.
void ScanRunsSideBySide(WorkerPool& pool, ScanInCacheStretches& scans, unsigned runs);
