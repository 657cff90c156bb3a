#include "cluster/ClusterLayout.h"

#include <cstdio>
#include <fstream>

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
    out << "shards " << manifest.shardCount << "\n"
        << "list-size " << manifest.listSize << "\n";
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
    if (!(in >> shardsKey >> manifest.shardCount >> sizeKey >> manifest.listSize) ||
        shardsKey != "shards" || sizeKey != "list-size" || manifest.shardCount == 0) {
        error = file.string() + " is damaged";
        return false;
    }
    return true;
}

bool ReadShardStatus(const fs::path& shardFolder, int& status)
{
    std::ifstream in(shardFolder / layout::statusName);
    return bool(in >> status);
}
