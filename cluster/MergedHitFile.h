#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "run/HitFiles.h"

// Writes one merged HitFile from the same HitFile of every shard, taken in
// list order: the head once, each shard's records as they are, and the
// footer at the end when the merged run gives it one. The records are
// copied file to file in large pieces and never held in memory.
//
// A HitFile is the run's head (it ends in CR LF and holds no other LF),
// records that each end in LF, and possibly the footer, which has no LF; so
// everything after the last LF is the footer. A file that does not start
// with the head is not a shard's HitFile, whichever shard it is in.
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
    // The steps of TakeShard on the shard's HitFile open on `in`, of `size`
    // bytes: its head checked (and written once), its footer read (and
    // checked against the other shards'), its records copied.
    bool TakeHead(int in, off_t size, const std::string& path, std::string& error);
    bool ReadFooter(int in, off_t size, const std::string& path, std::string& footer, std::string& error);
    bool CopyRecords(int in, off_t from, off_t end, const std::string& path, std::string& error);
    bool Write(const char* bytes, size_t length);

    int out_ = -1;
    bool writeFailed_ = false;
    const std::string head_ = HitFileHeadText();  // every shard's HitFile starts with it
    bool headWritten_ = false;
    std::string footer_;  // a shard's footer, once one has been seen
};
