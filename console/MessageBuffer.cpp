/*
 * Builds up one message text by appending at its terminator, so the buffer must hold a terminated
 * string before the first call.
 */
#include "console/MessageBuffer.h"

#include <cstdio>
#include <cstring>

void AppendMessage(char* messageBuffer, const char* text)
{
    size_t used = strlen(messageBuffer);
    snprintf(messageBuffer + used, messageBufferSize - used, "%s", text);
}

int AppendErrorMessage(char* messageBuffer, const char* message)
{
    AppendMessage(messageBuffer, "\nError: ");
    AppendMessage(messageBuffer, message);
    AppendMessage(messageBuffer, "\n");
    return 1;
}

int AppendErrorCode(char* messageBuffer, int code)
{
    char text[32];
    // At most 23 bytes with the NUL; -1 prints as ffffffff.
    snprintf(text, sizeof text, "\nError code: %x\n", unsigned(code));
    AppendMessage(messageBuffer, text);
    return 1;
}
