/*
 * Checks the one-line progress text for hand-built states: its figures, when a time left is given,
 * and how fields shrink or vanish on narrow terminals. Tests set up a ProgressState, often from
 * Midway, and format it through Line at a chosen width. Elapsed time is a plain field of the
 * state, so no test waits on a clock.
 */
#include "run/Progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The default of 200 columns leaves room for the full line, so tests that give no width see every
// field that applies.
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
    // 3 GiB is 3072 MiB, and over the whole 30 s that is 102.4, shown as 102 MiB/s. The rate
    // counts from the start of the run, unlike the pace behind the time left.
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
    EXPECT_EQ(Line(state),
              "brindlemox: 37 files, 25% of list, 3.0 GiB decoded, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left");

    // The end of the list overrides the work figures: workWalked is still 250 of 1000, which would
    // otherwise give 75 s, and a single file would give no pace.
    state.bytesWalked = 3000;  // the end of the list: no time left
    state.groups = 0;
    state.filesDone = 1;
    EXPECT_EQ(Line(state), "brindlemox: 1 file, 100% of list, 3.0 GiB decoded, 102 MiB/s, 0s left");

    // With no time elapsed the rate is given as 0 instead of being divided by zero.
    state.elapsedSeconds = 0;  // nothing measured yet
    state.decodedBytes = 900;
    EXPECT_EQ(Line(state), "brindlemox: 1 file, 100% of list, 900 B decoded, 0 B/s, 0s left");
}

TEST(FormatProgressLine, TimeLeftOnlyOnceItMeansSomething)
{
    struct Case {
        const char* what;
        void (*change)(ProgressState&);
        const char* left;
    };
    // Midway walks 200 units in 20 s, or 10 a second. With a total of 100,000, the 99,750 left
    // take 9,975 s, shown as 2h46m; with 100,000,000 they take about 2,777 hours, past the cap of
    // 99.
    const Case cases[] = {
        {"the sizes not summed yet", [](ProgressState& s) { s.workTotal = 0; }, "-- left"},
        {"one file walked: no pace", [](ProgressState& s) { s.filesDone = 1; }, "-- left"},
        {"the run too young",
         [](ProgressState& s) {
             s.elapsedSeconds = 1.5;
             s.firstSeconds = 0;
         },
         "-- left"},
        {"the pace measured too briefly", [](ProgressState& s) { s.firstSeconds = 29.5; }, "-- left"},
        {"no work since the first file", [](ProgressState& s) { s.workWalked = s.workAtFirst; }, "-- left"},
        {"all the work walked", [](ProgressState& s) { s.workWalked = s.workTotal; }, "0s left"},
        {"a pace of days", [](ProgressState& s) { s.workTotal = 100000000; }, ">99h left"},
        {"hours", [](ProgressState& s) { s.workTotal = 100000; }, "2h46m left"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so that one change does not carry over into the next.
        ProgressState state = Midway();
        c.change(state);
        // The leading ", " makes the whole field match; without it "0s left" would also accept
        // "30s left".
        EXPECT_TRUE(Line(state).ends_with(std::string(", ") + c.left)) << c.what << ": " << Line(state);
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
    // The full line has 97 characters and would fit in 98 columns, yet the hits are compact there,
    // because room is reckoned by the widest text a field can take. A dropped field can bring the
    // full hits back, as at 80 columns, where the decoded size goes.
    const Case cases[] = {
        // The full hits once the other fields have the room of their widest
        // texts; until then the compact ones.
        {105, full.c_str()},
        {98, "brindlemox: 37 files, 25% of list, 3.0 GiB decoded, P1=1.2M P2=0, 102 MiB/s, 1m15s left"},
        {90, "brindlemox: 25% of list, 3.0 GiB decoded, P1=1.2M P2=0, 102 MiB/s, 1m15s left"},
        {80, "brindlemox: 25% of list, hits P1=1,234,567 P2=0, 102 MiB/s, 1m15s left"},
        {60, "25% of list, P1=1.2M P2=0, 102 MiB/s, 1m15s left"},
        {50, "25% of list, hits P1=1,234,567 P2=0, 1m15s left"},
        {30, "25% of list, 1m15s left"},
        {20, "25% of list"},
        {7, "25% of"},  // what is left is cut at the edge
    };
    for (const Case& c : cases) {
        std::string line = Line(state, c.columns);
        EXPECT_EQ(line, c.line) << c.columns << " columns";
        // One column stays free at the right edge.
        EXPECT_LE(line.size(), c.columns - 1);
    }

    // A buffer too small for the line holds its start.
    char small[24];
    // Here the buffer is the limit, not the width: 24 bytes hold 23 characters and the terminator.
    FormatProgressLine(state, 200, small, sizeof small);
    EXPECT_EQ(std::string(small), full.substr(0, sizeof small - 1));
}

// The fields a line shows, by their marks.
std::string ShownFields(const std::string& line)
{
    std::string shown;
    // One sign per mark, whatever the figures: "25% of list, 1m15s left" gives "--+---+". "P1="
    // stands in both the full and the compact hits, so a change between those forms does not count
    // as a change of fields.
    for (const char* mark : {"brindlemox: ", " file", "% of", " decoded", "P1=", "/s", " left"})
        shown += line.find(mark) != std::string::npos ? '+' : '-';
    return shown;
}

TEST(FormatProgressLine, FieldsComeAndGoWithTheWidthAloneNeverWithTheFigures)
{
    // One run's states from its start to its end: every figure grows, the
    // time left comes and shrinks, the speed changes its width.
    std::vector<ProgressState> states;
    // Pushed before any progress is set, so states[0] is the run's very start, with its time left
    // still unknown.
    ProgressState state;
    state.listSize = 90000;
    state.groups = 4;
    states.push_back(state);
    for (uint64_t step = 1; step <= 9; ++step) {
        state.filesDone = step * 4999;
        state.bytesWalked = step * 9999;
        // Cubic growth over quadratic time lets the speed rise from about 33 to 297 MiB/s, so its
        // text gets a digit wider.
        state.decodedBytes = (step * step * step) << 30;
        for (int k = 0; k < 4; ++k)
            state.groupHits[k] = int64_t(step * step * step * 1000000 / uint64_t(k + 1));
        state.elapsedSeconds = double(step * step * 31);
        state.firstSeconds = 1;
        state.workAtFirst = 10;
        state.workTotal = 10000000;
        state.workWalked = step * 1000000;
        states.push_back(state);
    }
    for (unsigned columns = 10; columns <= 140; ++columns) {
        // The line at the start is the reference for this width. Later figures are wider, so the
        // same fields fit only if their room was set aside from the beginning.
        const std::string first = ShownFields(Line(states[0], columns));
        for (const ProgressState& later : states) {
            std::string line = Line(later, columns);
            EXPECT_EQ(ShownFields(line), first) << columns << " columns: " << line;
            EXPECT_LE(line.size(), columns - 1) << line;
        }
    }
}

TEST(FormatProgressLine, SixtyColumnsKeepTheShareTheHitsAndTheTimeLeft)
{
    ProgressState state = Midway();
    state.groups = 4;
    const int64_t hits[4][4] = {
        {0, 0, 0, 0},
        {999, 1299, 999999, 1000000},
        {999999999, 45678, 12, 1},
        {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
    };
    // Compact figures are cut, not rounded: 1,299 is 1.2k and 999,999 is 999k, since rounding up
    // to 1000k would need another character. The row of zeros is short enough for the full form,
    // and the largest int64_t still takes four characters.
    const char* const expected[4] = {
        "hits P1=0 P2=0 P3=0 P4=0",
        "P1=999 P2=1.2k P3=999k P4=1.0M",
        "P1=999M P2=45k P3=12 P4=1",
        "P1=9.2E P2=9.2E P3=9.2E P4=9.2E",
    };
    state.workTotal = 10000000;  // a long way to go: a wide time left
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            state.groupHits[k] = hits[i][k];
        std::string line = Line(state, 60);
        EXPECT_EQ(line, std::string("25% of list, ") + expected[i] + ", >99h left") << line;
    }
}

}  // namespace
