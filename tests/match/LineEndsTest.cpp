#include "match/LineEnds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/GuardedBuffer.h"

namespace {

struct Line {
    uint32_t start;
    uint32_t end;  // its LF, or the text's end
};

// The lines a walk visits, one by one: each up to its LF; none that would
// start at the text's last byte, except the first.
std::vector<Line> VisitedLines(const std::string& text)
{
    std::vector<Line> lines;
    const auto n = uint32_t(text.size());
    for (uint32_t start = 0; n != 0;) {
        const size_t lf = text.find('\n', start);
        const uint32_t end = lf == std::string::npos ? n : uint32_t(lf);
        lines.push_back({start, end});
        if (uint64_t(end) + 2 >= n)
            break;
        start = end + 1;
    }
    return lines;
}

std::string Texts(std::mt19937& random, int kind)
{
    std::string text;
    const int lines = int(random() % 60);
    for (int i = 0; i < lines; ++i) {
        const uint32_t k = random() % 12;
        const size_t length = k == 0   ? 0
                              : k == 1 ? 958 + random() % 5
                              : k == 2 ? 1000 + random() % 9000
                                       : random() % 70;
        text += std::string(length, "ab"[random() % 2]);
        if (i + 1 < lines || kind % 2)
            text += '\n';
    }
    if (kind == 2)
        text += "\n";
    if (kind == 3)
        text += "\nx";
    return text;
}

// Texts around the rules for the last line and around the 64-byte blocks
// and 4 KiB chunks, with lines about the 960-byte limit and lines longer
// than a chunk; the ends, the short ends, the tally and each line's start,
// found whole and chunk by chunk, against the walk one line at a time.
TEST(LineEnds, MarkTheLinesAWalkVisits)
{
    std::vector<std::string> texts = {"",
                                      "\n",
                                      "\n\n",
                                      "x",
                                      "xy",
                                      "a\nb",
                                      "a\nbc",
                                      "ab\n\n",
                                      "ab\n\n\n",
                                      std::string(960, 'a') + "\n" + std::string(961, 'b') + "\nc",
                                      std::string(4095, 'a') + "\n",
                                      std::string(4094, 'a') + "\n\n",
                                      std::string(4095, 'a') + "\nb",
                                      std::string(4096, 'a'),
                                      std::string(63, 'a') + "\n" + std::string(8191, 'b') + "\n" +
                                          std::string(64, 'c')};
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round)
        texts.push_back(Texts(random, round % 4));
    for (const std::string& text : texts) {
        const GuardedBuffer guarded(text);
        ASSERT_TRUE(guarded.valid());
        const auto n = uint32_t(text.size());
        SCOPED_TRACE("text of " + std::to_string(n) + " bytes ending in '" + text.substr(n > 3 ? n - 3 : 0) + "'");
        const std::vector<Line> visited = VisitedLines(text);
        std::vector<uint64_t> ends(n / 64 + 1), shortEnds(n / 64 + 1);
        LineTally tally;
        for (const Line& line : visited) {
            ends[line.end / 64] |= uint64_t(1) << (line.end % 64);
            ++tally.lines;
            if (line.end - line.start <= longestTestedLine) {
                shortEnds[line.end / 64] |= uint64_t(1) << (line.end % 64);
                ++tally.shortLines;
                tally.shortBytes += line.end - line.start;
            }
        }
        LineEnds found;
        FindLineEnds(guarded.data(), n, found);
        if (n == 0)
            ends.clear(), shortEnds.clear();
        if (n != 0) {
            EXPECT_EQ(found.ends, ends);
            EXPECT_EQ(found.shortEnds, shortEnds);
        }
        EXPECT_EQ(found.tally.lines, tally.lines);
        EXPECT_EQ(found.tally.shortLines, tally.shortLines);
        EXPECT_EQ(found.tally.shortBytes, tally.shortBytes);

        // Chunk by chunk, found there and taken from the whole: the same.
        for (const bool taken : {false, true}) {
            LineEndChunks chunks = taken ? LineEndChunks(guarded.data(), n, found) : LineEndChunks(guarded.data(), n);
            size_t next = 0;  // the first visited line not met yet
            while (chunks.Next()) {
                const uint32_t first = chunks.firstByte();
                for (uint32_t b = 0; b < chunks.blocks(); ++b) {
                    ASSERT_EQ(chunks.ends()[b], ends[first / 64 + b]) << "block " << first / 64 + b;
                    ASSERT_EQ(chunks.shortEnds()[b], shortEnds[first / 64 + b]);
                }
                const bool any = next < visited.size() && visited[next].end < first + 64 * chunks.blocks();
                EXPECT_EQ(chunks.FirstEnd(), any ? int64_t(visited[next].end) : -1);
                for (; next < visited.size() && visited[next].end < first + 64 * chunks.blocks(); ++next)
                    ASSERT_EQ(chunks.LineStart(visited[next].end), visited[next].start) << "line " << next;
            }
            EXPECT_EQ(next, visited.size());
            EXPECT_EQ(chunks.tally().lines, tally.lines);
            EXPECT_EQ(chunks.tally().shortLines, tally.shortLines);
            EXPECT_EQ(chunks.tally().shortBytes, tally.shortBytes);
        }
    }
}

}  // namespace
