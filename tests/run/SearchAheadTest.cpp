// A file's search phase run on another thread and held, then shown at the
// file's turn, prints, writes and counts exactly what the search at the turn
// would; hit lines past the budget, or memory refused on the way, leave the
// file to its turn with nothing of the attempt left behind.
#include "run/SearchAhead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "run/HitFiles.h"
#include "run/PatternSet.h"
#include "tests/match/ScanCapture.h"
#include "tests/run/HeldSearchFixture.h"
#include "tests/support/Process.h"
#include "tests/support/StdoutCapture.h"

namespace {

using SearchAheadTest = HeldSearchTest;

TEST_F(SearchAheadTest, HeldSearchShownAtItsTurnEqualsTheSearchAtTheTurn)
{
    // Big enough for stretches on lent processors.
    const std::string text = SampleText(300000, 3) + std::string(5u << 20, 'x') + "\n" + SampleText(300000, 4);
    const std::vector<Answers> sets = {
        {"three groups", "*the*", {{"*", "fox"}, {"*%take@%*"}, {"*.pdf@", "pdf"}}},
        {"four groups of three nested patterns",
         "*",
         {{"*", "the", "fox", "o"}, {"*take*", "take", "it", "t"}, {"*", "NEW", "YORK", "42"}, {"*e*", "e", "a", "o"}}},
        {"every line a hit", "", {{"*"}}},
        {"gate closed", "*no such words*", {{"*", "fox"}}},
    };
    for (const Answers& answers : sets) {
        SetPatterns(answers);
        Reset();
        const Outcome atTurn = Collect(SearchAtTurn(text));

        Reset();
        SearchAhead ahead(Plan(), searchAheadBudget, pool);
        std::thread worker([&] { ahead.SearchFile(7, Decoded(text)); });
        worker.join();
        EXPECT_EQ(totals.counters.linesEncountered, 0u) << answers.name << ": counted before the turn";
        std::unique_ptr<FileSearch> held = ahead.Take(7);
        ASSERT_NE(held, nullptr) << answers.name;
        EXPECT_EQ(ahead.Take(7), nullptr) << answers.name << ": taken once";
        ExpectSame(Collect(CaptureStdout([&] {
                       FileTurn turn(Plan(), totals);
                       ShowHeldSearch(*held, turn);
                   })),
                   atTurn, answers.name);
    }
}

TEST_F(SearchAheadTest, SearchOnOneProcessorInCacheStretchesEqualsTheSearchOnLentOnes)
{
    // With no processor to lend, a big text is scanned a stretch of 256 KiB
    // at a time, every scan over each stretch; here with a line longer than
    // several stretches, and a gate that opens only at the last line.
    const std::string text = SampleText(700000, 5) + std::string(5u << 20, 'x') + "\n" + SampleText(700000, 6);
    const std::vector<Answers> sets = {
        {"four groups of three nested patterns",
         "*the*",
         {{"*", "the", "fox", "o"}, {"*take*", "take", "it", "t"}, {"*", "NEW", "YORK", "42"}, {"*e*", "e", "a", "o"}}},
        {"every line a hit", "", {{"*"}, {"*", "x"}}},
        {"gate opens at the last line", "*the last line*", {{"*", "fox"}}},
        {"gate closed", "*no such words*", {{"*", "fox"}}},
    };
    WorkerPool none(0);  // no processor to lend
    for (const Answers& answers : sets) {
        SetPatterns(answers);
        const std::string gated =
            answers.name == std::string("gate opens at the last line") ? text + "the last line\n" : text;
        Reset();
        const Outcome onLent = Collect(CaptureStdout([&] {
            FileTurn turn(Plan(), totals);
            SearchText(Bytes(gated), uint32_t(gated.size()), pool, turn);
        }));

        Reset();
        Outcome onOne = Collect(CaptureStdout([&] {
            FileTurn turn(Plan(), totals);
            SearchText(Bytes(gated), uint32_t(gated.size()), none, turn);
        }));
        onOne.lent = onLent.lent;
        ExpectSame(onOne, onLent, answers.name);

        Reset();
        FileSearch held;
        ASSERT_TRUE(
            SearchFileAhead(Plan(), Bytes(gated), uint32_t(gated.size()), none, held, [](uint64_t) { return true; }));
        Outcome shown = Collect(CaptureStdout([&] {
            FileTurn turn(Plan(), totals);
            ShowHeldSearch(held, turn);
        }));
        shown.lent = onLent.lent;
        ExpectSame(shown, onLent, answers.name);
    }
}

// Memory refused while hits are held (here by the reservation, in the sink
// that copies a hit line, with scans in stretches under way): the attempt
// leaves no count, no output and no lent processor, and the file's search
// at its turn gives what it gives when nothing was held before.
TEST_F(SearchAheadTest, RefusedMemoryWhileHoldingLeavesNothingBehind)
{
    const std::string text = SampleText(300000, 5) + std::string(9u << 20, 'y') + "\n" + SampleText(300000, 6);
    SetPatterns({"two groups", "*", {{"*", "the"}, {"*e*"}}});
    Reset();
    const Outcome untouched = Collect(SearchAtTurn(text));

    for (int refusedAt : {1, 2, 5}) {
        Reset();
        int asked = 0;
        FileSearch held;
        std::string console = CaptureStdout([&] {
            EXPECT_THROW(SearchFileAhead(Plan(), Bytes(text), uint32_t(text.size()), pool, held,
                                         [&](uint64_t) {
                                             if (++asked == refusedAt)
                                                 throw std::bad_alloc();
                                             return true;
                                         }),
                         std::bad_alloc);
        });
        EXPECT_EQ(console, "");
        EXPECT_EQ(pool.Busy(), 0u) << refusedAt;
        EXPECT_EQ(ProcessorLoan(pool, 100).count(), 6u) << refusedAt << ": no search counts as under way";
        EXPECT_EQ(CounterDifferences(totals.counters, RunCountersRecord{}), "") << refusedAt;
        console = SearchAtTurn(text);
        ExpectSame(Collect(console), untouched, "after a refusal");
    }
}

TEST_F(SearchAheadTest, HitLinesPastTheBudgetLeaveTheFileToItsTurn)
{
    SetPatterns({"every line a hit", "", {{"*"}}});
    Reset();
    // 10,000 hit lines of 8 bytes, each held with its length: 120,000 bytes,
    // two steps of 64 KiB reserved.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "line " + std::to_string(100 + i % 900) + "\n";
    ASSERT_EQ(text.size(), 90000u);
    const uint64_t twoSteps = 2 * (64 << 10);

    SearchAhead ahead(Plan(), twoSteps + twoSteps / 2, pool);
    ahead.SearchFile(0, Decoded(text));
    EXPECT_EQ(ahead.HeldBytes(), twoSteps);
    // With the first file's lines held, the second one's do not fit.
    ahead.SearchFile(1, Decoded(text));
    EXPECT_EQ(ahead.HeldBytes(), twoSteps);
    EXPECT_EQ(ahead.Take(1), nullptr);
    std::unique_ptr<FileSearch> first = ahead.Take(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->group[0].lengths.size(), 10000u);
    EXPECT_EQ(ahead.HeldBytes(), 0u);
    // Once the first file is taken, there is room again.
    ahead.SearchFile(2, Decoded(text));
    EXPECT_NE(ahead.Take(2), nullptr);

    SearchAhead tight(Plan(), twoSteps / 2, pool);
    tight.SearchFile(0, Decoded(text));
    EXPECT_EQ(tight.Take(0), nullptr);
    EXPECT_EQ(tight.HeldBytes(), 0u);
    EXPECT_EQ(totals.counters.linesEncountered, 0u);
}

TEST_F(SearchAheadTest, AFileThatDidNotOpenIsNotSearched)
{
    SetPatterns({"one group", "", {{"*"}}});
    SearchAhead ahead(Plan(), searchAheadBudget, pool);
    ahead.SearchFile(0, DecodedFile{});
    EXPECT_EQ(ahead.Take(0), nullptr);
}

}  // namespace
