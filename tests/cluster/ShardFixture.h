#pragma once
#include <string>
#include <vector>

#include "tests/support/Process.h"

// Hand-made shard results in a cluster folder, in the shape a shard's run
// leaves them, for the merge to take.
struct FakeShard {
    std::vector<std::string> entries;  // as the whole ListFile names them
    std::string walk;  // console text between the prompts and the summary
    std::string records[4];  // HitFile records per group
    int status = 0;  // -1: no result at all
    std::string summary;  // empty: the default summary, unless status is 1
    std::string statusLine = "Brindlemox: Done successfully.\n";
};

class ShardFixture {
public:
    // Writes the manifest, the whole ListFile (CRLF line ends) and each
    // shard's folder. Shard lists name the entries below /data, as split
    // makes relative entries absolute.
    void Write(const std::vector<FakeShard>& shards);
    int Merge(std::string& error) const;
    std::string Read(const std::string& name) const;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

// Console text of one entry's decode, for the entry as the shard's list names it.
std::string DecodeText(const std::string& shardEntry);
// A group's scan: announcement, numbered echoes of `lines` from `firstNumber` on
// and the result line with the shard's running total.
std::string GroupText(int k, const std::vector<std::string>& lines, unsigned long firstNumber, long total,
                      bool caseSensitive = false);
// A summary block whose counters are all `count`, tick totals all `ticks`
// and throughputs 2, 3 and 4 KB per clock.
std::string SummaryText(unsigned long count, int ticks);

// The texts a shard's log starts with.
extern const char fakeHead[];
extern const char fakePrompts[];
std::string ShardEntryName(const std::string& entry);
