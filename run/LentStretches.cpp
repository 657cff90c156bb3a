#include "run/LentStretches.h"

namespace {

// Below this a stretch's scan is over before a thread is under way.
constexpr uint32_t leastStretch = 2u << 20;

}  // namespace

StretchLoan::StretchLoan(WorkerPool& pool, uint32_t textLength)
    : loan_(pool, textLength / leastStretch > 1 ? textLength / leastStretch - 1 : 0)
{}

namespace {

// Parts 1 and on handed to the pool, part 0 scanned here, then every part no
// thread was had for; back when all are scanned (the group waits for its
// tasks on every path).
template <typename ScanPart>
void PartsSideBySide(WorkerPool& pool, size_t parts, const ScanPart& scanPart)
{
    TaskGroup scanners(pool);
    size_t handed = 1;
    while (handed < parts && scanners.Start([&scanPart, handed] { scanPart(handed); }))
        ++handed;
    if (parts > 0)
        scanPart(0);
    for (size_t k = handed; k < parts; ++k)
        scanPart(k);
    scanners.Wait();
}

}  // namespace

uint32_t ScanSideBySide(WorkerPool& pool, StretchedScan& scan, const HitSink& hitSink, ScanCounts& counters)
{
    PartsSideBySide(pool, scan.stretches(), [&scan](size_t k) { scan.ScanStretch(k); });
    return scan.Combine(hitSink, counters);
}

void ScanRunsSideBySide(WorkerPool& pool, ScanInCacheStretches& scans, unsigned runs)
{
    PartsSideBySide(pool, runs, [&scans](size_t r) { scans.ScanRun(unsigned(r)); });
}
