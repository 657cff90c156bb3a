#pragma once
#include <filesystem>
#include <string>

// Whole files as bytes, for the companion programs' inputs and outputs (a
// ListFile, a console log, HitFiles, report pages).

// Why the file cannot be read whole, or "" when it can: it must be a regular
// file or a pipe. A folder, a device (/dev/zero never ends) or a socket is
// refused with the reason in words.
std::string UnreadableReason(const std::filesystem::path& file);

// false when the file cannot be opened or read; `reason` (when given) then
// says why, in words.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string* reason = nullptr);
// Creates or empties the file and writes the bytes; false when any of it fails.
bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);
