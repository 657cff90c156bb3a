#pragma once
#include <cstddef>

// The entry point's MessageBuffer: one NUL-terminated text, appended to by
// failing commands and written unchanged to standard output at exit.
constexpr size_t messageBufferSize = 800;

// Appends the text as far as the buffer has room.
void AppendMessage(char* messageBuffer, const char* text);

// Appends "\nError: ", the message, "\n". Returns 1.
int AppendErrorMessage(char* messageBuffer, const char* message);

// Appends "\nError code: %x\n" with the code in lowercase hex. Returns 1.
int AppendErrorCode(char* messageBuffer, int code);
