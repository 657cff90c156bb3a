#pragma once
#include <string>

#include "run/RunCounters.h"

// The closing statistics of several shard runs, read back from their console
// logs and added up, so that PrintRunSummary can print them as one run's.
//
// The logs show counts and tick totals, but byte totals only as throughput
// (KB per clock). Each shard's bytes are taken back as throughput x ticks, so
// the merged throughput is the shards' figures weighted by their ticks.
class SummaryCounters {
public:
    // Takes one line of a shard's summary block, without its LF. false when
    // it is not one.
    bool TakeLine(const std::string& line);
    // The sums in the shape PrintRunSummary reads. The calendar time is the
    // shards' seconds added up, as one machine would have spent them.
    const RunCountersRecord& totals() const { return totals_; }

private:
    RunCountersRecord totals_;
    int64_t seconds_ = 0;
    double lastTicks_ = 0;  // of the last tick line taken, for the throughput after it
};
