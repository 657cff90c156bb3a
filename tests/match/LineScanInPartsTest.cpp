// A text scanned in stretches side by side gives what one scan over the
// whole text gives: the same answer, the same hits in the same order and
// every counter the same.
#include "match/LineScanInParts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    for (size_t i = 0; i < times; ++i)
        text += piece;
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
    bool hits;  // some line is a hit
};

std::vector<PartsCase> Cases()
{
    return {
        {"occurrences in lines",
         Repeated("the fox\nfour fox <x>\nbox of fix\n", 700),
         "*fo*",
         {"fox", "o", "x"},
         true,
         true},
        // "x\nf" occurs across every LF, so across every cut: counted by the
        // statistics passes, a hit nowhere.
        {"occurrences across every line end",
         Repeated("the fox\nfour fox <x>\nbox of fix\n", 700),
         "*",
         {"x\nf"},
         true,
         false},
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
        NestedPattern typed[nestedPatternCount];
        for (size_t k = 0; k < c.nested.size(); ++k)
            typed[k] = {Bytes(c.nested[k]), uint32_t(c.nested[k].size())};
        patterns = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    }
    PreparedNested patterns;
};

uint32_t ScanOnce(const PartsCase& c, CapturingSink& sink, ScanCounts& counts)
{
    CaseNested n(c);
    sink.text = Bytes(c.text);
    return ScanPatternGroup(Bytes(c.text), LinePattern(c.pattern), uint32_t(c.text.size()), sink.Sink(), n.patterns,
                            counts);
}

uint32_t ScanInParts(const PartsCase& c, CapturingSink& sink, unsigned parts, ScanCounts& counts)
{
    CaseNested n(c);
    sink.text = Bytes(c.text);
    return ScanPatternGroupInParts(Bytes(c.text), LinePattern(c.pattern), uint32_t(c.text.size()), sink.Sink(),
                                   n.patterns, counts, parts);
}

class LineScanInParts : public ::testing::Test {
protected:
    // What the scans of a test count.
    ScanCounts counts;
};

TEST_F(LineScanInParts, StretchesGiveTheCountersAndHitsOfOneWalk)
{
    for (const PartsCase& c : Cases()) {
        counts = {};
        CapturingSink once;
        const uint32_t onceHits = ScanOnce(c, once, counts);
        const uint32_t onceMaster =
            CountMasterHits(Bytes(c.text), LinePattern(c.pattern), uint32_t(c.text.size()), counts);
        const ScanCounts onceCounters = counts;
        EXPECT_EQ(!once.hits.empty(), c.hits) << c.name;

        for (unsigned parts : {2u, 3u, 5u, 8u}) {
            const std::vector<uint32_t> cuts = CutAtLineEnds(Bytes(c.text), uint32_t(c.text.size()), parts);
            EXPECT_EQ(cuts.size() > 2, c.cuttable) << c.name << ", " << parts << " parts";
            counts = {};
            CapturingSink inParts;
            EXPECT_EQ(ScanInParts(c, inParts, parts, counts), onceHits) << c.name << ", " << parts << " parts";
            EXPECT_EQ(
                CountMasterHitsInParts(Bytes(c.text), LinePattern(c.pattern), uint32_t(c.text.size()), counts, parts),
                onceMaster)
                << c.name << ", " << parts << " parts";
            EXPECT_EQ(inParts.hits, once.hits) << c.name << ", " << parts << " parts";
            EXPECT_EQ(CounterDifferences(counts, onceCounters), "") << c.name << ", " << parts << " parts";
        }
    }
}

// Scanned a cache-sized stretch at a time: the gate and two groups over each
// stretch before the next, against each scan over the whole text.
struct CacheCase {
    const char* name;
    std::string text;
    const char* master;  // "" for none
    std::vector<std::string> group1;  // main pattern, then nested patterns
    std::vector<std::string> group2;
};

std::vector<CacheCase> CacheCases()
{
    const std::string longLine = std::string(300, 'a') + " fox " + std::string(700, 'b');
    // Lines that begin in one 4 KiB block of text and end in the next, with
    // the later nested patterns before the block's end and the first after
    // it, among lines that hold none of them: the line tests take a block of
    // line ends at a time and look for a later pattern only in blocks where
    // lines held the ones before it.
    const std::string crossing = Repeated("a short line\n", 461) + "two, " + std::string(880, 'z') + " one\n";
    return {
        {"hits across the cuts",
         Repeated("the fox\nfour fox <x>\nbox of fix\n", 300),
         "*fo*",
         {"*", "fox", "o", "x"},
         {"*x", "x\nf"}},
        {"gate opens at the last line only",
         Repeated("a fox\nab\n", 400) + "the gate\n",
         "*gate*",
         {"*", "a"},
         {"*o*", "fox", "x"}},
        {"gate opens at the last line, no LF after it", Repeated("a fox\n", 400) + "gate", "gate", {"*", "fox"}, {"*"}},
        {"gate never opens", Repeated("a fox\n", 400), "*gate*", {"*", "fox"}, {"*"}},
        {"no gate", Repeated("a fox\n\n", 400), "", {"*", "a", "", ""}, {"*%fox"}},
        {"CRLF lines", Repeated("one fox\r\nx.pdf\r\n", 300), "*.pdf@", {"*.pdf@", "pdf"}, {"*.pdf", "pdf"}},
        {"lines longer than a stretch",
         Repeated(longLine + "\nshort fox\n", 30),
         "*fox*",
         {"*", "fox", "a"},
         {"*", "b"}},
        {"one-byte and absent nested patterns", Repeated("ab\nb\n\nba\n", 500), "*b*", {"*", "a"}, {"b*", "b", "a"}},
        {"every line a hit", Repeated("ab\n", 3000), "*", {"*"}, {"*", "b"}},
        {"lines across the line tests' blocks",
         Repeated(crossing, 24),
         "",
         {"*", "one", "two"},
         {"*o*", "one", "z", "two"}},
    };
}

TEST_F(LineScanInParts, CacheStretchesGiveWhatEachScanOverTheWholeTextGives)
{
    for (const CacheCase& c : CacheCases()) {
        const uint8_t* text = Bytes(c.text);
        const auto n = uint32_t(c.text.size());
        const std::vector<std::string>* groups[] = {&c.group1, &c.group2};
        PreparedNested nested[2];
        for (int k = 0; k < 2; ++k) {
            NestedPattern typed[nestedPatternCount] = {};
            for (size_t j = 1; j < groups[k]->size(); ++j)
                typed[j - 1] = {Bytes((*groups[k])[j]), uint32_t((*groups[k])[j].size())};
            nested[k] = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
        }
        // Held for the stretch scanners, which keep a pointer to them.
        const PreparedWildcard master = LinePattern(c.master);
        const PreparedWildcard mains[2] = {LinePattern((*groups[0])[0].c_str()), LinePattern((*groups[1])[0].c_str())};
        auto mainPattern = [&](int k) -> const PreparedWildcard& { return mains[k]; };
        const bool gated = c.master[0] != '\0';

        // Each scan over the whole text, in the order a file's search runs them.
        ScanCounts onceGate;
        const uint32_t onceMaster = gated ? CountMasterHits(text, master, n, onceGate) : 0;
        ScanCounts onceGroup[2];
        CapturingSink onceHits[2];
        uint32_t onceAnswer[2];
        for (int k = 0; k < 2; ++k) {
            onceHits[k].text = text;
            onceAnswer[k] = ScanPatternGroup(text, mainPattern(k), n, onceHits[k].Sink(), nested[k], onceGroup[k]);
        }

        const StretchScanner gate = StretchScanner::Master(master);
        const StretchScanner group[2] = {StretchScanner::Group(mainPattern(0), nested[0]),
                                         StretchScanner::Group(mainPattern(1), nested[1])};
        // On one thread and in runs of stretches side by side, where a run
        // before the one whose gate opens leaves its groups to the combination.
        for (auto [stretch, parts] : {std::pair{1u, 1u},
                                      {7u, 1u},
                                      {64u, 1u},
                                      {1000u, 1u},
                                      {1u << 20, 1u},
                                      {7u, 3u},
                                      {64u, 4u},
                                      {1000u, 2u},
                                      {1u << 20, 3u}}) {
            const std::string where =
                std::string(c.name) + ", stretches of " + std::to_string(stretch) + " in " + std::to_string(parts);
            ScanInCacheStretches scans(text, n, gated ? &gate : nullptr, {&group[0], nullptr, &group[1]}, stretch);
            scans.ScanAll(parts);
            if (gated) {
                ScanCounts counters;
                EXPECT_EQ(scans.CombineGate(counters), onceMaster) << where;
                EXPECT_EQ(CounterDifferences(counters, onceGate), "") << where;
            }
            for (int k = 0; k < 2; ++k) {
                ScanCounts counters;
                CapturingSink hits;
                hits.text = text;
                EXPECT_EQ(scans.CombineGroup(size_t(2 * k), hits.Sink(), counters), onceAnswer[k]) << where;
                EXPECT_EQ(hits.hits, onceHits[k].hits) << where << ", group " << k + 1;
                EXPECT_EQ(CounterDifferences(counters, onceGroup[k]), "") << where << ", group " << k + 1;
            }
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
    const NestedPattern typedNone[nestedPatternCount] = {};
    const PreparedNested none = PrepareNested(typedNone, SearchAlgorithmId::HorspoolBoyerMoore);
    OffsetSink once{Bytes(text), {}};
    const uint32_t onceHits = ScanPatternGroup(Bytes(text), LinePattern("*"), uint32_t(text.size()),
                                               HitSink{OffsetSink::Emit, &once}, none, counts);
    const ScanCounts onceCounters = counts;
    ASSERT_EQ(onceHits, 3000000u);
    counts = {};
    OffsetSink inParts{Bytes(text), {}};
    EXPECT_EQ(ScanPatternGroupInParts(Bytes(text), LinePattern("*"), uint32_t(text.size()),
                                      HitSink{OffsetSink::Emit, &inParts}, none, counts, 2),
              onceHits);
    EXPECT_EQ(inParts.offsets, once.offsets);
    EXPECT_EQ(CounterDifferences(counts, onceCounters), "");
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
