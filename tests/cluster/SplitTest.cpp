/*
 * Feeds ShardEntryCounts a table of weights and compares how many neighbouring entries go to each
 * shard, in list order.
 */
#include <gtest/gtest.h>

#include "cluster/ShardSplit.h"

namespace {

struct CountsCase {
    const char* name;
    std::vector<uint64_t> weights;
    unsigned shards;
    std::vector<size_t> counts;
};

// The weights 1, 1, 100, 1, 1 for 4 shards are cut as 1 + 1, 100, 1 and 1: the heavy entry stands
// alone and no shard is left empty.
const CountsCase countsCases[] = {
    {"no entries: one empty shard", {}, 4, {0}},
    {"more shards than entries", {5, 5}, 8, {1, 1}},
    {"even weights", {1, 1, 1, 1, 1, 1}, 3, {2, 2, 2}},
    {"one heavy entry first", {90, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {1, 10}},
    {"one heavy entry last", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 90}, 2, {10, 1}},
    {"heavy in the middle keeps every shard filled", {1, 1, 100, 1, 1}, 4, {2, 1, 1, 1}},
    {"one shard", {3, 4, 5}, 1, {3}},
};

TEST(Split, ShardsAreContiguousNonEmptyAndBalancedByWeight)
{
    for (const CountsCase& c : countsCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShardEntryCounts(c.weights, c.shards), c.counts);
    }
}

}  // namespace
