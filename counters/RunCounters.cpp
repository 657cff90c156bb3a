/*
 * Merges one count record into another; a field listed twice in the tables would be added twice.
 */
#include "counters/RunCounters.h"

void AddScanCounts(ScanCounts& into, const ScanCounts& from)
{
    for (const auto& count : scanCountsUnsigned)
        into.*count.field += from.*count.field;
    for (const auto& count : scanCountsSigned)
        into.*count.field += from.*count.field;
    for (const auto& count : scanCountsClocks)
        into.*count.field += from.*count.field;
}
