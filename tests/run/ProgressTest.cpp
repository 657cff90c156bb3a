#include "run/Progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Line(const ProgressState& state, unsigned columns = 200)
{
    char line[512];
    FormatProgressLine(state, columns, line, sizeof line);
    return line;
}

TEST(FormatProgressLine, ShareDecodedHitsRateAndTimeLeft)
{
    ProgressState state;
    state.filesDone = 37;
    state.bytesWalked = 250;
    state.listSize = 1000;
    state.decodedBytes = 3ull << 30;
    state.groups = 2;
    state.groupHits[0] = 1234567;
    state.groupHits[1] = 0;
    state.elapsedSeconds = 30;
    EXPECT_EQ(Line(state),
              "brindlemox: file 37, 25% of list, 3.0 GiB decoded, hits 1,234,567 / 0, 102 MiB/s, 1m30s left");

    state.bytesWalked = 1000;  // the end of the list: no time left to show
    state.groups = 0;
    EXPECT_EQ(Line(state), "brindlemox: file 37, 100% of list, 3.0 GiB decoded, 102 MiB/s");

    state.elapsedSeconds = 0;  // nothing measured yet
    state.decodedBytes = 900;
    EXPECT_EQ(Line(state), "brindlemox: file 37, 100% of list, 900 B decoded");
}

TEST(FormatProgressLine, NeverWiderThanTheTerminal)
{
    ProgressState state;
    state.listSize = 10;
    state.bytesWalked = 5;
    state.groups = 4;
    state.elapsedSeconds = 7200;
    for (unsigned columns : {20u, 40u, 80u})
        EXPECT_EQ(Line(state, columns).size(), std::min<size_t>(columns - 1, Line(state).size()));

    // A buffer too small for the line holds its start.
    char small[24];
    FormatProgressLine(state, 200, small, sizeof small);
    EXPECT_EQ(std::string(small), Line(state).substr(0, sizeof small - 1));
}

}  // namespace
