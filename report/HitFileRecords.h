#pragma once
#include <string>
#include <string_view>
#include <vector>

// The hit lines of one HitFile: its 403-byte head taken off, the records
// split at their LF, the closing tags (written only at a run's normal end)
// taken off the end (`closed` tells whether they were there, when given).
// false when the file does not start with the head.
bool SplitHitFile(std::string_view bytes, std::vector<std::string>& records, bool* closed = nullptr);
