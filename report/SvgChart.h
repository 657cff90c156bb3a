#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Inline SVG charts, drawn here so the pages need no script and nothing from
// outside: axes with a few round ticks and their units, the items numbered
// under the plot. Labels are escaped; titles carry the exact figures for
// hovering.

// One bar per item, stacked by group (up to four series).
struct StackedBars {
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::vector<uint64_t>> series;  // series[g][item]
    std::vector<std::string> seriesNames;
};
std::string DrawStackedBars(const StackedBars& chart);

// A line over the items, e.g. a throughput after each file. A second unit,
// when given, labels the right-hand axis with the values times secondFactor.
struct LineSeries {
    std::string title;
    std::string unit;
    std::string secondUnit;
    double secondFactor = 1;
    std::vector<std::string> labels;
    std::vector<uint64_t> values;
};
std::string DrawLine(const LineSeries& chart);
