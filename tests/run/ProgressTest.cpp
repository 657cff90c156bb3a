/*
 * Checks the text that FormatProgressLine writes into a caller's buffer for a given ProgressState
 * and terminal width. The tests start from one mid-run state, alter a few fields, and compare the
 * whole line or look for its " left" part. They cover which fields appear, when a time left is
 * shown, and what is dropped or cut as the width or the buffer shrinks.
 */
#include "run/Progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The default of 200 columns leaves room for the full 97-character line of Midway(), so nothing is
// dropped unless a test passes a smaller width.
std::string Line(const ProgressState& state, unsigned columns = 200)
{
    char line[512];
    FormatProgressLine(state, columns, line, sizeof line);
    return line;
}

// 37 files of 1000 walked of a 3000-byte list, 30 s in, the walk's pace
// measured from the first file (at 10 s) on.
ProgressState Midway()
{
    ProgressState state;
    state.filesDone = 37;
    state.bytesWalked = 750;
    state.listSize = 3000;
    state.decodedBytes = 3ull << 30;
    state.groups = 2;
    state.groupHits[0] = 1234567;
    state.groupHits[1] = 0;
    state.elapsedSeconds = 30;
    state.workTotal = 1000;
    state.workAtFirst = 50;
    state.firstSeconds = 10;
    state.workWalked = 250;  // 200 in 20 s: 750 left take 75 s
    return state;
}

TEST(FormatProgressLine, ShareDecodedHitsRateAndTimeLeft)
{
    ProgressState state = Midway();
    // 750 of 3000 list bytes give 25%, and 3 GiB over 30 s is 3072 / 30 = 102.4, shown as 102
    // MiB/s.
    EXPECT_EQ(Line(state),
              "brindlemox: 37 files, 25% of list, 3.0 GiB decoded, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left");

    state.bytesWalked = 3000;  // the end of the list: no time left to show
    state.groups = 0;
    state.filesDone = 1;
    EXPECT_EQ(Line(state), "brindlemox: 1 file, 100% of list, 3.0 GiB decoded, 102 MiB/s");

    // With zero elapsed seconds there is no rate to divide out, so that field disappears too.
    state.elapsedSeconds = 0;  // nothing measured yet
    state.decodedBytes = 900;
    EXPECT_EQ(Line(state), "brindlemox: 1 file, 100% of list, 900 B decoded");
}

TEST(FormatProgressLine, TimeLeftOnlyOnceItMeansSomething)
{
    struct Case {
        const char* what;
        void (*change)(ProgressState&);
    };
    const Case cases[] = {
        {"the sizes not summed yet", [](ProgressState& s) { s.workTotal = 0; }},
        {"one file walked: no pace", [](ProgressState& s) { s.filesDone = 1; }},
        {"the run too young", [](ProgressState& s) {
             s.elapsedSeconds = 1.5;
             // Keeps the first file's time before the shortened elapsed time; Midway's 10 s would
             // lie after it.
             s.firstSeconds = 0;
         }},
        {"the pace measured too briefly", [](ProgressState& s) { s.firstSeconds = 29.5; }},
        {"no work since the first file", [](ProgressState& s) { s.workWalked = s.workAtFirst; }},
        {"all the work walked", [](ProgressState& s) { s.workWalked = s.workTotal; }},
    };
    // The unchanged state does show a time left, so its absence below comes from each case's own
    // change.
    ASSERT_NE(Line(Midway()).find(" left"), std::string::npos);
    for (const Case& c : cases) {
        ProgressState state = Midway();
        c.change(state);
        EXPECT_EQ(Line(state).find(" left"), std::string::npos) << c.what << ": " << Line(state);
    }
}

TEST(FormatProgressLine, NarrowTerminalsDropTheLeastUsefulFieldsFirst)
{
    ProgressState state = Midway();
    const std::string full = Line(state);
    struct Case {
        unsigned columns;
        const char* line;
    };
    const Case cases[] = {
        {unsigned(full.size()) + 1, full.c_str()},
        {90, "brindlemox: 25% of list, 3.0 GiB decoded, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left"},
        {73, "brindlemox: 25% of list, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left"},
        {70, "25% of list, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left"},
        {50, "25% of list, hits P1=1,234,567 P2=0, 1m15s left"},
        {30, "25% of list, 1m15s left"},
        {20, "25% of list"},
        {7, "25% of"},  // what is left is cut at the edge
    };
    for (const Case& c : cases) {
        std::string line = Line(state, c.columns);
        EXPECT_EQ(line, c.line) << c.columns << " columns";
        // The last column stays free: at 70 columns the 70-character line no longer fits in 69, so
        // the program name goes.
        EXPECT_LE(line.size(), c.columns - 1);
    }

    // A buffer too small for the line holds its start.
    char small[24];
    FormatProgressLine(state, 200, small, sizeof small);
    EXPECT_EQ(std::string(small), full.substr(0, sizeof small - 1));
}

}  // namespace
