/*
 * Reads a file into a string through a POSIX descriptor and writes one through a stream.
 * KindReason judges the mode bits both for a path on its own and for the descriptor once it is
 * open, so a name that was replaced after an earlier check is still judged by what was really
 * opened.
 */
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

std::string KindReason(mode_t mode)
{
    if (S_ISREG(mode) || S_ISFIFO(mode))
        return "";
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    return "is not a file";
}

}  // namespace

std::string UnreadableReason(const std::filesystem::path& file)
{
    struct stat info;
    if (stat(file.c_str(), &info) != 0)
        return strerror(errno);
    return KindReason(info.st_mode);
}

// POSIX calls, not a stream: a stream throws when a read fails (a folder
// opens, then refuses every read).
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string* reason)
{
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Without O_NONBLOCK, opening a pipe that has no writer yet would hang here.
    int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return fail(strerror(errno));
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !KindReason(info.st_mode).empty()) {
        std::string why = fstat(descriptor, &info) != 0 ? strerror(errno) : KindReason(info.st_mode);
        close(descriptor);
        return fail(why);
    }
    // Opened without waiting for a writer; reads of a pipe wait as usual.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // A failure before this point leaves the caller's string as it was; a read error after it
    // leaves the part already read.
    bytes.clear();
    if (S_ISREG(info.st_mode))
        bytes.reserve(size_t(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The reason is taken before close, which may change errno.
            std::string why = strerror(errno);
            close(descriptor);
            return fail(why);
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    close(descriptor);
    return true;
}

bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show only now; the state is
    // tested afterwards for that reason.
    out.close();
    return bool(out);
}
