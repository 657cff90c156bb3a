#include "match/LineEnds.h"

#include <cstddef>

#include "match/LineTally.h"
#include "match/WindowSearch.h"

namespace {

// The last end in words[0..count-1], relative to their first byte, or -1.
int64_t LastEndIn(const uint64_t* words, uint32_t count)
{
    for (uint32_t b = count; b-- > 0;) {
        if (words[b] != 0)
            return int64_t(64) * b + 63 - __builtin_clzll(words[b]);
    }
    return -1;
}

}  // namespace

bool LineEndChunks::Next()
{
    if (started_) {
        const int64_t last = LastEndIn(ends_, blocks_);
        if (last >= 0)
            endBefore_ = first_ + last;
        first_ += 64 * blocks_;
    }
    started_ = true;
    // The blocks reach byte n, where a last line without LF ends.
    if (n_ == 0 || first_ > n_)
        return false;
    const uint32_t left = (n_ - first_) / 64 + 1;
    blocks_ = left < blocksAtMost ? left : blocksAtMost;
    if (found_ != nullptr) {
        ends_ = found_->ends.data() + first_ / 64;
        shortEnds_ = found_->shortEnds.data() + first_ / 64;
        tally_ = found_->tally;
        return true;
    }
    if (into_ != nullptr)
        FindChunk(into_->ends.data() + first_ / 64, into_->shortEnds.data() + first_ / 64);
    else
        FindChunk(ownEnds_, ownShortEnds_);
    return true;
}

void LineEndChunks::FindChunk(uint64_t* ends, uint64_t* shortEnds)
{
    static const uint8_t lineFeed = '\n';
    WindowMasks(text_, n_, &lineFeed, nullptr, 1, first_, blocks_, ends);
    // The text's last bytes, in whichever chunk holds them: a last line
    // without LF ends at byte n unless it starts at the last byte; an empty
    // line after a last LF that follows another is not visited.
    const uint64_t past = uint64_t(first_) + 64 * blocks_;
    const bool lastLf = text_[n_ - 1] == '\n';
    const bool lfBefore = n_ >= 2 && text_[n_ - 2] == '\n';
    if (n_ < past && !lastLf && !lfBefore)
        ends[(n_ - first_) / 64] |= uint64_t(1) << ((n_ - first_) % 64);
    if (n_ - 1 >= first_ && n_ - 1 < past && lastLf && lfBefore)
        ends[(n_ - 1 - first_) / 64] &= ~(uint64_t(1) << ((n_ - 1 - first_) % 64));
    // Lines that end in the same block as an earlier one are shorter than 64
    // bytes: only the first end of a block may end a long line, and only
    // after many blocks without an end.
    int64_t previous = endBefore_;  // the last end before block b
    uint64_t longBytes = 0;
    for (uint32_t b = 0; b < blocks_; ++b) {
        shortEnds[b] = ends[b];
        if (ends[b] == 0)
            continue;
        const int64_t blockStart = int64_t(first_) + 64 * b;
        // The longest the block's first line can be, ending in its last byte.
        if (blockStart + 63 - (previous + 1) > int64_t(longestTestedLine)) {
            const int64_t length = blockStart + __builtin_ctzll(ends[b]) - (previous + 1);
            if (length > int64_t(longestTestedLine)) {
                shortEnds[b] &= ends[b] - 1;
                longBytes += uint64_t(length);
            }
        }
        previous = blockStart + 63 - __builtin_clzll(ends[b]);
    }
    ends_ = ends;
    shortEnds_ = shortEnds;
    // The lines' bytes, LFs not included: from the chunk's first line's start
    // to its last end, less one byte a line, less the long lines.
    const uint32_t lines = CountBits(ends, blocks_);
    tally_.lines += lines;
    tally_.shortLines += CountBits(shortEnds, blocks_);
    if (lines != 0)
        tally_.shortBytes += uint64_t(previous - endBefore_) - lines - longBytes;
}

void FindLineEnds(const uint8_t* text, uint32_t n, LineEnds& lines)
{
    const size_t words = n == 0 ? 0 : size_t(n) / 64 + 1;
    lines.ends.resize(words);
    lines.shortEnds.resize(words);
    LineEndChunks chunks(text, n, lines, LineEndChunks::into);
    while (chunks.Next()) {
    }
    lines.tally = chunks.tally();
}

int64_t LineEndChunks::FirstEnd() const
{
    for (uint32_t b = 0; b < blocks_; ++b) {
        if (ends_[b] != 0)
            return int64_t(first_) + 64 * b + __builtin_ctzll(ends_[b]);
    }
    return -1;
}

uint32_t LineEndChunks::LineStart(uint32_t end) const
{
    const uint32_t at = end - first_;
    uint64_t before = ends_[at / 64] & ((uint64_t(1) << (at % 64)) - 1);
    for (uint32_t b = at / 64;;) {
        if (before != 0)
            return first_ + 64 * b + 64 - uint32_t(__builtin_clzll(before));
        if (b == 0)
            return uint32_t(endBefore_ + 1);
        before = ends_[--b];
    }
}
