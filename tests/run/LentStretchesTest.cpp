// The processors the walk and the workers lend to the scans of big texts:
// counted from who really works, given back on every path, and a scan in
// stretches on the pool's threads giving what one walk over the text gives,
// threads refused or not.
#include "run/LentStretches.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>

#include "counters/RunCounters.h"
#include "run/FilesAhead.h"
#include "run/SearchPlan.h"
#include "tests/match/ScanCapture.h"
#include "tests/support/Process.h"

namespace {

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(LentStretches, OneStretchForEach2MiBOfText)
{
    WorkerPool pool(8);
    const StretchLoan small(pool, 3u << 20);
    EXPECT_EQ(small.stretches(), 1u);
    EXPECT_EQ(pool.Busy(), 0u);
    {
        const StretchLoan big(pool, 10u << 20);
        EXPECT_EQ(big.stretches(), 5u);
        EXPECT_EQ(pool.Busy(), 4u);
    }
    EXPECT_EQ(pool.Busy(), 0u);
    WorkerPool none(0);
    EXPECT_EQ(StretchLoan(none, 64u << 20).stretches(), 1u) << "no processor to lend";
}

// Lines of which every seventh holds "fox", its gate "*fox*" and its group
// "*" with the nested pattern "fox", and what one walk over the whole text
// gives for each.
struct FoxText {
    FoxText()
    {
        for (int i = 0; i < 6000; ++i)
            text += "line " + std::to_string(i) + (i % 7 == 0 ? " the fox\n" : " a dog\n");
        once.text = Bytes(text.c_str());
        gateAnswer = CountMasterHits(Bytes(text.c_str()), foxLines, n(), onceCounters);
        groupAnswer = ScanPatternGroup(Bytes(text.c_str()), everyLine, n(), once.Sink(), nested, onceCounters);
    }
    uint32_t n() const { return uint32_t(text.size()); }

    std::string text;
    const NestedPattern typed[nestedPatternCount] = {{Bytes("fox"), 3}, {}, {}};
    const PreparedNested nested = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    const PreparedWildcard foxLines = LinePattern("*fox*");
    const PreparedWildcard everyLine = LinePattern("*");
    ScanCounts onceCounters;  // the gate's and the group's
    CapturingSink once;  // the group's hits
    uint32_t gateAnswer = 0;
    uint32_t groupAnswer = 0;
};

// A pool of `processors` whose system lets `threadsAllowed` threads start.
WorkerPool RefusingPool(unsigned processors, size_t threadsAllowed)
{
    return WorkerPool(processors, [threadsAllowed](size_t started) {
        if (started >= threadsAllowed)
            throw std::system_error(EAGAIN, std::generic_category(), "thread");
    });
}

// The scans of a text in stretches on the pool's threads, on as many as the
// system lets start (here all, one, none): the answers, the hits in line
// order and every counter of one walk over the text, and nothing left
// running. Each stretch side by side for one scan, or runs of cache
// stretches scanned by the gate and the group together.
TEST(LentStretches, ScansSideBySideGiveTheWalksResultWhateverThreadsAreRefused)
{
    const FoxText fox;
    ASSERT_GT(fox.groupAnswer, 500u);
    const StretchScanner gate = StretchScanner::Master(fox.foxLines);
    const StretchScanner group = StretchScanner::Group(fox.everyLine, fox.nested);
    for (size_t threadsAllowed : {size_t(100), size_t(1), size_t(0)}) {
        for (bool cacheRuns : {false, true}) {
            const std::string context =
                std::to_string(threadsAllowed) + (cacheRuns ? " threads, cache runs" : " threads");
            WorkerPool pool = RefusingPool(8, threadsAllowed);
            ScanCounts counters;
            CapturingSink sink;
            sink.text = Bytes(fox.text.c_str());
            if (cacheRuns) {
                ScanInCacheStretches scans(Bytes(fox.text.c_str()), fox.n(), &gate, {&group}, 4096);
                const unsigned runs = scans.LayOut(5);
                ASSERT_EQ(runs, 5u);
                ScanRunsSideBySide(pool, scans, runs);
                EXPECT_EQ(scans.CombineGate(counters), fox.gateAnswer) << context;
                EXPECT_EQ(scans.CombineGroup(0, sink.Sink(), counters), fox.groupAnswer) << context;
            } else {
                StretchedScan gateScan(Bytes(fox.text.c_str()), fox.n(), gate, 6);
                StretchedScan groupScan(Bytes(fox.text.c_str()), fox.n(), group, 6);
                ASSERT_EQ(groupScan.stretches(), 6u);
                CapturingSink none;
                none.text = Bytes(fox.text.c_str());
                EXPECT_EQ(ScanSideBySide(pool, gateScan, none.Sink(), counters), fox.gateAnswer) << context;
                EXPECT_EQ(ScanSideBySide(pool, groupScan, sink.Sink(), counters), fox.groupAnswer) << context;
            }
            EXPECT_EQ(sink.hits, fox.once.hits) << context;
            EXPECT_EQ(CounterDifferences(counters, fox.onceCounters), "") << context;
            EXPECT_EQ(pool.TasksUnderWay(), 0u) << context;
            EXPECT_LE(pool.Threads(), threadsAllowed) << context;
        }
    }
}

// Once the workers have stopped, or have handed over every file, nothing
// counts them as busy: a big text at the walk's turn is lent every
// processor. (Files no worker could use, here names that lead nowhere,
// used to count as still to decode for the rest of the run.) Workers the
// system would not start leave the run with fewer, each entry still handed
// over once.
TEST(WalkLoans, EveryProcessorIsLentOnceTheWorkersAreDone)
{
    struct Case {
        const char* name;
        size_t entries;
        size_t taken;  // before the workers go: all, or part of the list
        size_t threadsAllowed;
    };
    const Case cases[] = {
        {"every file handed over, none usable", 3, 3, 100},
        {"workers stopped part-way", 40, 1, 100},
        {"one worker let start", 5, 5, 1},
        {"no worker let start", 5, 0, 0},
    };
    const SearchPlan plan(PatternSetRecord{}, SearchAlgorithmId::HorspoolBoyerMoore);
    for (const Case& c : cases) {
        TempDir dir;
        std::string list;
        for (size_t i = 0; i < c.entries; ++i)
            list += (dir / ("missing" + std::to_string(i) + ".lzma")).string() + "\n";
        WriteFileBytes(dir / "list.lst", list);
        const int listDescriptor = open((dir / "list.lst").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(listDescriptor, 0);
        WorkerPool pool = RefusingPool(4, c.threadsAllowed);
        auto ahead = std::make_unique<FilesAhead>(plan, listDescriptor, list.size(), 3, uint64_t(1) << 30,
                                                  decodeBufferSize, pool);
        // A worker that found the list used up may have left its thread to
        // the next before that one started: never more threads than allowed.
        EXPECT_LE(pool.Threads(), c.threadsAllowed) << c.name;
        EXPECT_EQ(ahead->workers() == 0, c.threadsAllowed == 0) << c.name;
        for (size_t i = 0; i < c.taken; ++i) {
            const std::string name = (dir / ("missing" + std::to_string(i) + ".lzma")).string();
            EXPECT_EQ(ahead->Take(i, name.c_str()), nullptr) << c.name << ": the walk's own";
        }
        if (c.taken < c.entries)
            ahead.reset();  // as the walk drops them when its own decode was refused memory
        EXPECT_EQ(StretchLoan(pool, 64u << 20).stretches(), 5u) << c.name << ": four processors lent";
        ahead.reset();
        EXPECT_EQ(pool.TasksUnderWay(), 0u) << c.name;
        close(listDescriptor);
    }
}

}  // namespace
