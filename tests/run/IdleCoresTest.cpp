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
