#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ReferenceScan.h"
#include "run/HitFiles.h"
#include "run/PatternSet.h"
#include "run/SearchPhase.h"
#include "run/SearchPlan.h"
#include "tests/support/StdoutCapture.h"

namespace {

// The run's totals, kept from input to input like a run's from file to file.
RunTotals runTotals;
GroupRunStates& runGroups = runTotals.groups;

// The example run's answers (examples/patterns.in): a master pattern and
// four groups, one of them with three nested patterns.
const ScanPatterns groups[4] = {
    {"*take*", "*%take@%*", {"", "", ""}},
    {"*take*", "*.pdf@", {"pdf", "", ""}},
    {"*take*", "$$$$$$$$@", {"", "", ""}},
    {"*take*", "*", {"would", "take", "it"}},
};

void SetAnswer(PatternAnswer& answer, const char* text)
{
    answer.length = uint32_t(strlen(text));
    memcpy(answer.text, text, answer.length + 1);
}

std::string ReadWholeDescriptor(int fd)
{
    std::string bytes;
    char piece[65536];
    ssize_t got;
    for (off_t at = 0; (got = pread(fd, piece, sizeof piece, at)) > 0; at += got)
        bytes.append(piece, size_t(got));
    return bytes;
}

// The plan of the example run's answers, made once for every input.
const SearchPlan& ExamplePlan()
{
    static const SearchPlan plan = [] {
        PatternSetRecord answers{};
        SetAnswer(answers.masterPattern, groups[0].master);
        for (int k = 0; k < 4; ++k) {
            SetAnswer(answers.group[k].mainPattern, groups[k].main);
            for (int j = 0; j < 3; ++j)
                SetAnswer(answers.group[k].nestedPattern[j], groups[k].nested[j]);
        }
        return SearchPlan(answers, SearchAlgorithmId::HorspoolBoyerMoore);
    }();
    return plan;
}

// What one file's search phase wrote: each group's HitFile bytes, the growth
// of its total, and the hit numbers used.
struct PhaseOutput {
    std::string records[4];
    int64_t groupHits[4] = {};
    uint64_t hits = 0;
};

// Runs `search` with HitFiles that capture their bytes.
template <typename Search>
PhaseOutput RunPhase(Search search)
{
    HitFile* savedHitFiles[4];
    memcpy(savedHitFiles, hitFiles, sizeof savedHitFiles);
    // Reused from run to run, so that their buffers are made once.
    static HitFile captures[4];
    for (int k = 0; k < 4; ++k) {
        int fd = memfd_create("hits", MFD_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        AttachHitFile(captures[k], fd, "capture");
        hitFiles[k] = &captures[k];
    }
    GroupRunState before[4];
    memcpy(before, runGroups.data(), sizeof before);
    const uint64_t sequence = runTotals.hitsEchoed;
    {
        SilencedStdout silenced;
        search();
    }
    PhaseOutput output;
    for (int k = 0; k < 4; ++k) {
        FUZZ_CHECK(FlushHitFile(captures[k]));
        output.records[k] = ReadWholeDescriptor(captures[k].fd);
        CloseHitFile(captures[k]);
    }
    memcpy(hitFiles, savedHitFiles, sizeof savedHitFiles);

    for (int k = 0; k < 4; ++k) {
        output.groupHits[k] = runGroups[k].groupHitTotal - before[k].groupHitTotal;
        const int32_t hadHits = before[k].groupHadHits || runGroups[k].groupHitTotal != 0;
        FUZZ_CHECK(runGroups[k].groupHadHits == hadHits);
    }
    output.hits = runTotals.hitsEchoed - sequence;
    return output;
}

}  // namespace

int FuzzSearchPhase(const uint8_t* data, size_t size)
{
    const OwnedBytes text = FuzzInput(data, size).TakeRest();
    const uint32_t n = text.length;
    GroupRunState atStart[4];
    memcpy(atStart, runGroups.data(), sizeof atStart);
    WorkerPool pool(0);  // no processor to lend, as on one processor
    const PhaseOutput direct = RunPhase([&] {
        FileTurn turn(ExamplePlan(), runTotals);
        SearchText(text.bytes.get(), n, pool, turn);
    });

    // A file with no master hit is searched no further; otherwise each
    // group's HitFile receives its hits, each line and an LF, and the group's
    // running total grows by their number.
    const bool gated = ReferenceScan(groups[0], text.bytes.get(), n).masterHits == 0;
    uint64_t allHits = 0;
    for (int k = 0; k < 4; ++k) {
        std::string records;
        int64_t hits = 0;
        if (!gated) {
            for (const ScannedLine& hit : ReferenceScan(groups[k], text.bytes.get(), n).hits) {
                records.append(reinterpret_cast<const char*>(hit.line), hit.length);
                records += '\n';
                ++hits;
            }
        }
        FUZZ_CHECK(direct.records[k] == records);
        FUZZ_CHECK(direct.groupHits[k] == hits);
        allHits += uint64_t(hits);
    }
    FUZZ_CHECK(direct.hits == allHits);

    // The same search run ahead of the file's turn and replayed at it gives
    // the same HitFiles, totals and hit numbers.
    GroupRunState afterDirect[4];
    memcpy(afterDirect, runGroups.data(), sizeof afterDirect);
    memcpy(runGroups.data(), atStart, sizeof atStart);
    const PhaseOutput replayed = RunPhase([&] {
        FileSearch held;
        FUZZ_CHECK(SearchFileAhead(ExamplePlan(), text.bytes.get(), n, pool, held, [](uint64_t) { return true; }));
        FileTurn turn(ExamplePlan(), runTotals);
        ShowHeldSearch(held, turn);
    });
    for (int k = 0; k < 4; ++k) {
        FUZZ_CHECK(replayed.records[k] == direct.records[k]);
        FUZZ_CHECK(runGroups[k].groupHitTotal == afterDirect[k].groupHitTotal);
        FUZZ_CHECK(runGroups[k].groupHadHits == afterDirect[k].groupHadHits);
    }
    FUZZ_CHECK(replayed.hits == direct.hits);
    return 0;
}
