#pragma once
#include <sys/stat.h>

// Opening a name is one step: what it is is decided by fstat on the
// descriptor opened, never by a look at the name before, which another
// program could change in between (a FIFO put in a file's place would make a
// plain open wait for a writer for ever).

// Opens `name` for reading (close-on-exec) without waiting for anything: a
// FIFO with no writer, or a device that waits, opens at once; the
// descriptor's reads then wait as usual. `info` is the descriptor's fstat.
// -1 with errno set when it cannot be opened.
int OpenWithoutWaiting(const char* name, struct stat& info);

// The same for a regular file only: anything else is never opened for
// reading, so that a FIFO's writer never sees a reader come and go. `info`
// is the file's fstat as it was pinned, before it was opened. -1 with errno
// set (EINVAL for a file that is not regular, EISDIR for a folder).
int OpenRegularFile(const char* name, struct stat& info);
