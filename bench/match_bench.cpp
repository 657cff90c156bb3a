#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/match_BenchText.h"
#include "counters/RunCounters.h"
#include "match/ExactSearch.h"
#include "match/LineEnds.h"
#include "match/LineScan.h"
#include "match/LineScanInParts.h"
#include "match/PreparedWildcard.h"
#include "match/WildcardMatch.h"
#include "match/WindowSearch.h"
#include "tests/support/ReferenceWildcardMatch.h"

namespace {

// The backtracking matcher called out of line, as the scanners call
// WildcardMatch from another file, so that both pay for one call per line.
__attribute__((noinline)) uint16_t BacktrackingMatch(const uint8_t* pattern, int32_t patternLength, int32_t patternPos,
                                                     const uint8_t* line, int32_t lineLength, int32_t linePos)
{
    return ReferenceWildcardMatch(pattern, patternLength, patternPos, line, lineLength, linePos);
}

// BM_WildcardLines picks from these by index; the six entries match DenseRange(0, 5).
const char* const typicalPatterns[] = {"*%love%*", "*.pdf@", "########%", "$$$$$$$$@", "*%take@%$$@", "*license*"};

// Matches every line of the first 8 MiB of text against one pattern; the
// figure is bytes of lines per second.
template <uint16_t (*matcher)(const uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t)>
void BM_WildcardLines(benchmark::State& state)
{
    // Being static, the lines are split once for each matcher and reused for all its patterns.
    // BenchLines leaves out lines longer than 960 bytes.
    static const std::vector<BenchLine> lines = BenchLines(size_t(8) << 20);
    const char* pattern = typicalPatterns[state.range(0)];
    state.SetLabel(pattern);
    const auto* patternBytes = reinterpret_cast<const uint8_t*>(pattern);
    const auto patternLength = int32_t(std::strlen(pattern));
    int64_t bytes = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const BenchLine& line : lines) {
            hits += matcher(patternBytes, patternLength, 0, line.bytes, line.length, 0);
            // Line ends and skipped long lines are not counted, so the bytes of one pass come to
            // less than 8 MiB.
            bytes += line.length;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(bytes);
    // hits adds up over all iterations, so it is divided to give one pass. For the same pattern
    // both matchers should show the same figure.
    state.counters["hits/pass"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_WildcardLines<WildcardMatch>)->DenseRange(0, 5);
BENCHMARK(BM_WildcardLines<BacktrackingMatch>)->DenseRange(0, 5);

// The pattern that made the backtracking matcher run for years on one line.
void BM_WildcardPathological(benchmark::State& state)
{
    const char* pattern = "*a*a*a*a*a*a*a*a*a*b";
    // The line holds no b, so the match must fail, and a backtracking matcher would try every way
    // of sharing the 960 letters among the stars before giving up.
    const std::string line(960, 'a');
    uint16_t result = 0;
    for (auto _ : state) {
        result |= WildcardMatch(reinterpret_cast<const uint8_t*>(pattern), int32_t(std::strlen(pattern)), 0,
                                reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()), 0);
    }
    benchmark::DoNotOptimize(result);
}
BENCHMARK(BM_WildcardPathological)->Unit(benchmark::kMicrosecond);

// A pattern made ready for a scan, its matcher's tables built: what every
// scan of a text pays once per pattern before its first line. The last two
// are the longest patterns the prompts take and the matcher's widest tables.
void BM_PrepareWildcard(benchmark::State& state)
{
    const std::string longest = "*%" + std::string(266, 'a') + "%*";
    const std::string widest = std::string(1023, '*');
    const std::string patterns[] = {typicalPatterns[0], typicalPatterns[2], typicalPatterns[4], longest, widest};
    const std::string& pattern = patterns[state.range(0)];
    state.SetLabel(pattern.size() > 12 ? std::to_string(pattern.size()) + " bytes" : pattern);
    static PreparedWildcard prepared;
    for (auto _ : state) {
        PrepareWildcard(prepared, reinterpret_cast<const uint8_t*>(pattern.data()), int32_t(pattern.size()));
        benchmark::DoNotOptimize(prepared.tables.coreForm);
    }
}
BENCHMARK(BM_PrepareWildcard)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

using WholeTextCount = uint32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, ScanCounts&);

// One statistics pass of `pattern` over the whole 64 MiB text, per iteration.
void CountOverText(benchmark::State& state, WholeTextCount count, const char* pattern)
{
    const std::string& text = BenchText();
    ScanCounts counters;
    uint32_t hits = 0;
    for (auto _ : state) {
        hits = count(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(pattern),
                     uint32_t(text.size()), uint32_t(std::strlen(pattern)), counters);
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = hits;
}

// Lengths are 1, 3, 7, 28 and 2 bytes, so the effect of pattern length on skipping shows.
const char* const countPatterns[] = {"e", "the", "License", "Permission is hereby granted", "zq"};

// The counting function is a template argument, so each one is registered under its own name and
// runs over the same patterns.
template <WholeTextCount count>
void BM_CountWholeText(benchmark::State& state)
{
    const char* pattern = countPatterns[state.range(0)];
    state.SetLabel(pattern);
    CountOverText(state, count, pattern);
}
BENCHMARK(BM_CountWholeText<CountHorspoolBoyerMoore>)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountWholeText<CountKarpRabinVont>)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The nested patterns of bench/search_run.py's heavy set, by length: the
// statistics passes count each of them over every searched text.
const char* const heavySetPatterns[] = {"_",   "if",   "of",    "MAX",   "and",    "int",
                                        "the", "char", "error", "const", "define", "return"};

template <WholeTextCount count>
void BM_CountHeavySet(benchmark::State& state)
{
    const char* pattern = heavySetPatterns[state.range(0)];
    // The label carries the length too, for example "const (5)" for index 9.
    state.SetLabel(std::string(pattern) + " (" + std::to_string(std::strlen(pattern)) + ")");
    CountOverText(state, count, pattern);
}
BENCHMARK(BM_CountHeavySet<CountHorspoolBoyerMoore>)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountHeavySet<CountKarpRabinVont>)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

// All twelve of them, one statistics pass after another over each 256 KiB
// stretch of the 64 MiB text, as the in-cache stretches run them: only the
// first reads the stretch from memory.
void BM_CountHeavySetInStretches(benchmark::State& state)
{
    const std::string& text = BenchText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = uint32_t(text.size());
    constexpr uint32_t stretch = 256 << 10;
    uint64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (uint32_t at = 0; at < n; at += stretch) {
            const uint32_t length = n - at < stretch ? n - at : stretch;
            for (const char* pattern : heavySetPatterns) {
                hits += Occurrences(bytes + at, reinterpret_cast<const uint8_t*>(pattern), length,
                                    uint32_t(std::strlen(pattern)));
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CountHeavySetInStretches)->Unit(benchmark::kMillisecond);

// Each of them alone over the 256 KiB stretches, each stretch brought into
// cache by an untimed pass first: the kernel's own cost per pattern, as the
// in-cache stretches see it, not the memory's. (The count compares every
// byte of each window up to eight bytes; a filter of the first and last
// byte with the candidates compared in full was slower on this text for
// every pattern of four bytes or more but "error". Even a filter of the
// rarest three bytes leaves a candidate in up to 15% of the blocks of 64
// windows ("define"; "int" and "the" 13%), nearly all of them hits: too
// many for a branch a block.)
void BM_CountInCachedStretches(benchmark::State& state)
{
    const std::string& text = BenchText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = uint32_t(text.size());
    const char* pattern = heavySetPatterns[state.range(0)];
    const auto m = uint32_t(std::strlen(pattern));
    const bool marking = state.range(1) != 0;
    state.SetLabel(std::string(pattern) + " (" + std::to_string(m) + ")" + (marking ? ", marked" : ""));
    constexpr uint32_t stretch = 256 << 10;
    std::vector<uint64_t> marks(marking ? stretch / 64 + 1 : 0);
    uint64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        std::chrono::steady_clock::duration counting{};
        for (uint32_t at = 0; at < n; at += stretch) {
            const uint32_t length = n - at < stretch ? n - at : stretch;
            benchmark::DoNotOptimize(Occurrences(bytes + at, reinterpret_cast<const uint8_t*>("\n"), length, 1));
            const auto start = std::chrono::steady_clock::now();
            hits += Occurrences(bytes + at, reinterpret_cast<const uint8_t*>(pattern), length, m,
                                marking ? marks.data() : nullptr);
            counting += std::chrono::steady_clock::now() - start;
        }
        benchmark::DoNotOptimize(hits);
        state.SetIterationTime(std::chrono::duration<double>(counting).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CountInCachedStretches)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One group with one nested pattern over the whole 64 MiB text, the
// statistics passes included; hits go to a sink that only counts them.
void CountingEmit(void* context, const uint8_t*, uint32_t length)
{
    *static_cast<uint64_t*>(context) += length + 1;
}

// The line tests of each group of the heavy set (ScanGroupLines, as a
// stretch's scan runs them after its statistics passes) over the 64 MiB text
// in 256 KiB stretches, each stretch's lines counted first (which also
// brings it into cache). (Neither a second walk by a much rarer
// NestedPattern2, "MAX" after "define", nor the occurrences of
// NestedPattern1 listed 64 at a time by one kernel call instead of one call
// a line made these faster by more than their spread.)
struct HeavyGroup {
    const char* mainPattern;
    const char* nested[nestedPatternCount];
};
const HeavyGroup heavyGroups[] = {{"*", {"error", "return", "if"}},
                                  {"*#define*", {"define", "MAX", "_"}},
                                  {"*%the%*", {"the", "of", "and"}},
                                  {"*(*)*", {"int", "char", "const"}}};

void BM_HeavyGroupLines(benchmark::State& state)
{
    const std::string& text = BenchText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = uint32_t(text.size());
    const HeavyGroup& group = heavyGroups[state.range(0)];
    state.SetLabel(group.nested[0]);
    NestedPattern typed[nestedPatternCount];
    for (int k = 0; k < nestedPatternCount; ++k)
        typed[k] = {reinterpret_cast<const uint8_t*>(group.nested[k]), uint32_t(std::strlen(group.nested[k]))};
    const PreparedNested nested = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    PreparedWildcard prepared;
    PrepareLinePattern(prepared, reinterpret_cast<const uint8_t*>(group.mainPattern));
    constexpr uint32_t stretch = 256 << 10;
    ScanCounts counters;
    uint64_t written = 0;
    uint64_t hits = 0;
    LineEnds lines;
    for (auto _ : state) {
        hits = 0;
        for (uint32_t at = 0; at < n; at += stretch) {
            const uint32_t length = n - at < stretch ? n - at : stretch;
            FindLineEnds(bytes + at, length, lines);
            hits +=
                ScanGroupLines(bytes + at, prepared, length, HitSink{CountingEmit, &written}, nested, counters, &lines);
        }
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = double(hits);
    state.counters["calls"] = double(counters.exactSearchCalls) / double(state.iterations());
}
BENCHMARK(BM_HeavyGroupLines)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole heavy set of bench/search_run.py (the gate "*the*" and the four
// groups above) over the text in 256 KiB stretches, as a run on one
// processor scans a decoded file: each stretch by the gate, then by every
// group's statistics passes and line tests, before the next.
void BM_HeavySetScan(benchmark::State& state)
{
    const std::string& text = BenchText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = uint32_t(text.size());
    PreparedWildcard gatePattern;
    PrepareLinePattern(gatePattern, reinterpret_cast<const uint8_t*>("*the*"));
    const StretchScanner gate = StretchScanner::Master(gatePattern);
    std::vector<PreparedWildcard> mainPatterns(std::size(heavyGroups));
    std::vector<PreparedNested> nested;
    std::vector<StretchScanner> groups;
    for (size_t g = 0; g < std::size(heavyGroups); ++g) {
        NestedPattern typed[nestedPatternCount];
        for (int k = 0; k < nestedPatternCount; ++k) {
            const char* pattern = heavyGroups[g].nested[k];
            typed[k] = {reinterpret_cast<const uint8_t*>(pattern), uint32_t(std::strlen(pattern))};
        }
        nested.push_back(PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore));
        PrepareLinePattern(mainPatterns[g], reinterpret_cast<const uint8_t*>(heavyGroups[g].mainPattern));
    }
    for (size_t g = 0; g < std::size(heavyGroups); ++g)
        groups.push_back(StretchScanner::Group(mainPatterns[g], nested[g]));
    std::vector<const StretchScanner*> entered;
    for (const StretchScanner& group : groups)
        entered.push_back(&group);
    uint64_t written = 0;
    uint64_t hits = 0;
    for (auto _ : state) {
        ScanInCacheStretches scans(bytes, n, &gate, entered, 256u << 10);
        scans.ScanAll();
        ScanCounts counters;
        hits = scans.CombineGate(counters);
        for (size_t g = 0; g < groups.size(); ++g)
            hits += scans.CombineGroup(g, HitSink{CountingEmit, &written}, counters);
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_HeavySetScan)->Unit(benchmark::kMillisecond);

const char* const scanNested[] = {"License", "the", "zq"};

void BM_ScanPatternGroup(benchmark::State& state)
{
    const std::string& text = BenchText();
    const char* nested = scanNested[state.range(0)];
    const char* mainPattern = state.range(1) ? "*%$$$$$$%*" : "*";
    state.SetLabel(std::string(nested) + " " + mainPattern);
    const NestedPattern typed[nestedPatternCount] = {
        {reinterpret_cast<const uint8_t*>(nested), uint32_t(std::strlen(nested))}};
    const PreparedNested patterns = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    PreparedWildcard prepared;  // once, as a run's plan prepares it
    PrepareLinePattern(prepared, reinterpret_cast<const uint8_t*>(mainPattern));
    ScanCounts counters;
    uint64_t written = 0;
    uint32_t hits = 0;
    for (auto _ : state) {
        hits = ScanPatternGroup(reinterpret_cast<const uint8_t*>(text.data()), prepared, uint32_t(text.size()),
                                HitSink{CountingEmit, &written}, patterns, counters);
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = hits;
}
BENCHMARK(BM_ScanPatternGroup)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// Every occurrence of a nested pattern in the whole text, handed out in
// order by the window kernel, as the line scanner walks NestedPattern1.
void BM_OccurrenceWalk(benchmark::State& state)
{
    const std::string& text = BenchText();
    const char* nested = scanNested[state.range(0)];
    state.SetLabel(nested);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = uint32_t(text.size());
    const auto m = uint32_t(std::strlen(nested));
    uint64_t found = 0;
    for (auto _ : state) {
        for (int32_t at = FirstExactWindow(bytes, reinterpret_cast<const uint8_t*>(nested), n, m, 0);
             at >= 0 && uint64_t(at) + 1 + m <= n;
             at = FirstExactWindow(bytes, reinterpret_cast<const uint8_t*>(nested), n, m, uint32_t(at) + 1))
            ++found;
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_OccurrenceWalk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The line ends of the whole text, a bit each, with their tally.
void BM_FindLineEnds(benchmark::State& state)
{
    const std::string& text = BenchText();
    LineEnds lines;
    for (auto _ : state) {
        FindLineEnds(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), lines);
        benchmark::DoNotOptimize(lines.ends.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines.tally.lines);
}
BENCHMARK(BM_FindLineEnds)->Unit(benchmark::kMillisecond);

void BM_CountMasterHits(benchmark::State& state)
{
    const std::string& text = BenchText();
    const char* const patterns[] = {"*", "*%love%*", "*the*"};
    const char* pattern = patterns[state.range(0)];
    state.SetLabel(pattern);
    PreparedWildcard prepared;  // once, as a run's plan prepares it
    PrepareLinePattern(prepared, reinterpret_cast<const uint8_t*>(pattern));
    ScanCounts counters;
    uint32_t hits = 0;
    for (auto _ : state) {
        hits =
            CountMasterHits(reinterpret_cast<const uint8_t*>(text.data()), prepared, uint32_t(text.size()), counters);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["hits"] = hits;
}
BENCHMARK(BM_CountMasterHits)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
