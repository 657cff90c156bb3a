#pragma once
#include <cstdint>
#include <string>

#include "counters/NumberFormat.h"

// A count as the report's pages show it: digits grouped by three ("2,043").
inline std::string Grouped(uint64_t value)
{
    char buffer[27];
    return FormatGrouped(value, buffer, 10);
}

// "1 file" or "2,043 files".
inline std::string Counted(uint64_t value, const std::string& one, const std::string& many)
{
    return Grouped(value) + " " + (value == 1 ? one : many);
}
