#include "run/LentStretches.h"

namespace {

// Below this a stretch's scan is over before a thread is under way.
constexpr uint32_t leastStretch = 2u << 20;

}  // namespace

StretchLoan::StretchLoan(WorkerPool& pool, uint32_t textLength)
    : loan_(pool, textLength / leastStretch > 1 ? textLength / leastStretch - 1 : 0)
{}

uint32_t ScanSideBySide(WorkerPool& pool, StretchedScan& scan, const HitSink& hitSink, ScanCounts& counters)
{
    {
        // Left before the stretches are combined: the group waits for its tasks.
        TaskGroup scanners(pool);
        size_t handed = 1;
        while (handed < scan.stretches() && scanners.Start([&scan, handed] { scan.ScanStretch(handed); }))
            ++handed;
        if (scan.stretches() > 0)
            scan.ScanStretch(0);
        for (size_t k = handed; k < scan.stretches(); ++k)
            scan.ScanStretch(k);
        scanners.Wait();
    }
    return scan.Combine(hitSink, counters);
}

void ScanRunsSideBySide(WorkerPool& pool, ScanInCacheStretches& scans, unsigned runs)
{
    TaskGroup scanners(pool);
    unsigned handed = 1;
    while (handed < runs && scanners.Start([&scans, handed] { scans.ScanRun(handed); }))
        ++handed;
    scans.ScanRun(0);
    for (unsigned r = handed; r < runs; ++r)
        scans.ScanRun(r);
    scanners.Wait();
}
