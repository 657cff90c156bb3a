/*
 * Works out by plain comparison where a pattern first occurs in a text and how often, then holds
 * the program's search routines to those two answers. The input's first line is the pattern and
 * the rest is the text. The plain pass has to come first, because the checks after it compare with
 * its results.
 */
#include <cstring>

#include "counters/RunCounters.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "match/ExactSearch.h"

namespace {

using Find = int32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t);

const Find finds[] = {FindBruteForce, FindQuickBoyerMoore, FindSmithBoyerMoore, FindHorspoolBoyerMoore,
                      FindKarpRabinVont};

// Every value FindExact may meet; 9 stands for an unknown one.
const SearchAlgorithmId algorithms[] = {SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,
                                        SearchAlgorithmId::QuickBoyerMoore,    SearchAlgorithmId::SmithBoyerMoore,
                                        SearchAlgorithmId::KarpRabinVont,      SearchAlgorithmId(9)};

}  // namespace

int FuzzExactSearch(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const OwnedBytes pattern = input.TakeLine();
    const OwnedBytes text = input.TakeRest();
    const uint8_t* p = pattern.bytes.get();
    const uint8_t* t = text.bytes.get();
    const uint32_t m = pattern.length, n = text.length;

    // Brute force at its plainest: every window compared whole. An empty
    // pattern is found at 0 and counted never.
    int32_t first = m == 0 ? 0 : -1;
    uint32_t count = 0;
    // The test m <= n comes before n - m, which is unsigned and would wrap for a longer pattern.
    // Overlapping matches count: "aa" in "aaa" gives first 0 and count 2.
    for (uint32_t i = 0; m > 0 && m <= n && i <= n - m; ++i) {
        if (memcmp(t + i, p, m) == 0) {
            if (first < 0)
                first = int32_t(i);
            ++count;
        }
    }

    for (Find find : finds)
        FUZZ_CHECK(find(t, p, n, m) == first);
    for (SearchAlgorithmId algorithm : algorithms) {
        FUZZ_CHECK(FindExact(t, p, n, m, algorithm) == first);
        PreparedPattern prepared;
        PreparePattern(prepared, p, m, algorithm);
        FUZZ_CHECK(FindPrepared(prepared, t, n) == first);
    }

    ScanCounts counters;
    FUZZ_CHECK(CountHorspoolBoyerMoore(t, p, n, m, counters) == count);
    FUZZ_CHECK(CountKarpRabinVont(t, p, n, m, counters) == count);
    // One call adds exactly one here, even when the pattern is empty or longer than the text.
    FUZZ_CHECK(counters.horspoolChunkCalls == 1);
    FUZZ_CHECK(counters.karpRabinChunkCalls == 1);
    return 0;
}
