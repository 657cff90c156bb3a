#pragma once
#include <cstdint>
#include <cstdio>

#include "lzma/CoderTypes.h"

// File streams handed to the coder. Each record begins with the coder's
// stream interface, so the record itself can be passed where the coder
// expects the interface.
struct InputFileStream {
    ISeqInStream stream;  // read: 0 on success or end of file, SZ_ERROR_READ on a read error
    FILE* file;
};

struct OutputFileStream {
    ISeqOutStream stream;  // write: returns the count written; a shortfall means failure
    FILE* file;
};

// Construct a stream with its interface filled in and no file.
void ConstructInputFileStream(InputFileStream& input);
void ConstructOutputFileStream(OutputFileStream& output);

// Open for reading ("rb") or for writing ("wb+": created or emptied). 0 on
// success, otherwise the platform's error number; the stream then holds no file.
int OpenInputFile(InputFileStream& input, const char* path);
// With `apartFrom`, an output that is that input's regular file (the same
// name, a hard link or a symbolic link to it) is refused before it is
// emptied: outputIsInput, and nothing is touched.
int OpenOutputFile(OutputFileStream& output, const char* path, const InputFileStream* apartFrom = nullptr);
constexpr int outputIsInput = -1;

// The file's length in bytes, measured with 64-bit positions; the position is
// left where it was. Returns 0 when measured; fileHasNoLength for a file
// without a measurable length (a pipe), which gets all ones and is not moved;
// -1 when the position could not be restored: the stream is of no further use.
int GetFileLength(InputFileStream& input, uint64_t& length);
constexpr int fileHasNoLength = 1;

// Close the stream's file, if any. 0 on success or when there is no file.
int CloseFile(InputFileStream& input);
int CloseFile(OutputFileStream& output);
