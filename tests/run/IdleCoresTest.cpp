#include "run/IdleCores.h"

#include <gtest/gtest.h>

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
    unsigned borrowed = 7;
    EXPECT_EQ(SearchStretches(4u << 20, borrowed), 1u) << "one processor, nothing started";
    EXPECT_EQ(borrowed, 0u);
}

}  // namespace
