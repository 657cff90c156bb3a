/*
 * Checks that a SearchPlan built from a set of pattern answers stands on its own and reports those
 * answers correctly. The first test destroys the source record, then reads the prepared master,
 * main and nested patterns back through the plan and runs one search with them. The second builds
 * a plan per table row and compares its yes/no and count queries with the expected values. Both
 * get their records from one helper.
 */
#include "run/SearchPlan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/run/HeldSearchFixture.h"

namespace {

// The master pattern, then each group's main pattern and nested patterns.
PatternSetRecord Answers(const std::string& master, const std::vector<std::vector<std::string>>& groups)
{
    return AnswersRecord({"", master, groups});
}

TEST(SearchPlan, NestedPatternsArePreparedOnceFromItsOwnAnswersWithTheRunsAlgorithm)
{
    const SearchAlgorithmId algorithms[] = {SearchAlgorithmId::HorspoolBoyerMoore, SearchAlgorithmId::BruteForce,
                                            SearchAlgorithmId::QuickBoyerMoore, SearchAlgorithmId::SmithBoyerMoore,
                                            SearchAlgorithmId::KarpRabinVont};
    for (SearchAlgorithmId algorithm : algorithms) {
        // The answers it was made from go before it is used.
        auto typed = std::make_unique<PatternSetRecord>(Answers("*a*", {{"*", "need", "le"}, {"x*"}}));
        const SearchPlan plan(*typed, algorithm);
        // Overwriting the record before freeing it makes a leftover pointer show up as a run of
        // 'z' instead of bytes that still happen to look right.
        std::memset(typed.get(), 'z', sizeof *typed);
        typed.reset();

        EXPECT_EQ(plan.algorithm(), algorithm);
        const PreparedWildcard& master = plan.MasterPattern();
        // Comparing addresses, not text, proves that the prepared pattern points into the plan's
        // own answers, so it stays valid as long as the plan does.
        EXPECT_EQ(master.pattern, reinterpret_cast<const uint8_t*>(plan.answers().masterPattern.text));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(master.pattern), size_t(master.length)), "*a*");
        const PreparedWildcard& main = plan.MainPattern(1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(main.pattern), size_t(main.length)), "x*");
        const PreparedNested& nested = plan.Nested(0);
        const char* expected[] = {"need", "le", ""};
        for (int j = 0; j < nestedPatternCount; ++j) {
            const PreparedPattern& pattern = nested.pattern[j];
            // Fatal on mismatch, because the next check builds a string from this many bytes.
            ASSERT_EQ(pattern.length, strlen(expected[j])) << j;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern.bytes), pattern.length), expected[j]);
            // An unused slot only has to have length zero; where its bytes pointer leads is left
            // open.
            if (pattern.length != 0) {
                EXPECT_EQ(pattern.bytes,
                          reinterpret_cast<const uint8_t*>(plan.answers().group[0].nestedPattern[j].text));
            }
            EXPECT_EQ(pattern.algorithm, algorithm) << j;
        }
        // The prepared form finds what the plan's algorithm finds.
        const std::string line = "a needle in it";
        // In "a needle in it" the 'a' is at 0, the blank at 1, so "need" starts at offset 2.
        EXPECT_EQ(FindPrepared(nested.pattern[0], reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size())),
                  2);
        // The second group was entered as "x*" alone, so its first nested slot must be empty.
        EXPECT_EQ(plan.Nested(1).pattern[0].length, 0u);
    }
}

TEST(SearchPlan, SaysWhatWasEnteredAsTheSearchAndTheProgressLineAskIt)
{
    struct PlanCase {
        const char* name;
        PatternSetRecord answers;
        bool gate;
        int groups;
        std::vector<bool> caseSensitive;
    };
    // In these rows a group expects case sensitivity exactly when it has a nested pattern: {"*"}
    // gives false, {"*x*", "x"} gives true. The gate follows the master pattern alone, even with
    // no groups.
    const PlanCase cases[] = {
        {"nothing entered", Answers("", {}), false, 0, {}},
        {"a gate alone", Answers("*the*", {}), true, 0, {}},
        {"two groups, the second with a nested pattern", Answers("", {{"*"}, {"*x*", "x"}}), false, 2, {false, true}},
        {"four groups",
         Answers("*", {{"a"}, {"b", "b"}, {"c"}, {"d", "d", "e", "f"}}),
         true,
         4,
         {false, true, false, true}},
    };
    for (const PlanCase& c : cases) {
        const SearchPlan plan(c.answers, SearchAlgorithmId::HorspoolBoyerMoore);
        EXPECT_EQ(plan.GateEntered(), c.gate) << c.name;
        EXPECT_EQ(plan.GroupsEntered(), c.groups) << c.name;
        // Runs over every group slot, so the slots after the last entered group are checked to be
        // reported as not entered. The inner condition also keeps the index inside caseSensitive,
        // which has one element per entered group.
        for (int k = 0; k < patternGroupCount; ++k) {
            EXPECT_EQ(plan.GroupEntered(k), k < c.groups) << c.name << ", group " << k + 1;
            if (k < c.groups) {
                EXPECT_EQ(plan.CaseSensitive(k), c.caseSensitive[size_t(k)]) << c.name << ", group " << k + 1;
            }
        }
    }
}

}  // namespace
