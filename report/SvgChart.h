#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Inline SVG charts, drawn here so the pages need no script and nothing from
// outside. Labels are escaped; titles carry the exact figures for hovering.

// One bar per item, stacked by group (up to four series).
struct StackedBars {
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::vector<uint64_t>> series;  // series[g][item]
    std::vector<std::string> seriesNames;
};
std::string DrawStackedBars(const StackedBars& chart);

// A line over the items, e.g. a throughput after each file.
struct LineSeries {
    std::string title;
    std::string unit;
    std::vector<std::string> labels;
    std::vector<uint64_t> values;
};
std::string DrawLine(const LineSeries& chart);
