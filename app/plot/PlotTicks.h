#pragma once
// Where the plot's grid lines, tick marks and axis labels go and what the
// labels say, for a plot of W x H pixels and a view. No drawing: the plot's
// painter draws what these lists hold.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where a label's text stands, in pixels (right and bottom exclusive).
struct CLabelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct CPlotTick {
    int pos = 0;     // x on the horizontal axis, y on the vertical one
    int length = 0;  // 0: no tick (a major step while the grid is on)
    std::string label; // empty on minor steps
};

class CPlotTicks {
public:
    static constexpr int kMinCells = 1;
    static constexpr int kMaxCells = 100;
    // The cell count drawn for what the profile holds: below 1 counts as 1,
    // so that no count divides by zero, and above 100 as 100, so that the
    // ten ticks per cell stay a bounded list.
    static int Cells(int cells) { return cells < kMinCells ? kMinCells : cells > kMaxCells ? kMaxCells : cells; }

    // Vertical grid lines x = trunc(W - k W / cells), k = 1 .. cells - 1,
    // accumulated from the right edge.
    static std::vector<int> GridColumns(int W, int cells);
    // Horizontal grid lines y = trunc(H - k H / cells).
    static std::vector<int> GridRows(int H, int cells);

    // What the bottom axis' major steps 1 .. cells - 1 are labelled with:
    // toEnergy(plot position).
    static std::vector<double> HorizontalValues(int cells, int first, int last,
                                                const std::function<double(double)>& toEnergy);
    // The ticks of the bottom axis: 10 per cell; a major step every 10th,
    // labelled with its value (from HorizontalValues) in the automatic
    // number format.
    static std::vector<CPlotTick> Horizontal(int W, int cells, bool grid, const std::vector<double>& values);
    static std::vector<CPlotTick> Horizontal(int W, int cells, int first, int last, bool grid,
                                             const std::function<double(double)>& toEnergy)
    {
        return Horizontal(W, cells, grid, HorizontalValues(cells, first, last, toEnergy));
    }
    // The ticks of the left axis for the scale type (0 linear, 1
    // logarithmic, 2 square root) over the count range.
    static std::vector<CPlotTick> Vertical(int H, int cells, std::uint32_t vmin, std::uint32_t vmax, int scaleType,
                                           bool grid);
    // A count as the left axis writes it: 5 to 7 digits lose the last three
    // and get "k", 8 and more lose the last six and get "m".
    static std::string CountLabel(unsigned long value);
    // Which labels are drawn: in the order given, each one that keeps at
    // least gap pixels from every label drawn before it. A small plot (or
    // many cells) thus shows fewer labels, never labels run together.
    static std::vector<bool> LabelsToDraw(const std::vector<CLabelBox>& boxes, int gap);
};
