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

// The stretches' scans on the pool's threads, on as many as the system lets
// start (here all, one, none): the answer, the hits in line order and every
// counter of one walk over the text, and nothing left running.
TEST(LentStretches, ScansSideBySideGiveTheWalksResultWhateverThreadsAreRefused)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? " with the fox\n" : " without it\n");
    const auto n = uint32_t(text.size());
    const NestedPattern typed[nestedPatternCount] = {{Bytes("fox"), 3}, {}, {}};
    const PreparedNested nested = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    const PreparedWildcard everyLine = LinePattern("*");
    const StretchScanner scanner = StretchScanner::Group(everyLine, nested);

    ScanCounts onceCounters;
    CapturingSink once;
    once.text = Bytes(text.c_str());
    const uint32_t onceAnswer = ScanPatternGroup(Bytes(text.c_str()), everyLine, n, once.Sink(), nested, onceCounters);
    ASSERT_GT(onceAnswer, 1000u);

    for (size_t threadsAllowed : {size_t(100), size_t(1), size_t(0)}) {
        WorkerPool pool(8, [threadsAllowed](size_t started) {
            if (started >= threadsAllowed)
                throw std::system_error(EAGAIN, std::generic_category(), "thread");
        });
        StretchedScan scan(Bytes(text.c_str()), n, scanner, 6);
        ASSERT_EQ(scan.stretches(), 6u);
        ScanCounts counters;
        CapturingSink sink;
        sink.text = Bytes(text.c_str());
        EXPECT_EQ(ScanSideBySide(pool, scan, sink.Sink(), counters), onceAnswer) << threadsAllowed;
        EXPECT_EQ(sink.hits, once.hits) << threadsAllowed;
        EXPECT_EQ(CounterDifferences(counters, onceCounters), "") << threadsAllowed;
        EXPECT_EQ(pool.TasksUnderWay(), 0u) << threadsAllowed;
        EXPECT_LE(pool.Threads(), threadsAllowed) << threadsAllowed;
    }
}

// A text's gate and groups in runs of cache stretches, the runs on the
// pool's threads as far as the system lets them start: every scan's answer,
// hits and counters those of its walk over the whole text.
TEST(LentStretches, CacheStretchRunsSideBySideGiveTheWalksResultWhateverThreadsAreRefused)
{
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "line " + std::to_string(i) + (i % 7 == 0 ? " the fox\n" : " a dog\n");
    const auto n = uint32_t(text.size());
    const NestedPattern typed[nestedPatternCount] = {{Bytes("fox"), 3}, {}, {}};
    const PreparedNested nested = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    const PreparedWildcard foxLines = LinePattern("*fox*");
    const PreparedWildcard everyLine = LinePattern("*");
    const StretchScanner gate = StretchScanner::Master(foxLines);
    const StretchScanner group = StretchScanner::Group(everyLine, nested);

    ScanCounts onceCounters;
    CapturingSink once;
    once.text = Bytes(text.c_str());
    const uint32_t onceGate = CountMasterHits(Bytes(text.c_str()), foxLines, n, onceCounters);
    const uint32_t onceGroup = ScanPatternGroup(Bytes(text.c_str()), everyLine, n, once.Sink(), nested, onceCounters);
    ASSERT_GT(onceGroup, 500u);

    for (size_t threadsAllowed : {size_t(100), size_t(1), size_t(0)}) {
        WorkerPool pool(8, [threadsAllowed](size_t started) {
            if (started >= threadsAllowed)
                throw std::system_error(EAGAIN, std::generic_category(), "thread");
        });
        ScanInCacheStretches scans(Bytes(text.c_str()), n, &gate, {&group}, 4096);
        const unsigned runs = scans.LayOut(5);
        ASSERT_EQ(runs, 5u);
        ScanRunsSideBySide(pool, scans, runs);
        ScanCounts counters;
        CapturingSink sink;
        sink.text = Bytes(text.c_str());
        EXPECT_EQ(scans.CombineGate(counters), onceGate) << threadsAllowed;
        EXPECT_EQ(scans.CombineGroup(0, sink.Sink(), counters), onceGroup) << threadsAllowed;
        EXPECT_EQ(sink.hits, once.hits) << threadsAllowed;
        EXPECT_EQ(CounterDifferences(counters, onceCounters), "") << threadsAllowed;
        EXPECT_EQ(pool.TasksUnderWay(), 0u) << threadsAllowed;
        EXPECT_LE(pool.Threads(), threadsAllowed) << threadsAllowed;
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
        WorkerPool pool(4, [&c](size_t started) {
            if (started >= c.threadsAllowed)
                throw std::system_error(EAGAIN, std::generic_category(), "thread");
        });
        auto ahead = std::make_unique<FilesAhead>(plan, listDescriptor, list.size(), 3, uint64_t(1) << 30,
                                                  decodeBufferSize, pool);
        EXPECT_EQ(ahead->workers(), std::min<size_t>(3, c.threadsAllowed)) << c.name;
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
