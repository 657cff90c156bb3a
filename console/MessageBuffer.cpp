#include "console/MessageBuffer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/ConsoleLines.h"

namespace {

// Appends as much of the text as the buffer has room for; allocates
// nothing, since memory refused is one of the errors it reports.
void AppendText(char* messageBuffer, std::string_view text)
{
    size_t used = strlen(messageBuffer);
    snprintf(messageBuffer + used, messageBufferSize - used, "%.*s", int(text.size()), text.data());
}

// An error's line after an empty line: "\n", the form and its figure, "\n".
void AppendErrorLine(char* messageBuffer, const LineForm& form, std::string_view figure)
{
    AppendText(messageBuffer, "\n");
    AppendText(messageBuffer, form.before);
    AppendText(messageBuffer, figure);
    AppendText(messageBuffer, form.after);
    AppendText(messageBuffer, "\n");
}

}  // namespace

void AppendMessage(char* messageBuffer, const char* text)
{
    AppendText(messageBuffer, text);
}

int AppendErrorMessage(char* messageBuffer, const char* message)
{
    AppendErrorLine(messageBuffer, errorLine, message);
    return 1;
}

int AppendErrorCode(char* messageBuffer, int code)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%x", unsigned(code));
    AppendErrorLine(messageBuffer, errorCodeLine, hex);
    return 1;
}
