#include "run/IdleCores.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(IdleCoresTest, LendsOnlyProcessorsThatNeitherDecodeNorSearch)
{
    IdleCores cores;
    EXPECT_EQ(cores.Borrow(3), 0u) << "before Start";

    // 4 processors, 4 decoding threads, 2 files: two decode, two are idle.
    cores.Start(4, 4, 2);
    EXPECT_EQ(cores.Borrow(5), 2u);
    EXPECT_EQ(cores.Borrow(1), 0u);
    cores.GiveBack(2);
    // A decoder that searches its file decodes nothing meanwhile.
    cores.FileDecoded();
    cores.SearchBegins();
    EXPECT_EQ(cores.Borrow(5), 2u);
    cores.GiveBack(2);
    cores.FileDecoded();
    EXPECT_EQ(cores.Borrow(5), 3u);
    cores.GiveBack(3);
    cores.SearchEnds();
    EXPECT_EQ(cores.Borrow(5), 4u);
}

// The decoders Start was told of that never started, or that the walk
// stopped (after a refused allocation), keep no processor from the walk's
// big texts for the rest of the run.
TEST(IdleCoresTest, OnlyDecodersThatRunCountAsBusy)
{
    IdleCores cores;
    cores.Start(8, 8, 100);
    EXPECT_EQ(cores.Borrow(8), 0u) << "eight decoders at work";
    cores.DecodersRunning(3);  // the system let three start
    EXPECT_EQ(cores.Borrow(8), 5u);
    cores.GiveBack(5);

    cores.DecodersRunning(0);  // stopped: the walk decodes every file itself
    const SearchOnThisCore walk(cores);
    const IdleCoreLoan loan(cores, 64u << 20);
    EXPECT_EQ(loan.stretches(), 8u) << "every processor but the walk's own";
}

TEST(IdleCoresTest, TextsBelowTwoStretchesAreSearchedInOne)
{
    IdleCores cores;
    cores.Start(8, 0, 0);
    const IdleCoreLoan small(cores, 3u << 20);
    EXPECT_EQ(small.stretches(), 1u);
    EXPECT_EQ(cores.Lent(), 0u);
    const IdleCoreLoan big(cores, 10u << 20);
    EXPECT_EQ(big.stretches(), 5u) << "one stretch per 2 MiB";
    EXPECT_EQ(cores.Lent(), 4u);
}

TEST(IdleCoresTest, NothingIsLentBeforeStart)
{
    IdleCores cores;
    const IdleCoreLoan loan(cores, 64u << 20);
    EXPECT_EQ(loan.stretches(), 1u);
}

// A search that ends with an exception still gives its processors back and
// stops counting as one.
TEST(IdleCoresTest, LoansAndSearchesEndOnEveryPath)
{
    IdleCores cores;
    cores.Start(6, 0, 0);
    try {
        const SearchOnThisCore searching(cores);
        const IdleCoreLoan loan(cores, 64u << 20);
        EXPECT_EQ(loan.stretches(), 6u);
        throw std::runtime_error("refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(cores.Lent(), 0u);
    EXPECT_EQ(cores.Borrow(10), 6u);
}

}  // namespace
