#pragma once
// What a file's search prints, writes and counts, collected so that a search
// done another way can be compared with the search at the file's turn.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "run/HitFiles.h"
#include "run/ListedFileDecode.h"
#include "run/PatternSet.h"
#include "run/SearchPhase.h"
#include "run/SearchPlan.h"
#include "tests/match/ScanCapture.h"
#include "tests/support/StdoutCapture.h"

namespace {

// Copies the closing NUL along with the text, while the length leaves it out. The text and its NUL
// must fit into the answer, as nothing is cut here.
inline void SetAnswer(PatternAnswer& answer, const std::string& text)
{
    answer.length = uint32_t(text.size());
    std::memcpy(answer.text, text.c_str(), text.size() + 1);
}

// The master pattern, then each group's main pattern and nested patterns.
struct Answers {
    const char* name;
    std::string master;
    std::vector<std::vector<std::string>> groups;
};

inline PatternSetRecord AnswersRecord(const Answers& answers)
{
    PatternSetRecord record{};
    SetAnswer(record.masterPattern, answers.master);
    for (size_t k = 0; k < answers.groups.size(); ++k) {
        SetAnswer(record.group[k].mainPattern, answers.groups[k][0]);
        for (size_t j = 1; j < answers.groups[k].size(); ++j)
            SetAnswer(record.group[k].nestedPattern[j - 1], answers.groups[k][j]);
    }
    return record;
}

// The pointer is into the string itself, which must stay alive and unchanged while it is used.
inline const uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// What a file's search leaves behind.
struct Outcome {
    std::string console;
    std::string hitFiles[4];
    RunCountersRecord counters;
    GroupRunState groups[patternGroupCount];
    unsigned lent = 0;
    uint64_t hitsEchoed = 0;
};

class HeldSearchTest : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(savedHitFiles, hitFiles, sizeof savedHitFiles); }
    void TearDown() override
    {
        CloseFiles();
        std::memcpy(hitFiles, savedHitFiles, sizeof savedHitFiles);
        totals = {};
    }
    // The plan the searches take, made from `answers`.
    void SetPatterns(const Answers& answers)
    {
        plan_ = std::make_unique<SearchPlan>(AnswersRecord(answers), SearchAlgorithmId::HorspoolBoyerMoore);
    }
    const SearchPlan& Plan() const { return *plan_; }

    // Fresh HitFiles over anonymous files, and a fresh run state.
    void Reset()
    {
        CloseFiles();
        for (int k = 0; k < 4; ++k) {
            int fd = memfd_create("hits", MFD_CLOEXEC);
            ASSERT_GE(fd, 0);
            AttachHitFile(files[k], fd, "capture");
            hitFiles[k] = &files[k];
        }
        totals = {};
    }
    void CloseFiles()
    {
        for (HitFile& file : files) {
            if (file.fd >= 0)
                CloseHitFile(file);
        }
    }
    Outcome Collect(const std::string& console)
    {
        Outcome outcome{console, {}, totals.counters, {}, pool.Busy(), totals.hitsEchoed};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(FlushHitFile(files[k]));
            char piece[65536];
            ssize_t got;
            for (off_t at = 0; (got = pread(files[k].fd, piece, sizeof piece, at)) > 0; at += got)
                outcome.hitFiles[k].append(piece, size_t(got));
            outcome.groups[k] = totals.groups[k];
        }
        return outcome;
    }

    // The search at the turn, as on one processor.
    std::string SearchAtTurn(const std::string& text)
    {
        return CaptureStdout([&] {
            FileTurn turn(Plan(), totals);
            SearchText(Bytes(text), uint32_t(text.size()), pool, turn);
        });
    }
    void ExpectSame(const Outcome& got, const Outcome& expected, const char* name)
    {
        EXPECT_EQ(got.console, expected.console) << name;
        for (int k = 0; k < patternGroupCount; ++k) {
            EXPECT_EQ(got.hitFiles[k], expected.hitFiles[k]) << name << ", HitFile " << k + 1;
            EXPECT_EQ(got.groups[k].groupHitTotal, expected.groups[k].groupHitTotal) << name;
            EXPECT_EQ(got.groups[k].groupHadHits, expected.groups[k].groupHadHits) << name;
        }
        EXPECT_EQ(CounterDifferences(got.counters, expected.counters), "") << name;
        EXPECT_EQ(got.hitsEchoed, expected.hitsEchoed) << name;
        EXPECT_EQ(got.lent, expected.lent) << name;
    }

    // Idle processors to lend, so that big texts are scanned in stretches.
    WorkerPool pool{6};
    // The run's totals, as the walk holds them.
    RunTotals totals;
    std::unique_ptr<SearchPlan> plan_;
    HitFile* savedHitFiles[4];
    HitFile files[4];
};

// Stands in for a decoder's result. The text is borrowed, not copied, so the string must outlive
// the returned value.
inline DecodedFile Decoded(const std::string& text)
{
    DecodedFile decoded;
    decoded.opened = true;
    decoded.deliveredSize = text.size();
    decoded.text = reinterpret_cast<const uint8_t*>(text.data());
    return decoded;
}

}  // namespace
