#pragma once
#include <cstdint>
#include <string>

// Writes one merged HitFile from the same HitFile of every shard, taken in
// list order: the head once, each shard's records as they are, and the
// footer at the end when the merged run gives it one. The records are
// copied file to file in large pieces and never held in memory.
//
// A HitFile is its head up to the first LF (the head ends in CR LF and holds
// no other), records that each end in LF, and possibly the footer, which
// has no LF; so everything after the last LF is the footer.
class MergedHitFile {
public:
    // Opens (creates or truncates) the merged file, anew if it was open;
    // false on failure.
    bool Open(const std::string& path);

    // Appends the records of one shard's HitFile and tells whether it ended
    // with the footer, which its console log must account for. false with
    // the reason in `error`.
    bool TakeShard(const std::string& path, bool& hasFooter, std::string& error);

    // Adds the footer if asked for and closes the file; false on a write failure.
    bool Finish(bool withFooter, std::string& error);

    ~MergedHitFile();

private:
    bool Write(const char* bytes, size_t length);

    int out_ = -1;
    bool writeFailed_ = false;
    std::string head_;    // the first shard's head
    std::string footer_;  // a shard's footer, once one has been seen
};
