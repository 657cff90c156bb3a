#include "match/WindowSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match/LineEnds.h"
#include "tests/support/GuardedBuffer.h"

namespace {

// Both builds of the kernel, so that the SSE2 one is tested on a machine
// that would otherwise only run the AVX2 one.
struct Build {
    const char* name;
    const WindowKernels* kernels;
};
std::vector<Build> Builds()
{
    std::vector<Build> builds = {{"SSE2", &sse2WindowKernels}};
    if (ProcessorHasAvx2())
        builds.push_back({"AVX2", &avx2WindowKernels});
    return builds;
}

uint8_t Lower(uint8_t c)
{
    // The range test comes first because the OR would damage other bytes: '\n', 0x0A, would become
    // 0x2A, which is '*'.
    return (c >= 'A' && c <= 'Z') ? uint8_t(c | 0x20) : c;
}

// The count that also marks its windows: the same count, and every one of
// the n / 64 + 1 words written (they start out as garbage) with a bit for
// each window that equals the pattern and no other.
void ExpectCountAndMarks(const Build& build, const uint8_t* text, const std::string& pattern, uint32_t n,
                         uint32_t count)
{
    const auto m = uint32_t(pattern.size());
    std::vector<uint64_t> expected(n / 64 + 1, 0);
    for (uint32_t i = 0; i + m <= n; ++i) {
        if (std::memcmp(text + i, pattern.data(), m) == 0)
            expected[i / 64] |= uint64_t(1) << (i % 64);
    }
    std::vector<uint64_t> marks(n / 64 + 1, 0xA5A5A5A5A5A5A5A5u);
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    EXPECT_EQ(build.kernels->countExact(text, p, n, m, marks.data()), count);
    EXPECT_EQ(marks, expected);
}

// Texts of lengths around the 16-, 32- and 64-byte steps, from a few bytes so
// that candidates and near misses are many, against every window in turn;
// patterns on both sides of the count's whole compare (up to 8 bytes); each
// text sits right before an unreadable page.
TEST(WindowSearch, EveryBuildAnswersAsTheWindowByWindowLoop)
{
    std::mt19937 random(15);
    const char alphabet[] = "abAB\n";
    for (const Build& build : Builds()) {
        for (uint32_t n = 1; n <= 200; ++n) {
            std::string text(n, ' ');
            for (char& c : text)
                c = alphabet[random() % 5];
            const GuardedBuffer guarded(text);
            ASSERT_TRUE(guarded.valid());
            const uint8_t* t = guarded.data();
            for (uint32_t m = 1; m <= 10 && m <= n; ++m) {
                const uint32_t windows = n - m + 1;
                // Long patterns seldom occur by chance: every other one is
                // taken from the text.
                std::string pattern(m, ' ');
                for (char& c : pattern)
                    c = alphabet[random() % 4];
                if (m > 4 && random() % 2)
                    pattern = text.substr(random() % windows, m);
                const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
                const uint32_t from = uint32_t(random() % windows);
                int32_t first = -1;
                int64_t firstFolded = -1;
                uint32_t count = 0;
                for (uint32_t i = 0; i < windows; ++i) {
                    const std::string window = text.substr(i, m);
                    if (window == pattern) {
                        ++count;
                        if (first < 0 && i >= from)
                            first = int32_t(i);
                    }
                    bool folded = true;
                    for (uint32_t j = 0; j < m; ++j)
                        folded = folded && Lower(uint8_t(window[j])) == Lower(p[j]);
                    if (folded && firstFolded < 0 && i >= from)
                        firstFolded = i;
                }
                SCOPED_TRACE(std::string(build.name) + " text " + text + " pattern " + pattern);
                EXPECT_EQ(build.kernels->firstExact(t, p, n, m, from), first);
                EXPECT_EQ(build.kernels->countExact(t, p, n, m, nullptr), count);
                ExpectCountAndMarks(build, t, pattern, n, count);
                uint8_t lower[10], fold[10];
                for (uint32_t j = 0; j < m; ++j) {
                    const bool letter = Lower(p[j]) >= 'a' && Lower(p[j]) <= 'z';
                    lower[j] = Lower(p[j]);
                    fold[j] = letter ? 0x20 : 0;
                }
                EXPECT_EQ(build.kernels->firstFolded(t, lower, fold, n, m, from), firstFolded);
            }
        }
    }
}

// The count steps over whole 64-byte lines of memory: texts long enough for
// none, one and several steps, starting at every offset in a line, ending
// right before an unreadable page, with occurrences planted across the ends
// of lines (where the views of a line's last bytes reach into the next) and
// of the text; patterns of every length the whole compare takes and one more;
// counted alone and while marking each window.
// A copy of just n bytes on the heap lets the address sanitizer see a read
// past the end that stays inside the last line.
TEST(WindowSearch, EveryBuildCountsFromEveryOffsetInALine)
{
    std::mt19937 random(17);
    for (const Build& build : Builds()) {
        for (uint32_t n = 120; n <= 560; n += 1 + random() % 3) {
            for (uint32_t m = 1; m <= 9; ++m) {
                std::string pattern(m, ' ');
                for (char& c : pattern)
                    c = "ab"[random() % 2];
                std::string text(n, ' ');
                for (char& c : text)
                    c = "abc"[random() % 3];
                // The text ends at a page end: its first line starts n % 64 bytes in.
                for (uint32_t lineEnd = n % 64 + 64; lineEnd + m <= n; lineEnd += 64)
                    text.replace(lineEnd - 1 - random() % m, m, pattern);
                text.replace(n - m, m, pattern);
                const GuardedBuffer guarded(text);
                ASSERT_TRUE(guarded.valid());
                ASSERT_EQ(reinterpret_cast<uintptr_t>(guarded.data() + n % 64) % 64, 0u);
                uint32_t count = 0;
                for (uint32_t i = 0; i + m <= n; ++i)
                    count += text.compare(i, m, pattern) == 0;
                const std::vector<uint8_t> exact(text.begin(), text.end());
                const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
                SCOPED_TRACE(std::string(build.name) + " n " + std::to_string(n) + " pattern " + pattern);
                EXPECT_EQ(build.kernels->countExact(guarded.data(), p, n, m, nullptr), count);
                EXPECT_EQ(build.kernels->countExact(exact.data(), p, n, m, nullptr), count);
                ExpectCountAndMarks(build, guarded.data(), pattern, n, count);
                ExpectCountAndMarks(build, exact.data(), pattern, n, count);
            }
        }
    }
}

// The windows' bits and the lines that hold them, for both builds, against
// a window-by-window compare and a line-by-line search: texts of a few
// bytes (LF and both cases among them) so that windows and near misses are
// many, lengths around the 16-, 32- and 64-byte steps, patterns up to 10
// bytes (past the whole compare of 8), exact and with letters folded, from
// several blocks on; each text sits right before an unreadable page.
TEST(WindowSearch, EveryBuildMarksTheWindowsAndLinesOfTheOneByOneCompare)
{
    std::mt19937 random(17);
    const char alphabet[] = "abAB\n";
    for (const Build& build : Builds()) {
        // Short texts, and two longer than the blocks one call of the lines'
        // compare takes.
        for (uint32_t n = 1; n <= 9000; n = n < 300 ? n + 1 + random() % 3 : n < 4500 ? 4500 : n < 9000 ? 9000 : 9001) {
            std::string text(n, ' ');
            for (char& c : text)
                c = alphabet[random() % (random() % 4 == 0 ? 4 : 5)];
            const GuardedBuffer guarded(text);
            ASSERT_TRUE(guarded.valid());
            const uint8_t* t = guarded.data();
            LineEnds lines;
            FindLineEnds(t, n, lines);
            for (uint32_t m = 1; m <= 10 && m <= n; ++m) {
                const bool folded = random() % 2 != 0;
                std::string pattern(m, ' ');
                for (char& c : pattern)
                    c = alphabet[random() % 4];
                if (m > 3 && random() % 2)
                    pattern = text.substr(random() % (n - m + 1), m);
                uint8_t lower[10], fold[10];
                for (uint32_t j = 0; j < m; ++j) {
                    const auto c = uint8_t(pattern[j]);
                    const bool letter = Lower(c) >= 'a' && Lower(c) <= 'z';
                    lower[j] = folded ? Lower(c) : c;
                    fold[j] = folded && letter ? 0x20 : 0;
                }
                auto holds = [&](uint32_t i) {
                    for (uint32_t j = 0; j < m; ++j) {
                        if (uint8_t(uint8_t(text[i + j]) | fold[j]) != lower[j])
                            return false;
                    }
                    return true;
                };
                const uint32_t blocks = n / 64 + 1;
                const uint32_t fromBlock = uint32_t(random() % blocks);
                std::vector<uint64_t> masks(blocks - fromBlock, ~uint64_t(0));
                build.kernels->windowMasks(t, n, lower, folded ? fold : nullptr, m, 64 * fromBlock, blocks - fromBlock,
                                           masks.data());
                SCOPED_TRACE(std::string(build.name) + " text " + text + " pattern " + pattern +
                             (folded ? " folded" : ""));
                for (uint32_t i = 64 * fromBlock; i < 64 * blocks; ++i) {
                    const bool expected = i + m <= n && holds(i);
                    ASSERT_EQ((masks[i / 64 - fromBlock] >> (i % 64) & 1) != 0, expected) << "window " << i;
                }
                // The lines: every visited short line that holds a window
                // whole, from a random subset of them (for runs without LF).
                if (pattern.find('\n') != std::string::npos)
                    continue;
                std::vector<uint64_t> within(blocks), found(blocks);
                for (uint32_t b = 0; b < blocks; ++b)
                    within[b] = lines.shortEnds[b] & (random() % 4 == 0 ? random() | uint64_t(random()) << 32 : ~0ull);
                uint64_t carry = 0;
                uint32_t count = 0;
                // A carry passed from call to call, pieces of 3 blocks or of
                // as many as a call takes.
                const uint32_t step = n < 4500 ? 3 : linesHoldingBlocks;
                for (uint32_t b = 0; b < blocks; b += step) {
                    const uint32_t take = blocks - b < step ? blocks - b : step;
                    count +=
                        build.kernels->linesHolding(t, n, lower, folded ? fold : nullptr, m, 64 * b, take,
                                                    lines.ends.data() + b, within.data() + b, carry, found.data() + b);
                }
                uint32_t expectedCount = 0;
                uint32_t start = 0;
                for (uint32_t e = 0; e < 64 * blocks; ++e) {
                    if ((lines.ends[e / 64] >> (e % 64) & 1) == 0)
                        continue;
                    bool holding = false;
                    for (uint32_t i = start; i + m <= e; ++i)
                        holding = holding || holds(i);
                    const bool expected = holding && (within[e / 64] >> (e % 64) & 1) != 0;
                    expectedCount += expected;
                    ASSERT_EQ((found[e / 64] >> (e % 64) & 1) != 0, expected) << "line ending at " << e;
                    start = e + 1;
                }
                EXPECT_EQ(count, expectedCount);
                // The chosen build over every block at once, in its pieces.
                std::vector<uint64_t> whole(blocks);
                uint64_t wholeCarry = 0;
                EXPECT_EQ(LinesHolding(t, n, lower, folded ? fold : nullptr, m, 0, blocks, lines.ends.data(),
                                       within.data(), wholeCarry, whole.data()),
                          expectedCount);
                EXPECT_EQ(whole, found);
            }
        }
    }
}

}  // namespace
