/*
 * Lays out the plot's grid lines, tick positions and axis labels as plain numbers and strings.
 * Both axes put ten ticks in each cell and label every tenth. The horizontal axis takes its labels
 * from values computed beforehand by HorizontalValues, and the vertical axis from the count range
 * and scale type. LabelsToDraw then thins the measured label boxes so that none crowd.
 */
#include "app/plot/PlotTicks.h"

#include "core/Format.h"

#include <cmath>
#include <cstdio>

namespace {

// Cell boundaries get 8 pixels, or 0 under a grid line; mid-cell ticks get 6 and the rest 4.
int TickLength(int i, bool grid)
{
    if (i % 10 == 0)
        return grid ? 0 : 8;
    return i % 10 == 5 ? 6 : 4;
}

} // namespace

std::vector<int> CPlotTicks::GridColumns(int W, int cells)
{
    cells = Cells(cells);
    std::vector<int> xs;
    const double step = static_cast<double>(W) / cells;
    // Columns step left from W by an accumulated, truncated step: W 100 with 3 cells gives 66,
    // then 33.
    double x = W;
    for (int k = 1; k < cells; ++k) {
        x -= step;
        xs.push_back(static_cast<int>(x));
    }
    return xs;
}

std::vector<int> CPlotTicks::GridRows(int H, int cells)
{
    cells = Cells(cells);
    std::vector<int> ys;
    for (int k = 1; k < cells; ++k)
        ys.push_back(static_cast<int>(H - static_cast<double>(k) * H / cells));
    return ys;
}

std::vector<double> CPlotTicks::HorizontalValues(int cells, int first, int last,
                                                const std::function<double(double)>& toEnergy)
{
    cells = Cells(cells);
    // This is the number of positions per cell: 0..1023 in 4 cells gives labels 256, 512 and 768,
    // or the raw positions when there is no toEnergy.
    const double step = (static_cast<double>(last) - first + 1.0) / cells;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(cells));
    for (int j = 1; j < cells; ++j) {
        const double value = first + j * step;
        values.push_back(toEnergy ? toEnergy(value) : value);
    }
    return values;
}

std::vector<CPlotTick> CPlotTicks::Horizontal(int W, int cells, bool grid, const std::vector<double>& values)
{
    cells = Cells(cells);
    const int n = 10 * cells;
    std::vector<CPlotTick> ticks;
    ticks.reserve(n);
    for (int i = 1; i < n; ++i) {
        CPlotTick t;
        // Tick i of n stands at trunc(i W / n); major step j shows the j-th value, and major steps
        // past the end of values stay unlabelled.
        t.pos = static_cast<int>(static_cast<double>(i) * W / n);
        t.length = TickLength(i, grid);
        const std::size_t j = static_cast<std::size_t>(i / 10);
        if (i % 10 == 0 && j <= values.size()) {
            char buf[64];
            FormatDouble(buf, sizeof buf, values[j - 1], nullptr, -1);
            t.label = buf;
        }
        ticks.push_back(std::move(t));
    }
    return ticks;
}

std::vector<CPlotTick> CPlotTicks::Vertical(int H, int cells, std::uint32_t vmin, std::uint32_t vmax, int scaleType,
                                            bool grid)
{
    cells = Cells(cells);
    const int n = 10 * cells;
    const double lo = vmin;
    const double hi = vmax;
    std::vector<CPlotTick> ticks;
    ticks.reserve(n);
    for (int i = 1; i < n; ++i) {
        CPlotTick t;
        // Positions count down from the top, and so do the label values.
        t.pos = static_cast<int>(static_cast<double>(i) * H / n);
        t.length = TickLength(i, grid);
        if (i % 10 == 0) {
            const int j = i / 10;
            double v;
            if (scaleType == 0) {
                // Linear: 0..127 in 8 cells labels the first boundary 111.
                v = hi - j * ((hi - lo + 1.0) / cells);
            } else if (scaleType == 1) {
                // Logarithmic: geometric steps from hi + 1 down toward lo + 1, with a fixed ratio
                // per cell.
                v = (hi + 1.0) * std::pow(std::exp(-std::log((hi + 1.0) / (lo + 1.0)) / cells), j);
            } else {
                // Square root: steps are even in sqrt, so 0..100 in 2 cells labels 25.
                const double r = std::sqrt(hi) - j * ((std::sqrt(hi) - std::sqrt(lo)) / cells);
                v = r * r;
            }
            // The value is clamped to the unsigned range, then truncated.
            const unsigned long value = v <= 0.0 ? 0ul : v >= 4294967295.0 ? 4294967295ul : static_cast<unsigned long>(v);
            t.label = CountLabel(value);
        }
        ticks.push_back(std::move(t));
    }
    return ticks;
}

std::string CPlotTicks::CountLabel(unsigned long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lu", value);
    std::string text = buf;
    // Digits are cut, not rounded: 12345 gives 12k, 1234567 gives 1234k and 12345678 gives 12m.
    if (text.size() >= 8)
        return text.substr(0, text.size() - 6) + "m";
    if (text.size() >= 5)
        return text.substr(0, text.size() - 3) + "k";
    return text;
}

std::vector<bool> CPlotTicks::LabelsToDraw(const std::vector<CLabelBox>& boxes, int gap)
{
    std::vector<bool> draw(boxes.size(), false);
    std::vector<CLabelBox> drawn;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const CLabelBox& b = boxes[i];
        bool clear = true;
        for (const CLabelBox& d : drawn)
            if (b.left < d.right + gap && d.left < b.right + gap && b.top < d.bottom + gap && d.top < b.bottom + gap) {
                clear = false;
                break;
            }
        if (clear) {
            draw[i] = true;
            drawn.push_back(b);
        }
    }
    return draw;
}
