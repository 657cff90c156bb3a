#include "cluster/MergedHitFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

// The head is 403 bytes; the footer 27. A piece this size holds either.
constexpr size_t edgePiece = 4096;

// Pieces this large keep a copy through user space at several GB/s (the
// merge throughput of bench/cluster_run.py); copy_file_range is tried first
// and lets the kernel do it without the copy.
constexpr size_t copyPiece = 4 << 20;

// Loops because pread may return fewer bytes than asked for. Reaching the end of the file before
// length bytes counts as failure; a length of 0 succeeds without reading.
bool ReadAt(int fd, char* buffer, size_t length, off_t offset)
{
    while (length > 0) {
        ssize_t got = pread(fd, buffer, length, offset);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        buffer += got;
        length -= size_t(got);
        offset += got;
    }
    return true;
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

bool MergedHitFile::Open(const std::string& path)
{
    if (out_ >= 0)
        close(out_);
    writeFailed_ = false;
    headWritten_ = false;
    footer_.clear();
    out_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return out_ >= 0;
}

MergedHitFile::~MergedHitFile()
{
    if (out_ >= 0)
        close(out_);
}

bool MergedHitFile::Write(const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t put = write(out_, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            writeFailed_ = true;
            return false;
        }
        bytes += put;
        length -= size_t(put);
    }
    return true;
}

bool MergedHitFile::TakeShard(const std::string& path, bool& hasFooter, std::string& error)
{
    FileDescriptor in{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info;
    if (in.fd < 0 || fstat(in.fd, &info) != 0) {
        error = "can't open " + path;
        return false;
    }
    const off_t size = info.st_size;
    std::string footer;
    if (!TakeHead(in.fd, size, path, error) || !ReadFooter(in.fd, size, path, footer, error))
        return false;
    hasFooter = !footer.empty();
    return CopyRecords(in.fd, off_t(head_.size()), size - off_t(footer.size()), path, error);
}

bool MergedHitFile::TakeHead(int in, off_t size, const std::string& path, std::string& error)
{
    char edge[edgePiece];
    size_t headLength = size_t(std::min<off_t>(size, off_t(edgePiece)));
    if (!ReadAt(in, edge, headLength, 0)) {
        error = "can't read " + path;
        return false;
    }
    if (std::string_view(edge, headLength).substr(0, head_.size()) != head_) {
        error = path + " does not start with a HitFile's head";
        return false;
    }
    if (!headWritten_) {
        if (!Write(head_.data(), head_.size())) {
            error = "can't write the merged HitFile";
            return false;
        }
        headWritten_ = true;
    }
    return true;
}

bool MergedHitFile::ReadFooter(int in, off_t size, const std::string& path, std::string& footer, std::string& error)
{
    char edge[edgePiece];
    size_t tailLength = size_t(std::min<off_t>(size - off_t(head_.size()), off_t(edgePiece)));
    if (!ReadAt(in, edge, tailLength, size - off_t(tailLength))) {
        error = "can't read " + path;
        return false;
    }
    std::string_view tail(edge, tailLength);
    size_t lastLf = tail.rfind('\n');
    footer = lastLf == std::string_view::npos ? tail : tail.substr(lastLf + 1);
    if (lastLf == std::string_view::npos && size - off_t(head_.size()) > off_t(edgePiece)) {
        error = path + " ends in a record without LF";
        return false;
    }
    if (!footer.empty()) {
        if (!footer_.empty() && footer != footer_) {
            error = path + " has another footer than the other shards'";
            return false;
        }
        footer_ = footer;
    }
    return true;
}

bool MergedHitFile::CopyRecords(int in, off_t from, off_t end, const std::string& path, std::string& error)
{
    while (from < end) {
        ssize_t copied = copy_file_range(in, &from, out_, nullptr, size_t(end - from), 0);
        if (copied > 0)
            continue;
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0)
            break;
        // Not possible between these two files: copy through a buffer.
        std::unique_ptr<char[]> piece(new char[copyPiece]);
        while (from < end) {
            size_t length = size_t(std::min<off_t>(end - from, off_t(copyPiece)));
            if (!ReadAt(in, piece.get(), length, from)) {
                error = "can't read " + path;
                return false;
            }
            if (!Write(piece.get(), length)) {
                error = "can't write the merged HitFile";
                return false;
            }
            from += off_t(length);
        }
    }
    if (from != end) {
        error = path + " changed while it was merged";
        return false;
    }
    return true;
}

bool MergedHitFile::Finish(bool withFooter, std::string& error)
{
    if (withFooter && footer_.empty()) {
        error = "no shard's HitFile holds the footer";
        return false;
    }
    // The result of Write needs no test here, since a failure stays in writeFailed_ and is looked
    // at after the close.
    if (withFooter)
        Write(footer_.data(), footer_.size());
    int closed = close(out_);
    // Keeps the destructor from closing the descriptor a second time.
    out_ = -1;
    if (writeFailed_ || closed != 0) {
        error = "can't write the merged HitFile";
        return false;
    }
    return true;
}
