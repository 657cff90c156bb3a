#include "platform/MachineLimits.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t unlimited = ~uint64_t(0);

// A number from the first line of a small file (a cgroup or /proc value);
// `unlimited` for "max" or a file that cannot be read.
uint64_t NumberInFile(const char* path)
{
    FILE* file = fopen(path, "re");
    if (!file)
        return unlimited;
    char text[64] = {};
    bool read = fgets(text, sizeof text, file) != nullptr;
    fclose(file);
    if (!read || strncmp(text, "max", 3) == 0)
        return unlimited;
    unsigned long long value = 0;
    return sscanf(text, "%llu", &value) == 1 ? uint64_t(value) : unlimited;
}

// Room under one resource limit, given what is in use.
uint64_t RoomUnder(int resource, uint64_t inUse)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return unlimited;
    return limit.rlim_cur > inUse ? uint64_t(limit.rlim_cur) - inUse : 0;
}

// The process's mapped address space and its data segment, in bytes.
void MappedBytes(uint64_t& addressSpace, uint64_t& data)
{
    addressSpace = data = 0;
    FILE* file = fopen("/proc/self/statm", "re");
    if (!file)
        return;
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, dataPages = 0;
    int fields = fscanf(file, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &library, &dataPages);
    fclose(file);
    if (fields != 6)
        return;
    uint64_t pageSize = uint64_t(sysconf(_SC_PAGESIZE));
    addressSpace = size * pageSize;
    data = dataPages * pageSize;
}

// Room left under one control group's memory limit: the limit and the use
// read from two files of its folder.
uint64_t RoomInGroup(const char* folder, const char* limitFile, const char* usageFile)
{
    char path[4400];
    snprintf(path, sizeof path, "%s/%s", folder, limitFile);
    uint64_t most = NumberInFile(path);
    if (most == unlimited)
        return unlimited;
    snprintf(path, sizeof path, "%s/%s", folder, usageFile);
    uint64_t used = NumberInFile(path);
    if (used == unlimited)
        used = 0;
    return most > used ? most - used : 0;
}

// Room under the memory limit of the control group this process is in:
// memory.max of the unified hierarchy, or memory.limit_in_bytes where the
// memory controller has a hierarchy of its own.
uint64_t RoomInCgroup()
{
    FILE* file = fopen("/proc/self/cgroup", "re");
    if (!file)
        return unlimited;
    uint64_t room = unlimited;
    char line[4096], folder[4200];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = '\0';
        char* controllers = strchr(line, ':');
        char* path = controllers ? strchr(controllers + 1, ':') : nullptr;
        if (!path)
            continue;
        *path++ = '\0';
        ++controllers;
        if (*controllers == '\0') {
            snprintf(folder, sizeof folder, "/sys/fs/cgroup%s", path);
            room = std::min(room, RoomInGroup(folder, "memory.max", "memory.current"));
        } else if (strcmp(controllers, "memory") == 0) {
            snprintf(folder, sizeof folder, "/sys/fs/cgroup/memory%s", path);
            room = std::min(room, RoomInGroup(folder, "memory.limit_in_bytes", "memory.usage_in_bytes"));
        }
    }
    fclose(file);
    return room;
}

}  // namespace

unsigned AvailableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? unsigned(count) : 1;
}

uint64_t AvailableMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    uint64_t room = uint64_t(pages) * uint64_t(pageSize);
    uint64_t addressSpace, data;
    MappedBytes(addressSpace, data);
    room = std::min(room, RoomUnder(RLIMIT_AS, addressSpace));
    room = std::min(room, RoomUnder(RLIMIT_DATA, data));
    return std::min(room, RoomInCgroup());
}

bool AddressSpaceLimited()
{
    rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

uint64_t AvailableDescriptors()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    uint64_t open = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return 0;
    while (struct dirent* item = readdir(folder)) {
        if (item->d_name[0] != '.')
            ++open;
    }
    closedir(folder);
    if (open > 0)
        --open;  // the listing's own descriptor
    if (limit.rlim_cur == RLIM_INFINITY)
        return unlimited;
    return limit.rlim_cur > open ? uint64_t(limit.rlim_cur) - open : 0;
}

bool ProcessorHasAvx2()
{
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
    }();
    return hasAvx2;
}
