#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Inline SVG charts, drawn here so the pages need no script and nothing from
// outside: axes with a few round ticks and their units, the items numbered
// under the plot. Labels are escaped; titles carry the exact figures for
// hovering. Rules and texts take their colours from the page's classes
// (.grid, .axis; texts the page's own colour), so that they follow its
// light or dark scheme.

// One bar per item, stacked by group (up to four series).
struct StackedBars {
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::vector<uint64_t>> series;  // series[g][item]
    std::vector<std::string> seriesNames;
};
std::string DrawStackedBars(const StackedBars& chart);

// A line over the items, e.g. a speed of each file; an item without a
// value (NaN) is a gap in it. A second unit, when given, labels the
// right-hand axis with the values times secondFactor. A reference, when
// given, is drawn across as a dashed line with its label.
struct LineSeries {
    std::string title;
    std::string unit;
    std::string secondUnit;
    double secondFactor = 1;
    std::vector<std::string> labels;
    std::vector<double> values;
    bool hasReference = false;
    double reference = 0;
    std::string referenceLabel;
};
std::string DrawLine(const LineSeries& chart);
