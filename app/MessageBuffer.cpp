/*
 * Appends error text to a fixed-size buffer that must already hold a terminated string, and
 * returns 1 for callers to pass on as their status.
 */
#include "app/MessageBuffer.h"

#include <cstdio>
#include <cstring>

namespace {

void Append(char* messageBuffer, const char* text)
{
    size_t used = strlen(messageBuffer);
    // Text beyond the remaining room is cut, and the buffer stays terminated.
    snprintf(messageBuffer + used, messageBufferSize - used, "%s", text);
}

}  // namespace

int AppendErrorMessage(char* messageBuffer, const char* message)
{
    Append(messageBuffer, "\nError: ");
    Append(messageBuffer, message);
    Append(messageBuffer, "\n");
    return 1;
}

int AppendErrorCode(char* messageBuffer, int code)
{
    char text[32];
    snprintf(text, sizeof text, "\nError code: %x\n", unsigned(code));
    Append(messageBuffer, text);
    return 1;
}
