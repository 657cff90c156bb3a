#include "platform/PlantedLinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

std::string FolderOf(const char* path)
{
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The kernel's rule: a link in a sticky, world-writable folder is followed
// only when it belongs to the folder's owner or to whoever follows it.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    bool sharedFolder = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !sharedFolder || link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

const int createFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
const mode_t createMode = 0666;  // less the umask, as fopen creates

}  // namespace

int CreateRefusingPlantedLinks(const char* path)
{
    // A name that is no link is opened without following one, so a link
    // planted after the look cannot be followed. A link that passes stays
    // that link: in a sticky folder only its owner, the folder's owner or
    // root may replace it, and the rule trusts the first two.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat link;
        if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
            int fd = open(path, createFlags | O_NOFOLLOW, createMode);
            if (fd >= 0 || errno != ELOOP)
                return fd;
            continue;  // a link appeared meanwhile: look again
        }
        struct stat folder;
        if (stat(FolderOf(path).c_str(), &folder) != 0)
            return -1;
        if (!MayFollow(link, folder)) {
            errno = EACCES;
            return -1;
        }
        return open(path, createFlags, createMode);
    }
    errno = ELOOP;
    return -1;
}
