#include "cluster/ClusterLayout.h"

#include <cstdio>
#include <fstream>
#include <iterator>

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

bool ReadManifest(const fs::path& dir, ClusterManifest& manifest, std::string& error)
{
    fs::path file = dir / layout::manifestName;
    std::ifstream in(file, std::ios::binary);
    std::string shardsKey, sizeKey;
    if (!in) {
        error = "no " + file.string() + ": not a folder made by `brindlemox-cluster split`";
        return false;
    }
    std::string folderKey = "\nstart-folder ", rest;
    bool read = bool(in >> shardsKey >> manifest.shardCount >> sizeKey >> manifest.listSize);
    if (read)
        rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!read || shardsKey != "shards" || sizeKey != "list-size" || manifest.shardCount == 0) {
        error = file.string() + " is damaged";
        return false;
    }
    // Without the folder the split started in, the shards' lists cannot be
    // checked against the ListFile: such a folder is split again, not merged.
    if (rest == "\n") {
        error = file.string() + " names no start folder (an older split): split the list again";
        return false;
    }
    if (rest.size() <= folderKey.size() || rest.compare(0, folderKey.size(), folderKey) != 0 ||
        rest.back() != '\n') {
        error = file.string() + " is damaged";
        return false;
    }
    manifest.startFolder = rest.substr(folderKey.size(), rest.size() - folderKey.size() - 1);
    return true;
}

bool ReadShardStatus(const fs::path& shardFolder, int& status)
{
    std::ifstream in(shardFolder / layout::statusName);
    return bool(in >> status);
}
