#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "run/ListFileEntry.h"

// Reads a ListFile's entries ahead of the walk, through a descriptor of its
// own position (pread), so the walk's stream is never moved. Only the bytes
// of one piece and one entry are held, however long the list.
class ListFileLookahead {
public:
    // The first `size` bytes of the file open on `descriptor`.
    ListFileLookahead(int descriptor, uint64_t size);

    // The next entry, as the walk will see it; false at the end of the
    // list, on a read error, or once `stop` is set.
    bool Next(std::string& entry, const std::atomic<bool>& stop);

private:
    static constexpr size_t pieceSize = 1 << 16;
    const int descriptor_;
    const uint64_t size_;
    uint64_t offset_ = 0;  // of the next piece in the file
    std::unique_ptr<char[]> piece_ = std::make_unique<char[]>(pieceSize);
    size_t pieceFill_ = 0, piecePos_ = 0;
    ListFileEntryReader reader_;
};
