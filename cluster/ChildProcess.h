#pragma once
#include <string>
#include <vector>

// Runs a program found on PATH with these arguments, with the standard
// streams of this process, and waits for it. Returns its exit status, 128 +
// the signal that ended it, or 127 when it could not be started.
int RunChild(const std::vector<std::string>& arguments);

// The same, returning what the program printed on standard output in `out`
// and, when `errors` is given, on standard error there; it runs in
// `workingFolder` when one is given.
int RunChildForOutput(const std::vector<std::string>& arguments, std::string& out,
                      const std::string& workingFolder = "", std::string* errors = nullptr);

// The last line of a program's message that holds anything, for a message of
// our own: "" when there is none.
std::string LastLine(const std::string& text);

// Quotes a word for the POSIX shell.
std::string ShellQuoted(const std::string& word);
