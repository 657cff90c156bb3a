// A text searched behind its decoder, stretch by stretch as its lines come,
// gives what one search over the whole decoded text gives: the same console
// lines, HitFiles and counters, whatever the cuts between the decoded part
// and the rest, the gate and the way the decode ends.
#include "run/SearchBehindDecode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/FilesAhead.h"
#include "tests/run/HeldSearchFixture.h"
#include "tests/support/Process.h"

namespace {

using SearchBehindDecodeTest = HeldSearchTest;

// Small texts and stretches, so that a text of a few hundred KB is cut many times.
constexpr BehindDecodeSettings smallTexts{64 << 10, 8 << 10};
constexpr uint64_t noSize = ~uint64_t(0);

struct BehindCase {
    const char* name;
    std::string text;
    Answers answers;
    uint64_t declared;  // the header's size; noSize for none
    size_t delivered;  // bytes the decode places before it ends
    bool scannedBehind;  // stretches are cut before the decode ends
};

std::string WithLastLine(const std::string& text, const std::string& line)
{
    return text + line + "\n";
}

const Answers heavy{
    "heavy",
    "*the*",
    {{"*", "the", "fox", "o"}, {"*take*", "take", "it", "t"}, {"*", "NEW", "YORK", "42"}, {"*e*", "e", "a", "o"}}};

std::vector<BehindCase> Cases()
{
    const std::string sample = SampleText(400000, 11);
    // No line of it holds "zebra": a gate for it opens only at the last line.
    const std::string late = WithLastLine(sample, "a zebra at the end");
    return {
        {"lines and occurrences across every cut", sample, heavy, sample.size(), sample.size(), true},
        // An LF inside a nested pattern: its occurrences reach across line
        // ends, so across the cuts, where the statistics passes count them.
        {"nested patterns across line ends",
         sample,
         {"LF in a pattern", "", {{"*", "\nthe"}, {"*o*", "o", "\r\nt"}}},
         sample.size(),
         sample.size(),
         true},
        {"a gate that opens at the last line",
         late,
         {"late gate", "*zebra*", {{"*", "the", "fox"}, {"*e*", "e"}}},
         late.size(),
         late.size(),
         true},
        {"a gate that never opens",
         sample,
         {"closed gate", "*zebra*", {{"*", "the"}}},
         sample.size(),
         sample.size(),
         true},
        {"every line a hit", sample, {"every line", "", {{"*"}, {"*", "e"}}}, sample.size(), sample.size(), true},
        // The decode ends early (a data error, a cut file) in the middle of a line.
        {"a decode that ends halfway", sample, heavy, sample.size(), sample.size() / 2 + 17, true},
        {"a text of no given size", sample, heavy, noSize, sample.size(), true},
        {"a text of no given size that stays small", sample.substr(0, 50000), heavy, noSize, 50000, false},
        {"a declared size below the threshold", sample.substr(0, 50000), heavy, 50000, 50000, false},
    };
}

// The decoder's part: the text written into a buffer that never moves, 4093
// bytes at a time, each step told to the search behind it. Halfway through
// it waits until the scanners have cut a stretch, when they can.
void DecodeInSteps(SearchBehindDecode& behind, std::vector<uint8_t>& buffer, const BehindCase& c)
{
    DecodeProgress& progress = *behind.Progress();
    const size_t step = 4093;
    for (size_t done = 0; done < c.delivered;) {
        const size_t length = std::min(step, c.delivered - done);
        std::memcpy(buffer.data() + done, c.text.data() + done, length);
        done += length;
        progress.advanced(progress, done);
        if (c.scannedBehind && done >= c.delivered / 2 && done < c.delivered / 2 + step) {
            for (int i = 0; i < 2000 && behind.StretchesCut() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TEST_F(SearchBehindDecodeTest, GivesTheSearchOfTheWholeDecodedText)
{
    for (const BehindCase& c : Cases()) {
        SetPatterns(c.answers);
        const std::string delivered = c.text.substr(0, c.delivered);
        FileSearch once;
        const bool onceComplete = SearchFileAhead(Plan(), Bytes(delivered), uint32_t(delivered.size()), pool, once,
                                                  [](uint64_t) { return true; });
        Reset();
        const Outcome expected = Collect(CaptureStdout([&] {
            FileTurn turn(Plan(), totals);
            ShowHeldSearch(once, turn);
        }));

        std::vector<uint8_t> buffer(c.text.size());
        FileSearch held;
        bool complete = false;
        size_t cutBehind = 0;
        {
            SearchBehindDecode behind(Plan(), buffer.data(), c.declared, pool, smallTexts);
            std::thread decoder([&] { DecodeInSteps(behind, buffer, c); });
            decoder.join();
            cutBehind = behind.StretchesCut();
            complete = behind.Finish(buffer.data(), uint32_t(c.delivered), held, [](uint64_t) { return true; });
        }
        EXPECT_EQ(cutBehind != 0, c.scannedBehind) << c.name;
        EXPECT_EQ(complete, onceComplete) << c.name;
        Reset();
        ExpectSame(Collect(CaptureStdout([&] {
                       FileTurn turn(Plan(), totals);
                       ShowHeldSearch(held, turn);
                   })),
                   expected, c.name);
    }
}

// Hit lines past the held-bytes budget end the search with the group that
// met it, as the search after the decode does; the processors lent for the
// scans behind the decoder are all given back.
TEST_F(SearchBehindDecodeTest, RefusedRoomEndsTheSearchAsAfterTheDecode)
{
    const BehindCase c{
        "every line a hit", SampleText(300000, 12), {"every line", "", {{"*"}, {"*e*"}}}, 300000, 300000, true};
    SetPatterns(c.answers);
    for (uint64_t budget : {uint64_t(0), uint64_t(64 << 10), uint64_t(400 << 10)}) {
        auto reserveWithin = [](uint64_t& left) {
            return [&left](uint64_t bytes) {
                if (bytes > left)
                    return false;
                left -= bytes;
                return true;
            };
        };
        uint64_t onceLeft = budget;
        FileSearch once;
        const bool onceComplete =
            SearchFileAhead(Plan(), Bytes(c.text), uint32_t(c.text.size()), pool, once, reserveWithin(onceLeft));
        ASSERT_FALSE(onceComplete) << budget;

        std::vector<uint8_t> buffer(c.text.size());
        uint64_t left = budget;
        FileSearch held;
        {
            SearchBehindDecode behind(Plan(), buffer.data(), c.declared, pool, smallTexts);
            std::thread decoder([&] { DecodeInSteps(behind, buffer, c); });
            decoder.join();
            EXPECT_NE(behind.StretchesCut(), 0u);
            EXPECT_FALSE(behind.Finish(buffer.data(), uint32_t(c.text.size()), held, reserveWithin(left)));
        }
        EXPECT_EQ(pool.Busy(), 0u) << budget;
        EXPECT_EQ(held.heldBytes, once.heldBytes) << budget;
        for (int k = 0; k < patternGroupCount; ++k)
            EXPECT_EQ(held.group[k].lengths, once.group[k].lengths) << budget << ", group " << k + 1;
    }
}

// A decode that is abandoned (no search follows) leaves nothing running:
// the scanners stop with the object, and the processors return.
TEST_F(SearchBehindDecodeTest, ADecodeWithoutSearchLeavesNothingRunning)
{
    const BehindCase c{"abandoned", SampleText(300000, 13), heavy, 300000, 200000, true};
    SetPatterns(c.answers);
    std::vector<uint8_t> buffer(c.text.size());
    {
        SearchBehindDecode behind(Plan(), buffer.data(), c.declared, pool, smallTexts);
        DecodeInSteps(behind, buffer, c);
        EXPECT_NE(behind.StretchesCut(), 0u);
        EXPECT_GT(pool.Busy(), 0u);
    }
    EXPECT_EQ(pool.Busy(), 0u);
}

// Waits up to 20 s for `done`, polling.
template <typename Done>
bool Eventually(Done done)
{
    for (int i = 0; i < 20000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// One scanner follows a decoder it keeps up with. Where the scans fall
// behind (here: half the text decoded at once), more are started on idle
// processors, and each gives its processor back once they have caught up;
// the search is still the whole text's.
TEST_F(SearchBehindDecodeTest, ScannersAreAddedToCatchUpAndLeaveOnceTheyHave)
{
    const BehindCase c{"half at once", SampleText(400000, 14), heavy, 400000, 400000, true};
    SetPatterns(c.answers);
    FileSearch once;
    ASSERT_TRUE(
        SearchFileAhead(Plan(), Bytes(c.text), uint32_t(c.text.size()), pool, once, [](uint64_t) { return true; }));
    std::vector<uint8_t> buffer(c.text.begin(), c.text.end());
    FileSearch held;
    {
        SearchBehindDecode behind(Plan(), buffer.data(), c.declared, pool, smallTexts);
        DecodeProgress& progress = *behind.Progress();
        progress.advanced(progress, c.text.size() / 2);
        EXPECT_TRUE(Eventually([&] { return behind.ScannersStarted() > 1 && pool.Busy() == 1; }))
            << behind.ScannersStarted() << " scanners started, " << pool.Busy() << " processors busy";
        progress.advanced(progress, c.text.size());
        EXPECT_TRUE(behind.Finish(buffer.data(), uint32_t(c.text.size()), held, [](uint64_t) { return true; }));
    }
    EXPECT_EQ(pool.Busy(), 0u);
    EXPECT_EQ(held.heldBytes, once.heldBytes);
    for (int k = 0; k < patternGroupCount; ++k)
        EXPECT_EQ(held.group[k].lengths, once.group[k].lengths) << "group " << k + 1;
}

// A text whose decode begins while every processor is busy asks for one
// again as it goes on, and is scanned behind its decoder once one is idle.
TEST_F(SearchBehindDecodeTest, ATextThatFoundNoProcessorIdleAsksAgain)
{
    const BehindCase c{"no processor at first", SampleText(400000, 15), heavy, 400000, 400000, true};
    SetPatterns(c.answers);
    std::vector<uint8_t> buffer(c.text.begin(), c.text.end());
    std::optional<ProcessorLoan> everything(std::in_place, pool, pool.processors());
    SearchBehindDecode behind(Plan(), buffer.data(), c.declared, pool, smallTexts);
    DecodeProgress& progress = *behind.Progress();
    progress.advanced(progress, 100000);
    EXPECT_EQ(behind.ScannersStarted(), 0u);
    everything.reset();
    // The first scanner may start others at once: half the text waits.
    progress.advanced(progress, 200000);
    EXPECT_GE(behind.ScannersStarted(), 1u);
    EXPECT_TRUE(Eventually([&] { return behind.StretchesCut() != 0; }));
}

// Real decodes on workers, searched behind their decoders: a text with its
// size in the header, one without, one damaged and one cut short halfway,
// and all of them cut at a capacity below their size. Each gives what the
// walk's own decode and search give.
TEST_F(SearchBehindDecodeTest, DecodedAheadTheFilesGiveTheWalksSearch)
{
    TempDir dir;
    const std::string text = SampleText(400000, 14);
    WriteFileBytes(dir / "text", text);
    ASSERT_EQ(RunBrindlemox({"e", "text", "sized.lzma"}, "", dir.path()).exitStatus, 0);
    ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-0", "-k", "text"}, "", dir.path());
    ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
    std::string sized = ReadFileBytes(dir / "sized.lzma");
    WriteFileBytes(dir / "cut.lzma", sized.substr(0, sized.size() * 7 / 10));
    sized[sized.size() * 7 / 10] ^= 0x55;
    WriteFileBytes(dir / "damaged.lzma", sized);
    const std::vector<std::string> names = {"sized.lzma", "text.lzma", "damaged.lzma", "cut.lzma"};
    std::string list;
    for (const std::string& name : names)
        list += (dir / name).string() + "\n";
    WriteFileBytes(dir / "list.lst", list);
    SetPatterns(heavy);

    std::vector<uint8_t> walkBuffer(decodeBufferSize);
    for (uint64_t capacity : {decodeBufferSize, uint64_t(300000)}) {
        const int listDescriptor = open((dir / "list.lst").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(listDescriptor, 0);
        std::vector<std::unique_ptr<FileAhead>> taken;
        {
            FilesAhead ahead(Plan(), listDescriptor, list.size(), 2, uint64_t(1) << 30, capacity, pool,
                             searchAheadBudget, std::chrono::nanoseconds(0), smallTexts);
            for (size_t i = 0; i < names.size(); ++i)
                taken.push_back(ahead.Take(i, (dir / names[i]).c_str()));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = (dir / names[i]).string();
            const std::string context = names[i] + ", capacity " + std::to_string(capacity);
            ASSERT_NE(taken[i], nullptr) << context;
            Reset();
            const Outcome shown = Collect(CaptureStdout([&] {
                FileTurn turn(Plan(), totals);
                ShowHeldSearch(*taken[i]->search, turn);
            }));
            ListedFileInput input;
            ASSERT_TRUE(OpenListedName(name.c_str(), input)) << context;
            const DecodedFile own = DecodeOpenedFile(input, walkBuffer.data(), capacity);
            EXPECT_EQ(taken[i]->decoded.deliveredSize, own.deliveredSize) << context;
            EXPECT_EQ(taken[i]->decoded.result, own.result) << context;
            Reset();
            const Outcome atTurn = Collect(CaptureStdout([&] {
                FileTurn turn(Plan(), totals);
                SearchText(own.text, uint32_t(own.deliveredSize), pool, turn);
            }));
            ExpectSame(shown, atTurn, context.c_str());
        }
        close(listDescriptor);
    }
}

}  // namespace
