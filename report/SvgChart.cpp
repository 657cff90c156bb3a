/*
 * Builds each chart as one string of SVG, appended piece by piece. Both drawing functions go the
 * same way: open the picture, find the largest value, let Axis draw the ticks and return the value
 * at the top of the plot, then scale their heights by that value. Across, the plot is cut into one
 * equal slot per item, and ItemLabels puts the numbers under the slot centres. SVG paints in
 * document order, so the grid comes first and the data lies over it.
 */
#include "report/SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "report/CountText.h"
#include "report/TextEscape.h"

namespace {

// The plot runs from x 70 to 700 and y 34 to 220, so it is 630 wide and 186 high. SVG's y grows
// downwards, which is why heights are subtracted from the bottom throughout.
const int width = 760, height = 260, left = 70, rightMargin = 60, bottom = 40, topMargin = 34;
// Indexed modulo its size, so a fifth series would take the first colour again.
const char* const colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd"};

std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void Open(std::string& svg, const std::string& title)
{
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\"><title>";
    AppendUnmarkedHtmlText(svg, title);
    svg += "</title>";
}

// A round step (1, 2 or 5 times a power of ten) that cuts 0..largest into
// at most five parts; the axis then ends at the first tick at or past largest.
uint64_t TickStep(uint64_t largest)
{
    // Steps are tried from the smallest up, so the finest one that fits wins. For 37 the limits 5,
    // 10 and 25 are too small, then 10 * 5 = 50 is enough and the step is 10.
    uint64_t step = 1;
    for (;;) {
        for (uint64_t factor : {1, 2, 5}) {
            if (largest <= step * factor * 5)
                return step * factor;
        }
        step *= 10;
    }
}

std::string AxisNumber(double value)
{
    char text[40];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The value axis: round ticks from 0 with a rule at each, the unit above it;
// with a second unit, the same ticks converted on the right. Returns the
// value at the top of the plot.
uint64_t Axis(std::string& svg, uint64_t largest, const std::string& unit, const std::string& secondUnit = "",
              double secondFactor = 1)
{
    int plotBottom = height - bottom, right = width - rightMargin;
    // At least 1, so that a chart of zeros or without items still has an axis from 0 to 1 and
    // nothing divides by zero.
    uint64_t step = TickStep(std::max<uint64_t>(largest, 1));
    // Rounds up to a whole number of steps: 37 with step 10 gives (37 + 9) / 10 * 10 = 40, with
    // ticks at 0, 10, 20, 30 and 40.
    uint64_t top = (std::max<uint64_t>(largest, 1) + step - 1) / step * step;
    double plotHeight = plotBottom - topMargin;
    for (uint64_t tick = 0; tick <= top; tick += step) {
        // Tick 0 falls on 220 and the top tick on 34; 20 out of 40 is at 220 - 186 / 2 = 127.0.
        std::string y = Number(plotBottom - plotHeight * double(tick) / double(top));
        svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + y + "\" x2=\"" + std::to_string(right) + "\" y2=\"" +
               y + "\" class=\"" + (tick == 0 ? "axis" : "grid") + "\"/>";
        svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + y +
               "\" dy=\"4\" text-anchor=\"end\" font-size=\"11\">" + Grouped(tick) + "</text>";
        // The right-hand figures belong to the left axis's ticks, so they need not be round
        // themselves.
        if (!secondUnit.empty())
            svg += "<text x=\"" + std::to_string(right + 6) + "\" y=\"" + y + "\" dy=\"4\" font-size=\"11\">" +
                   AxisNumber(double(tick) * secondFactor) + "</text>";
    }
    svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(topMargin) + "\" x2=\"" +
           std::to_string(left) + "\" y2=\"" + std::to_string(plotBottom) + "\" class=\"axis\"/>";
    svg += "<text x=\"4\" y=\"" + std::to_string(topMargin - 10) + "\" font-size=\"11\" font-weight=\"bold\">";
    AppendUnmarkedHtmlText(svg, unit);
    svg += "</text>";
    if (!secondUnit.empty()) {
        svg += "<text x=\"" + std::to_string(width - 4) + "\" y=\"" + std::to_string(topMargin - 10) +
               "\" text-anchor=\"end\" font-size=\"11\" font-weight=\"bold\">";
        AppendUnmarkedHtmlText(svg, secondUnit);
        svg += "</text>";
    }
    svg += "<text x=\"" + std::to_string((left + right) / 2) + "\" y=\"" + std::to_string(height - 2) +
           "\" text-anchor=\"middle\" font-size=\"11\" font-weight=\"bold\">file (numbered as in the table)</text>";
    return top;
}

void ItemLabels(std::string& svg, const std::vector<std::string>& labels, double step)
{
    // At most about twenty labels fit under the plot; the others show on hover.
    size_t every = std::max<size_t>(1, (labels.size() + 19) / 20);
    // For 45 labels `every` is (45 + 19) / 20 = 3, which numbers items 1, 4, 7 and so on. The
    // numbers count from 1, the index from 0.
    for (size_t i = 0; i < labels.size(); i += every) {
        svg += "<text x=\"" + Number(left + step * (double(i) + 0.5)) + "\" y=\"" +
               std::to_string(height - bottom + 14) + "\" text-anchor=\"middle\" font-size=\"10\">" +
               std::to_string(i + 1) + "</text>";
    }
}

}  // namespace

std::string DrawStackedBars(const StackedBars& chart)
{
    std::string svg;
    Open(svg, chart.title);
    // The labels set the number of items: each series must hold at least that many values, and
    // seriesNames a name for each series.
    size_t items = chart.labels.size();
    uint64_t largest = 0;
    for (size_t i = 0; i < items; ++i) {
        // The axis has to hold a whole stack, so it is the sum over the series that counts, not
        // the largest single value.
        uint64_t sum = 0;
        for (const auto& series : chart.series)
            sum += series[i];
        largest = std::max(largest, sum);
    }
    uint64_t scale = Axis(svg, largest, "hits");
    double plotWidth = width - rightMargin - left, plotHeight = height - bottom - topMargin;
    double step = items ? plotWidth / double(items) : plotWidth;
    // A bar takes 80% of its slot but is at least 1 wide, so it stays visible with very many
    // items. The minimum takes over past 504 items, where a slot is under 1.25 wide.
    double barWidth = std::max(1.0, step * 0.8);
    for (size_t i = 0; i < items; ++i) {
        // Each stack starts again at the bottom and y climbs by every bar drawn. With a scale of
        // 40, values 10 and 20 are 46.5 and 93 high and have their tops at 173.5 and 80.5.
        double y = height - bottom;
        for (size_t g = 0; g < chart.series.size(); ++g) {
            uint64_t value = chart.series[g][i];
            // A zero would be a bar without height that adds nothing to the stack.
            if (value == 0)
                continue;
            double barHeight = plotHeight * double(value) / double(scale);
            y -= barHeight;
            svg += "<rect x=\"" + Number(left + step * double(i) + (step - barWidth) / 2) + "\" y=\"" + Number(y) +
                   "\" width=\"" + Number(barWidth) + "\" height=\"" + Number(barHeight) + "\" fill=\"" +
                   colours[g % std::size(colours)] + "\"><title>";
            AppendUnmarkedHtmlText(svg, chart.labels[i]);
            svg += ", " + chart.seriesNames[g] + ": " + Counted(value, "hit", "hits") + "</title></rect>";
        }
    }
    ItemLabels(svg, chart.labels, step);
    // The legend sits above the plot, inside the top margin, with 110 for each entry: four start
    // at x 80, 190, 300 and 410.
    for (size_t g = 0; g < chart.seriesNames.size(); ++g) {
        int x = left + 10 + int(g) * 110;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" +
               colours[g % std::size(colours)] + "\"/><text x=\"" + std::to_string(x + 14) +
               "\" y=\"13\" font-size=\"11\">" + chart.seriesNames[g] + "</text>";
    }
    svg += "</svg>";
    return svg;
}

std::string DrawLine(const LineSeries& chart)
{
    std::string svg;
    Open(svg, chart.title);
    // The reference takes part in the maximum, so its dashed line lies inside the plot even when
    // every value is below it.
    double largest = chart.hasReference ? chart.reference : 0;
    for (double value : chart.values) {
        if (!std::isnan(value))
            largest = std::max(largest, value);
    }
    // Axis counts in whole numbers, so the maximum is rounded up: 12.4 becomes 13, which gets step
    // 5 and a top of 15. Without any values the axis ends at 1.
    const double scale =
        double(Axis(svg, uint64_t(std::ceil(largest)), chart.unit, chart.secondUnit, chart.secondFactor));
    // Here the values set the number of items, and labels must be at least as long, since the dots
    // look their label up by the same index.
    size_t items = chart.values.size();
    double plotWidth = width - rightMargin - left, plotHeight = height - bottom - topMargin;
    double step = items ? plotWidth / double(items) : plotWidth;
    // The centre of the slot, the same formula as in ItemLabels, so each dot stands above its
    // number.
    auto x = [&](size_t i) { return Number(left + step * (double(i) + 0.5)); };
    auto y = [&](double value) { return Number(height - bottom - plotHeight * value / scale); };
    if (chart.hasReference) {
        svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + y(chart.reference) + "\" x2=\"" +
               std::to_string(width - rightMargin) + "\" y2=\"" + y(chart.reference) +
               "\" class=\"axis\" stroke-dasharray=\"6 4\"><title>";
        AppendUnmarkedHtmlText(svg, chart.referenceLabel);
        svg += "</title></line><text x=\"" + std::to_string(left + 4) + "\" y=\"" + y(chart.reference) +
               "\" dy=\"-4\" font-size=\"11\">";
        AppendUnmarkedHtmlText(svg, chart.referenceLabel);
        svg += "</text>";
    }
    // One polyline for each stretch of items with values.
    std::string points;
    // Does nothing when no points are waiting, so a NaN at the start or several in a row leave no
    // empty polyline.
    auto endStretch = [&] {
        if (!points.empty())
            svg += "<polyline fill=\"none\" stroke=\"" + std::string(colours[0]) + "\" stroke-width=\"2\" points=\"" +
                   points + "\"/>";
        points.clear();
    };
    // Values 5, NaN, 7, 8 give one stretch of a single point and one of two. A single point makes
    // no visible line; its dot below shows it.
    for (size_t i = 0; i < items; ++i) {
        if (std::isnan(chart.values[i]))
            endStretch();
        else
            points += x(i) + "," + y(chart.values[i]) + " ";
    }
    // The last stretch has no NaN after it to close it.
    endStretch();
    // Dots with their figures, while there are few enough to hover.
    if (items <= 400) {
        for (size_t i = 0; i < items; ++i) {
            if (std::isnan(chart.values[i]))
                continue;
            svg += "<circle cx=\"" + x(i) + "\" cy=\"" + y(chart.values[i]) + "\" r=\"3\" fill=\"" + colours[0] +
                   "\"><title>";
            AppendUnmarkedHtmlText(svg, chart.labels[i]);
            // The hover text converts the item's own value, not a tick, so it is finer than what
            // the axis shows.
            svg += ": " + AxisNumber(chart.values[i]) + " " + chart.unit;
            if (!chart.secondUnit.empty())
                svg += " (" + AxisNumber(chart.values[i] * chart.secondFactor) + " " + chart.secondUnit + ")";
            svg += "</title></circle>";
        }
    }
    ItemLabels(svg, chart.labels, step);
    svg += "</svg>";
    return svg;
}
