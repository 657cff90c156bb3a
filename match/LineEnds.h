#pragma once
#include <cstdint>
#include <vector>

#include "match/LineTally.h"
#include "match/WindowSearch.h"

// The lines of a text as bits: bit j of word b stands for byte 64 b + j, and
// a line for the bit of its end, the LF that ends it or, for a last line
// without one, the text's end (byte n). Only the lines a walk visits have an
// end: no line that would start at the text's last byte has one (a last line
// of one byte without LF, or the empty line after a last LF that follows
// another). A line holds a set of windows (a bit at each window's first
// byte) when a carry joins them: adding the windows to the bits that are not
// ends runs each window's carry up to the end of its line. (For windows of
// runs without LF, which never start at an LF.)

// A whole text's line ends, found once and shared by every scan of the text.
struct LineEnds {
    std::vector<uint64_t> ends;  // a word per 64 bytes, through byte n
    std::vector<uint64_t> shortEnds;  // the ends of lines of at most 960 bytes
    LineTally tally;  // the lines, as a walk visits them
};

// Finds the line ends of text[0..n-1] into `lines` (its memory kept for the
// next text). Memory refused throws std::bad_alloc.
void FindLineEnds(const uint8_t* text, uint32_t n, LineEnds& lines);

// A text's line ends a chunk at a time: found chunk by chunk, or taken from
// the text's LineEnds.
class LineEndChunks {
public:
    static constexpr uint32_t blocksAtMost = 64;  // 4 KiB of text a chunk

    LineEndChunks(const uint8_t* text, uint32_t n) : text_(text), n_(n) {}
    LineEndChunks(const uint8_t* text, uint32_t n, const LineEnds& found) : text_(text), n_(n), found_(&found) {}
    // Found chunk by chunk into `lines`, whose words must be there already
    // (FindLineEnds).
    enum Into { into };
    LineEndChunks(const uint8_t* text, uint32_t n, LineEnds& lines, Into) : text_(text), n_(n), into_(&lines) {}

    // Moves to the next chunk, the first at the text's start; false past the
    // text's end.
    bool Next();

    uint32_t firstByte() const { return first_; }
    uint32_t blocks() const { return blocks_; }
    const uint64_t* ends() const { return ends_; }
    const uint64_t* shortEnds() const { return shortEnds_; }
    // The lines of the chunks so far (of the whole text when taken from its
    // LineEnds).
    const LineTally& tally() const { return tally_; }

    // lines[b]: the ends in within[b] (shortEnds(), or some of them) of the
    // lines that hold a window of a run (lower, fold: as WindowMasks takes
    // them) that starts in this chunk. carry: 1 where a line holding one is
    // still open at the chunk's end; give 0 before the first chunk and pass
    // it on from chunk to chunk (or 0 for each chunk, for lines that began
    // in it). lines may be within. Returns the number of lines.
    uint32_t LinesHolding(const uint8_t* lower, const uint8_t* fold, uint32_t m, const uint64_t* within,
                          uint64_t& carry, uint64_t* lines) const
    {
        return ::LinesHolding(text_, n_, lower, fold, m, first_, blocks_, ends_, within, carry, lines);
    }

    // The first end in this chunk (its line may have begun in an earlier
    // chunk), or -1.
    int64_t FirstEnd() const;
    // The first byte of the line that ends at `end`, an end of this chunk.
    uint32_t LineStart(uint32_t end) const;

private:
    void FindChunk(uint64_t* ends, uint64_t* shortEnds);

    const uint8_t* const text_;
    const uint32_t n_;
    const LineEnds* const found_ = nullptr;
    LineEnds* const into_ = nullptr;
    uint32_t first_ = 0;
    uint32_t blocks_ = 0;
    bool started_ = false;
    int64_t endBefore_ = -1;  // the last end before this chunk, -1: none
    const uint64_t* ends_ = nullptr;
    const uint64_t* shortEnds_ = nullptr;
    LineTally tally_;
    // A chunk found here.
    uint64_t ownEnds_[blocksAtMost];
    uint64_t ownShortEnds_[blocksAtMost];
};
