#include "lzma/FileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

SRes ReadInput(void* self, void* buffer, size_t* size)
{
    auto* input = static_cast<InputFileStream*>(self);
    if (*size == 0)
        return SZ_OK;
    size_t delivered = fread(buffer, 1, *size, input->file);
    *size = delivered;
    return ferror(input->file) ? SZ_ERROR_READ : SZ_OK;
}

size_t WriteOutput(void* self, const void* data, size_t size)
{
    auto* output = static_cast<OutputFileStream*>(self);
    if (size == 0)
        return 0;
    return fwrite(data, 1, size, output->file);
}

int OpenFile(FILE*& file, const char* path, const char* mode)
{
    file = fopen(path, mode);
    if (!file)
        return errno ? errno : EIO;
    return 0;
}

// Same device and inode: the same file, whatever name led to it. Only a
// regular file is lost by writing over it; a device or pipe is not.
bool IsFileOf(const struct stat& named, FILE* file)
{
    struct stat held;
    return file && S_ISREG(named.st_mode) && fstat(fileno(file), &held) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

int CloseHandle(FILE*& file)
{
    if (!file)
        return 0;
    int result = fclose(file);
    if (result == 0)
        file = nullptr;
    return result;
}

}  // namespace

void ConstructInputFileStream(InputFileStream& input)
{
    input.stream.Read = ReadInput;
    input.file = nullptr;
}

void ConstructOutputFileStream(OutputFileStream& output)
{
    output.stream.Write = WriteOutput;
    output.file = nullptr;
}

int OpenInputFile(InputFileStream& input, const char* path)
{
    return OpenFile(input.file, path, "rb");
}

int OpenOutputFile(OutputFileStream& output, const char* path, const InputFileStream* apartFrom)
{
    output.file = nullptr;
    struct stat named;
    if (apartFrom && stat(path, &named) == 0 && IsFileOf(named, apartFrom->file))
        return outputIsInput;
    // Opened without emptying, and compared once open, so that the file
    // emptied is the one compared even if the name changes meanwhile.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno ? errno : EIO;
    struct stat opened;
    int result = fstat(fd, &opened) == 0 ? 0 : errno;
    if (result == 0 && apartFrom && IsFileOf(opened, apartFrom->file))
        result = outputIsInput;
    // Devices and pipes have nothing to empty ("wb+" leaves them alone too).
    if (result == 0 && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0)
        result = errno;
    if (result == 0 && !(output.file = fdopen(fd, "wb+")))
        result = errno ? errno : EIO;
    if (result != 0) {
        close(fd);
        return result;
    }
    // Unbuffered: the coder writes in blocks of up to 64 KiB, and a write that
    // the medium refuses must show as a short count at that write, not be
    // noticed only when the file is closed.
    setvbuf(output.file, nullptr, _IONBF, 0);
    return 0;
}

int GetFileLength(InputFileStream& input, uint64_t& length)
{
    // A pipe or a /proc file has no length to measure: all ones says "no size
    // given", never a length of 0 for a file that holds bytes.
    length = ~uint64_t(0);
    const off_t here = ftello(input.file);
    if (here < 0 || fseeko(input.file, 0, SEEK_END) != 0)
        return fileHasNoLength;
    const off_t end = ftello(input.file);
    if (fseeko(input.file, here, SEEK_SET) != 0)
        return -1;
    if (end < 0)
        return fileHasNoLength;
    length = uint64_t(end);
    return 0;
}

int CloseFile(InputFileStream& input)
{
    return CloseHandle(input.file);
}

int CloseFile(OutputFileStream& output)
{
    return CloseHandle(output.file);
}
