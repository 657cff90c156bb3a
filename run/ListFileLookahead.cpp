#include "run/ListFileLookahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

ListFileLookahead::ListFileLookahead(int descriptor, uint64_t size) : descriptor_(descriptor), size_(size) {}

bool ListFileLookahead::Next(std::string& entry, const std::atomic<bool>& stop)
{
    for (;;) {
        while (piecePos_ < pieceFill_) {
            bool completed;
            piecePos_ += reader_.Take(reinterpret_cast<const uint8_t*>(piece_.get()) + piecePos_,
                                      pieceFill_ - piecePos_, completed);
            if (completed) {
                entry = reader_.entry();
                return true;
            }
        }
        if (offset_ >= size_ || stop.load(std::memory_order_relaxed))
            return false;
        size_t wanted = size_t(std::min<uint64_t>(pieceSize, size_ - offset_));
        ssize_t got = pread(descriptor_, piece_.get(), wanted, off_t(offset_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        offset_ += uint64_t(got);
        pieceFill_ = size_t(got);
        piecePos_ = 0;
    }
}
