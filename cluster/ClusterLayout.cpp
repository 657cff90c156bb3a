#include "cluster/ClusterLayout.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "platform/WholeFile.h"

namespace fs = std::filesystem;

std::string layout::HitFileName(int k)
{
    return "Brindlemox.hits.pattern" + std::to_string(k) + ".html";
}

fs::path layout::ShardFolder(const fs::path& dir, unsigned shard, unsigned shardCount)
{
    int width = std::max<int>(4, int(std::to_string(shardCount).size()));
    char name[32];
    snprintf(name, sizeof name, "shard-%0*u", width, shard);
    return dir / name;
}

bool WriteManifest(const fs::path& dir, const ClusterManifest& manifest)
{
    std::ofstream out(dir / layout::manifestName, std::ios::binary | std::ios::trunc);
    // The folder is the rest of its line up to the file's last LF, so that
    // any name (an LF in it too) comes back as it was.
    out << "shards " << manifest.shardCount << "\n"
        << "list-size " << manifest.listSize << "\n"
        << "start-folder " << manifest.startFolder.string() << "\n";
    out.close();
    return bool(out);
}

namespace {

// Takes "KEY N\n" off the front of text: N in digits alone, at most `most`.
bool TakeNumberLine(std::string_view& text, std::string_view key, uint64_t most, uint64_t& value)
{
    if (text.substr(0, key.size()) != key)
        return false;
    size_t at = key.size();
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        uint64_t digit = uint64_t(text[at] - '0');
        if (value > (most - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (at == key.size() || at == text.size() || text[at] != '\n')
        return false;
    text.remove_prefix(at + 1);
    return true;
}

}  // namespace

bool ReadManifest(const fs::path& dir, ClusterManifest& manifest, std::string& error)
{
    fs::path file = dir / layout::manifestName;
    std::error_code ignored;
    if (!fs::exists(file, ignored)) {
        error = "no " + file.string() + ": not a folder made by `brindlemox-cluster split`";
        return false;
    }
    std::string bytes, reason;
    if (!ReadWholeFile(file, bytes, &reason)) {
        error = "can't read " + file.string() + ": " + reason;
        return false;
    }
    // The figures as split writes them, and nothing else: a sign, a blank or
    // a count beyond what split makes is a damaged manifest, not a huge run.
    std::string_view text = bytes;
    uint64_t shards, listSize;
    if (!TakeNumberLine(text, "shards ", layout::mostShards, shards) || shards == 0 ||
        !TakeNumberLine(text, "list-size ", UINT64_MAX, listSize)) {
        error = file.string() + " is damaged";
        return false;
    }
    manifest.shardCount = unsigned(shards);
    manifest.listSize = listSize;
    // Without the folder the split started in, the shards' lists cannot be
    // checked against the ListFile: such a folder is split again, not merged.
    if (text.empty()) {
        error = file.string() + " names no start folder (an older split): split the list again";
        return false;
    }
    // The folder is the rest up to the file's last LF.
    constexpr std::string_view folderKey = "start-folder ";
    if (text.size() <= folderKey.size() + 1 || text.substr(0, folderKey.size()) != folderKey || text.back() != '\n') {
        error = file.string() + " is damaged";
        return false;
    }
    manifest.startFolder = std::string(text.substr(folderKey.size(), text.size() - folderKey.size() - 1));
    return true;
}

bool ReadShardStatus(const fs::path& shardFolder, int& status)
{
    std::ifstream in(shardFolder / layout::statusName);
    return bool(in >> status);
}
