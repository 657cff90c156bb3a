#include "report/SvgChart.h"

#include <algorithm>
#include <cstdio>

#include "report/TextEscape.h"

namespace {

const int width = 760, height = 240, left = 60, bottom = 28, top = 24;
const char* const colours[4] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd"};

std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void Open(std::string& svg, const std::string& title)
{
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\"><title>";
    AppendUnmarkedHtmlText(svg, title);
    svg += "</title>";
}

// The value axis: 0 and the largest value, with a rule at each.
void Axis(std::string& svg, uint64_t largest, const std::string& unit)
{
    int plotBottom = height - bottom;
    svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(plotBottom) + "\" x2=\"" +
           std::to_string(width - 8) + "\" y2=\"" + std::to_string(plotBottom) + "\" stroke=\"#888\"/>";
    svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(top) + "\" x2=\"" +
           std::to_string(width - 8) + "\" y2=\"" + std::to_string(top) +
           "\" stroke=\"#ddd\" stroke-dasharray=\"4 3\"/>";
    svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(top + 4) +
           "\" text-anchor=\"end\" font-size=\"11\">" + std::to_string(largest) + "</text>";
    svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(plotBottom + 4) +
           "\" text-anchor=\"end\" font-size=\"11\">0</text>";
    if (!unit.empty()) {
        svg += "<text x=\"4\" y=\"" + std::to_string(top - 8) + "\" font-size=\"11\">";
        AppendUnmarkedHtmlText(svg, unit);
        svg += "</text>";
    }
}

void ItemLabels(std::string& svg, const std::vector<std::string>& labels, double step)
{
    // At most about twenty labels fit under the plot; the others show on hover.
    size_t every = std::max<size_t>(1, (labels.size() + 19) / 20);
    for (size_t i = 0; i < labels.size(); i += every) {
        svg += "<text x=\"" + Number(left + step * (double(i) + 0.5)) + "\" y=\"" +
               std::to_string(height - 10) + "\" text-anchor=\"middle\" font-size=\"10\">" +
               std::to_string(i + 1) + "</text>";
    }
}

}  // namespace

std::string DrawStackedBars(const StackedBars& chart)
{
    std::string svg;
    Open(svg, chart.title);
    size_t items = chart.labels.size();
    uint64_t largest = 0;
    for (size_t i = 0; i < items; ++i) {
        uint64_t sum = 0;
        for (const auto& series : chart.series)
            sum += series[i];
        largest = std::max(largest, sum);
    }
    Axis(svg, largest, "hits");
    double plotWidth = width - 8 - left, plotHeight = height - bottom - top;
    double step = items ? plotWidth / double(items) : plotWidth;
    double barWidth = std::max(1.0, step * 0.8);
    for (size_t i = 0; i < items; ++i) {
        double y = height - bottom;
        for (size_t g = 0; g < chart.series.size(); ++g) {
            uint64_t value = chart.series[g][i];
            if (value == 0 || largest == 0)
                continue;
            double barHeight = plotHeight * double(value) / double(largest);
            y -= barHeight;
            svg += "<rect x=\"" + Number(left + step * double(i) + (step - barWidth) / 2) + "\" y=\"" +
                   Number(y) + "\" width=\"" + Number(barWidth) + "\" height=\"" + Number(barHeight) +
                   "\" fill=\"" + colours[g % 4] + "\"><title>";
            AppendUnmarkedHtmlText(svg, chart.labels[i]);
            svg += ", " + chart.seriesNames[g] + ": " + std::to_string(value) + "</title></rect>";
        }
    }
    ItemLabels(svg, chart.labels, step);
    for (size_t g = 0; g < chart.seriesNames.size(); ++g) {
        int x = left + 10 + int(g) * 110;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" +
               colours[g % 4] + "\"/><text x=\"" + std::to_string(x + 14) + "\" y=\"13\" font-size=\"11\">" +
               chart.seriesNames[g] + "</text>";
    }
    svg += "</svg>";
    return svg;
}

std::string DrawLine(const LineSeries& chart)
{
    std::string svg;
    Open(svg, chart.title);
    uint64_t largest = 0;
    for (uint64_t value : chart.values)
        largest = std::max(largest, value);
    Axis(svg, largest, chart.unit);
    size_t items = chart.values.size();
    double plotWidth = width - 8 - left, plotHeight = height - bottom - top;
    double step = items ? plotWidth / double(items) : plotWidth;
    std::string points;
    for (size_t i = 0; i < items; ++i) {
        double y = height - bottom - (largest ? plotHeight * double(chart.values[i]) / double(largest) : 0);
        points += Number(left + step * (double(i) + 0.5)) + "," + Number(y) + " ";
    }
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(colours[0]) + "\" stroke-width=\"2\" points=\"" +
           points + "\"/>";
    // Dots with their figures, while there are few enough to hover.
    if (items <= 400) {
        for (size_t i = 0; i < items; ++i) {
            double y = height - bottom - (largest ? plotHeight * double(chart.values[i]) / double(largest) : 0);
            svg += "<circle cx=\"" + Number(left + step * (double(i) + 0.5)) + "\" cy=\"" + Number(y) +
                   "\" r=\"3\" fill=\"" + colours[0] + "\"><title>";
            AppendUnmarkedHtmlText(svg, chart.labels[i]);
            svg += ": " + std::to_string(chart.values[i]) + " " + chart.unit + "</title></circle>";
        }
    }
    ItemLabels(svg, chart.labels, step);
    svg += "</svg>";
    return svg;
}
