// A text scanned in stretches side by side gives what one scan over the
// whole text gives: the same answer, the same hits in the same order and
// every counter the same.
#include "match/LineScanInParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/match/ScanCapture.h"

namespace {

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Repeated(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Lines of 959 to 962 bytes, each holding "k" near its end, so that every
// cut lands next to one of them.
std::string LinesAroundTheLimit()
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        const size_t length = 959 + i % 4;
        text += std::string(length - 2, 'a') + "k" + (i % 5 ? "a" : "<") + "\n";
    }
    return text;
}

struct PartsCase {
    const char* name;
    std::string text;
    const char* pattern;  // master pattern, and the group's main pattern
    std::vector<std::string> nested;
    bool cuttable;  // the text has line ends to cut at
    bool hits;      // some line is a hit
};

std::vector<PartsCase> Cases()
{
    return {
        {"occurrences in lines", Repeated("the fox\nfour fox <x>\nbox of fix\n", 700), "*fo*", {"fox", "o", "x"},
         true, true},
        // "x\nf" occurs across every LF, so across every cut: counted by the
        // statistics passes, a hit nowhere.
        {"occurrences across every line end", Repeated("the fox\nfour fox <x>\nbox of fix\n", 700), "*",
         {"x\nf"}, true, false},
        {"lines of 959 to 962 bytes", LinesAroundTheLimit(), "*k*", {"k", "ak"}, true, true},
        {"final stretch without LF", Repeated("one fox\nnone\n", 900) + "last fox", "*fox", {"fox"}, true, true},
        {"byte after the last LF", Repeated("fox\n", 2000) + "x", "*", {"x"}, true, true},
        {"text ends in two LFs", Repeated("fox\n", 2000) + "\n", "*", {}, true, true},
        // Empty lines are hits of "*"; no cut may leave one at a stretch's end.
        {"runs of empty lines", Repeated("a fox\n\n\n\nb\n\n", 1500), "*", {}, true, true},
        {"every line a hit", Repeated("ab\n", 5000), "*", {"b"}, true, true},
        {"only empty lines", std::string(5000, '\n'), "*", {}, false, true},
        {"no LF at all", std::string(900, 'f'), "f*", {"ff"}, false, true},
        {"empty text", "", "*", {"x"}, false, false},
    };
}

// The case's nested patterns as the scanners take them; absent ones empty.
struct CaseNested {
    explicit CaseNested(const PartsCase& c)
    {
        for (size_t k = 0; k < c.nested.size(); ++k)
            patterns[k] = {Bytes(c.nested[k]), uint32_t(c.nested[k].size())};
    }
    NestedPattern patterns[nestedPatternCount];
};

uint32_t ScanOnce(const PartsCase& c, CapturingSink& sink)
{
    CaseNested n(c);
    sink.text = Bytes(c.text);
    return ScanPatternGroup(Bytes(c.text), reinterpret_cast<const uint8_t*>(c.pattern), uint32_t(c.text.size()),
                            sink.Sink(), n.patterns, RunCounters);
}

uint32_t ScanInParts(const PartsCase& c, CapturingSink& sink, unsigned parts)
{
    CaseNested n(c);
    sink.text = Bytes(c.text);
    return ScanPatternGroupInParts(Bytes(c.text), reinterpret_cast<const uint8_t*>(c.pattern),
                                   uint32_t(c.text.size()), sink.Sink(), n.patterns, RunCounters, parts);
}

class LineScanInParts : public ::testing::Test {
protected:
    void SetUp() override { RunCounters = {}; }
    void TearDown() override { RunCounters = {}; }
};

TEST_F(LineScanInParts, StretchesGiveTheCountersAndHitsOfOneWalk)
{
    for (const PartsCase& c : Cases()) {
        RunCounters = {};
        CapturingSink once;
        const uint32_t onceHits = ScanOnce(c, once);
        const uint32_t onceMaster =
            CountMasterHits(Bytes(c.text), reinterpret_cast<const uint8_t*>(c.pattern), uint32_t(c.text.size()),
                            RunCounters);
        const RunCountersRecord onceCounters = RunCounters;
        EXPECT_EQ(!once.hits.empty(), c.hits) << c.name;

        for (unsigned parts : {2u, 3u, 5u, 8u}) {
            const std::vector<uint32_t> cuts = CutAtLineEnds(Bytes(c.text), uint32_t(c.text.size()), parts);
            EXPECT_EQ(cuts.size() > 2, c.cuttable) << c.name << ", " << parts << " parts";
            RunCounters = {};
            CapturingSink inParts;
            EXPECT_EQ(ScanInParts(c, inParts, parts), onceHits) << c.name << ", " << parts << " parts";
            EXPECT_EQ(CountMasterHitsInParts(Bytes(c.text), reinterpret_cast<const uint8_t*>(c.pattern),
                                             uint32_t(c.text.size()), RunCounters, parts),
                      onceMaster)
                << c.name << ", " << parts << " parts";
            EXPECT_EQ(inParts.hits, once.hits) << c.name << ", " << parts << " parts";
            EXPECT_EQ(CounterDifferences(RunCounters, onceCounters), "") << c.name << ", " << parts << " parts";
        }
    }
}

// Offsets of the hit lines, compact enough for millions of them.
struct OffsetSink {
    const uint8_t* text;
    std::vector<uint32_t> offsets;
    static void Emit(void* context, const uint8_t* line, uint32_t)
    {
        auto* self = static_cast<OffsetSink*>(context);
        self->offsets.push_back(uint32_t(line - self->text));
    }
};

TEST_F(LineScanInParts, StretchesOfMoreHitsThanTheyKeepStillGiveEveryHitInOrder)
{
    // 1.5 million hit lines in each of two stretches, more than a stretch keeps.
    const std::string text = Repeated("a\n", 3000000);
    const NestedPattern none[nestedPatternCount] = {};
    OffsetSink once{Bytes(text), {}};
    const uint32_t onceHits = ScanPatternGroup(Bytes(text), reinterpret_cast<const uint8_t*>("*"),
                                               uint32_t(text.size()), HitSink{OffsetSink::Emit, &once},
                                               none, RunCounters);
    const RunCountersRecord onceCounters = RunCounters;
    ASSERT_EQ(onceHits, 3000000u);
    RunCounters = {};
    OffsetSink inParts{Bytes(text), {}};
    EXPECT_EQ(ScanPatternGroupInParts(Bytes(text), reinterpret_cast<const uint8_t*>("*"), uint32_t(text.size()),
                                      HitSink{OffsetSink::Emit, &inParts}, none, RunCounters, 2),
              onceHits);
    EXPECT_EQ(inParts.offsets, once.offsets);
    EXPECT_EQ(CounterDifferences(RunCounters, onceCounters), "");
}

TEST_F(LineScanInParts, CutsFollowLineEndsAndAvoidEmptyLines)
{
    // Cuts wanted at 4 and 8 bytes: the first LF after 4 ends an empty line,
    // so the cut moves on to the LF after "cc".
    const std::string text = "aa\nb\n\ncc\ndd\nee\n";
    EXPECT_EQ(CutAtLineEnds(Bytes(text), uint32_t(text.size()), 3), (std::vector<uint32_t>{0, 9, 12, 15}));
    // No cut leaves fewer than two bytes after it.
    const std::string shortTail = "aaaaaa\nb";
    EXPECT_EQ(CutAtLineEnds(Bytes(shortTail), uint32_t(shortTail.size()), 2), (std::vector<uint32_t>{0, 8}));
    const std::string twoAfter = "aaaaaa\nbb";
    EXPECT_EQ(CutAtLineEnds(Bytes(twoAfter), uint32_t(twoAfter.size()), 2), (std::vector<uint32_t>{0, 7, 9}));
}

}  // namespace
