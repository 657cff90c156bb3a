#pragma once
#include <filesystem>
#include <string>

// Whole files as bytes, for the companion programs' inputs and outputs (a
// ListFile, a console log, HitFiles, report pages).

// false when the file cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);
// Creates or empties the file and writes the bytes; false when any of it fails.
bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);
