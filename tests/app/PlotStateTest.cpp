// The plot's view arithmetic, its grid and tick positions and the axis
// labels, without a window.
#include "app/plot/PlotState.h"
#include "app/plot/PlotTicks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One row of the table below: the view asked of SetView, as first and last plot positions and the
// bottom and top counts, and the view expected back from Current.
struct ViewCase {
    const char* name;
    int first, last;
    std::uint32_t vmin, vmax;
    int wantFirst, wantLast;
    std::uint32_t wantMin, wantMax;
};

} // namespace

// The rows show the rules SetView keeps. A view narrower than 64 positions or 32 counts is widened
// from its start: 100..120 becomes 100..163 and 0..10 becomes 0..31. A view past either end of the
// 16,384 positions keeps its width and is moved inside, so 16300..16400 becomes 16283..16383. A
// wider one is cut to 0..16383. The top count stays at or below 4294967294, and the 32-count
// minimum then pushes the bottom down.
TEST(PlotState, SetViewClampsWidthPositionAndSpan)
{
    const ViewCase cases[] = {
        {"narrow and low", 100, 120, 0, 10, 100, 163, 0, 31},
        {"inside the end", 16000, 16383, 0, 127, 16000, 16383, 0, 127},
        {"past the end", 16300, 16400, 0, 127, 16283, 16383, 0, 127},
        {"before the start", -50, 1000, 0, 127, 0, 1050, 0, 127},
        {"wider than the space", 0, 40000, 0, 127, 0, 16383, 0, 127},
        {"maximum below minimum wraps", 0, 1023, 10, 5, 0, 1023, 3, 4294967294u},
        {"top of the count range", 0, 1023, 4294967290u, 4294967295u, 0, 1023, 4294967263u, 4294967294u},
    };
    // Each case gets its own state, so no earlier view or previous view carries over from one row
    // to the next.
    for (const ViewCase& c : cases) {
        CPlotState s;
        s.SetView(c.first, c.last, c.vmin, c.vmax);
        const CPlotState::View v = s.Current();
        EXPECT_EQ(v.first, c.wantFirst) << c.name;
        EXPECT_EQ(v.last, c.wantLast) << c.name;
        EXPECT_EQ(v.vmin, c.wantMin) << c.name;
        EXPECT_EQ(v.vmax, c.wantMax) << c.name;
    }
}

// SetView returns true only when the view changes. An unchanged view leaves the previous view as
// it was, so Previous still holds 100..400 after the repeated call.
TEST(PlotState, AnUnchangedViewKeepsThePreviousView)
{
    CPlotState s;
    ASSERT_TRUE(s.SetView(100, 400, 0, 1000));
    ASSERT_TRUE(s.SetView(200, 500, 0, 1000));
    EXPECT_FALSE(s.SetView(200, 500, 0, 1000));
    EXPECT_EQ(s.Previous().first, 100);
    // Previous View swaps back and forth.
    ASSERT_TRUE(s.SetView(s.Previous()));
    EXPECT_EQ(s.Current().first, 100);
    EXPECT_EQ(s.Previous().first, 200);
}

// The view starts 1024 positions wide. Centred on cursor 100, a 256 wide view would start at -28,
// so it is held at the left end (0..255). Centred on 900 it would end at 1027, so it is held at
// the right end (768..1023). Centred on 600 it fits: 600 - 128 = 472 gives 472..727. Zooming out
// to 2047 keeps the cursor's place in the view, giving -511..1535. That target is not clamped
// here.
TEST(PlotState, ZoomToWidthAnchorsOrCentresOnTheCursor)
{
    struct Case {
        double cursor;
        int n;
        int first, last;
    } cases[] = {
        {100, 256, 0, 255},   // left anchored
        {900, 256, 768, 1023}, // right anchored
        {600, 256, 472, 727},  // centred
        {512, 2047, -511, 1535}, // zooming out scales about the cursor
    };
    for (const Case& c : cases) {
        CPlotState s;
        s.SetView(0, 1023, 0, 127);
        CPlotState::View v;
        ASSERT_TRUE(s.ZoomToWidthTarget(c.n, c.cursor, v));
        EXPECT_EQ(v.first, c.first) << c.cursor;
        EXPECT_EQ(v.last, c.last) << c.cursor;
    }
    CPlotState s;
    s.SetView(0, 1023, 0, 127);
    CPlotState::View v;
    // Asking for the width the view already has gives no target and returns false.
    EXPECT_FALSE(s.ZoomToWidthTarget(1024, 300, v)) << "already that wide";
}

// The bottom count stays where it is and the top is set from the new span: 1000 and 500 counts
// give 1000..1499. When bottom plus span would pass 2^32 - 1, the bottom moves down to 2^32 -
// 100000 and the top is the largest count.
TEST(PlotState, ZoomVerticalKeepsTheBottomInsideTheCountRange)
{
    CPlotState s;
    s.SetView(0, 1023, 1000, 2000);
    CPlotState::View v = s.ZoomVerticalTarget(500);
    EXPECT_EQ(v.vmin, 1000u);
    EXPECT_EQ(v.vmax, 1499u);
    s.SetView(0, 1023, 4294960000u, 4294967000u);
    v = s.ZoomVerticalTarget(100000);
    EXPECT_EQ(v.vmin, 4294967296ull - 100000);
    EXPECT_EQ(v.vmax, 4294967295u);
}

// With 1000 pixels across 1000 positions, one position is one pixel. The vertical axis is flipped:
// the top count, 1000, maps to row 0 and count 0 maps to row 500, the plot's height.
TEST(PlotState, MappingAndScrollCodes)
{
    CPlotState s;
    s.width = 1000;
    s.height = 500;
    s.SetView(0, 1000, 0, 1000);
    EXPECT_EQ(s.PlotToPixel(0), 0) << "negative gives 0";
    EXPECT_EQ(s.PlotToPixel(500.5), 500);
    EXPECT_DOUBLE_EQ(s.PixelToPlot(250), 250.0);
    EXPECT_EQ(s.LevelToPixel(1000), 0);
    EXPECT_EQ(s.LevelToPixel(0), 500);

    // The last argument of ScrollTarget is the channel count. With 1024 channels in the 16,384
    // positions, one line step is 16 positions, so a line left from 0 gives -16. A page is the
    // view's width (1000), and the thumb's position is used as given. While the thumb is being
    // dragged there is no target.
    int first = 0;
    ASSERT_TRUE(s.ScrollTarget(CPlotState::LineLeft, 0, 1000, 1024, first));
    EXPECT_EQ(first, -16) << "one channel of 1024";
    ASSERT_TRUE(s.ScrollTarget(CPlotState::PageRight, 3000, 1000, 1024, first));
    EXPECT_EQ(first, 4000);
    ASSERT_TRUE(s.ScrollTarget(CPlotState::ThumbPosition, 1234, 1000, 1024, first));
    EXPECT_EQ(first, 1234);
    EXPECT_FALSE(s.ScrollTarget(CPlotState::ThumbTrack, 1234, 1000, 1024, first));
}

// Each step starts from the view the step before it left.
TEST(PlotState, TheCursorLineStaysOnItsPositionThroughZoomsAndScrolls)
{
    // One view after the other, the cursor at plot position 512 throughout
    // (a spectrum of 16,384 channels: one position per channel).
    constexpr double kCursor = 512;
    CPlotState s;
    s.width = 1000;
    s.height = 400;
    s.SetView(0, 1023, 0, 127);
    enum Kind { Zoom, Scroll, Box, Width };
    const struct {
        const char* name;
        Kind kind;
        int a, b, c, d; // zoom: width; scroll: code and the bar's position (-1: the
                        // view's first); box: corners; width: pixels
        int column;     // -1: the line is off the plot
    } steps[] = {
        {"the first view", Width, 1000, 0, 0, 0, 500},
        {"zoom in to 256 around the cursor", Zoom, 256, 0, 0, 0, 500},
        {"a page right leaves the cursor behind", Scroll, CPlotState::PageRight, -1, 0, 0, -1},
        {"a page left brings it back", Scroll, CPlotState::PageLeft, -1, 0, 0, 500},
        {"one channel right", Scroll, CPlotState::LineRight, -1, 0, 0, 496},
        {"the thumb to the start: right of the view", Scroll, CPlotState::ThumbPosition, 0, 0, 0, -1},
        {"zoom out to 2048 about the cursor", Zoom, 2048, 0, 0, 0, 250},
        {"a narrower plot", Width, 500, 0, 0, 0, 125},
        {"a zoom box around it", Box, 100, 10, 150, 300, 249},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const CPlotState::View v = s.Current();
        CPlotState::View target = v;
        // Used only by the scroll steps, which start from the view's own first position.
        int first = v.first;
        switch (step.kind) {
        case Zoom:
            ASSERT_TRUE(s.ZoomToWidthTarget(step.a, kCursor, target));
            s.SetView(target);
            break;
        case Scroll:
            // With kPositions as the channel count, one line step is one position. So one channel
            // right moves a 256 wide view by 1, and the cursor's column goes from 500 to 496.
            ASSERT_TRUE(s.ScrollTarget(step.a, step.b < 0 ? v.first : step.b, v.last - v.first,
                                       CPlotState::kPositions, first));
            // A scroll moves only the horizontal range: the width and the count range stay the
            // same.
            s.SetView(first, first + (v.last - v.first), v.vmin, v.vmax);
            break;
        case Box:
            ASSERT_TRUE(s.ZoomBoxTarget(step.a, step.b, step.c, step.d, target));
            s.SetView(target);
            break;
        case Width:
            // Changing the width alters only the mapping from positions to pixels, not the view.
            // At 500 pixels, column 250 becomes 125.
            s.width = step.a;
            break;
        }
        const int column = s.CursorColumn(kCursor);
        EXPECT_EQ(column, step.column);
        const CPlotState::View now = s.Current();
        if (column >= 0) {
            // The line's column shows the cursor's own position, within one
            // pixel's worth of positions.
            const double perPixel = static_cast<double>(now.last - now.first) / s.width;
            // The tolerance is one pixel's worth of positions plus half a position, to allow for
            // rounding in both mappings.
            EXPECT_NEAR(s.PixelToPlot(column), kCursor, perPixel + 0.5);
        } else {
            // A column of -1 must mean the cursor lies before the first position or more than half
            // a position past the last.
            EXPECT_TRUE(kCursor < now.first || kCursor > now.last + 0.5);
        }
    }
}

// A 1024 by 512 plot over a 1024 by 512 view maps one pixel to one position and one row to one
// count. A box with either side too small gives no target, whether it is a click, 3 rows high or
// 10 columns wide. Rows count down from the top, so the lower row 412 gives the smaller count
// (100) and row 112 gives 400.
TEST(PlotState, ZoomBoxIgnoresSmallBoxesAndMapsPixelsToTheView)
{
    CPlotState s;
    s.width = 1024;
    s.height = 512;
    s.SetView(0, 1023, 0, 511);
    CPlotState::View v;
    EXPECT_FALSE(s.ZoomBoxTarget(100, 100, 100, 100, v)) << "a click";
    EXPECT_FALSE(s.ZoomBoxTarget(100, 100, 150, 103, v)) << "50 x 3";
    EXPECT_FALSE(s.ZoomBoxTarget(100, 100, 110, 200, v)) << "10 wide";
    ASSERT_TRUE(s.ZoomBoxTarget(100, 112, 300, 412, v));
    EXPECT_EQ(v.first, 100);
    EXPECT_EQ(v.last, 300);
    EXPECT_EQ(v.vmin, 100u);
    EXPECT_EQ(v.vmax, 400u);
}

TEST(PlotTicks, GridLinesNeverDivideByZeroCells)
{
    // The lines between cells are listed from the far edge inward: 4 columns over 1000 pixels give
    // 750, 500 and 250. A cell count of zero or less gives no lines.
    EXPECT_EQ(CPlotTicks::GridColumns(1000, 4), (std::vector<int>{750, 500, 250}));
    EXPECT_EQ(CPlotTicks::GridRows(300, 3), (std::vector<int>{200, 100}));
    EXPECT_TRUE(CPlotTicks::GridColumns(1000, 0).empty());
    EXPECT_TRUE(CPlotTicks::GridRows(300, -2).empty());
    // Zero cells is taken as one cell, whose ten steps give nine ticks between the edges.
    EXPECT_EQ(CPlotTicks::Horizontal(1000, 0, 0, 1023, false, {}).size(), 9u) << "one cell of ten steps";
}

TEST(PlotTicks, MajorTicksOnlyWithoutTheGridAndLabelsAtMajorSteps)
{
    const auto identity = [](double x) { return x; };
    // Ten cells of ten steps over 1000 pixels give 99 inner ticks, each 10 pixels apart. A tick at
    // a cell's edge (index 9, pixel 100) is 8 long and labelled. A half-cell tick is 6 long, and
    // every other tick is 4 long with no label.
    const std::vector<CPlotTick> off = CPlotTicks::Horizontal(1000, 10, 0, 999, false, identity);
    ASSERT_EQ(off.size(), 99u);
    EXPECT_EQ(off[9].pos, 100);
    EXPECT_EQ(off[9].length, 8);
    EXPECT_EQ(off[9].label, "100");
    EXPECT_EQ(off[4].length, 6);
    EXPECT_EQ(off[0].length, 4);
    EXPECT_TRUE(off[0].label.empty());
    // With the grid on, the major ticks have length 0 because the grid lines stand in for them,
    // but their labels stay.
    const std::vector<CPlotTick> on = CPlotTicks::Horizontal(1000, 10, 0, 999, true, identity);
    EXPECT_EQ(on[9].length, 0);
    EXPECT_EQ(on[9].label, "100");

    // Vertical positions count down from the top, so pixel 100 of an 800 high linear axis over
    // 0..799 reads 799 - 100 = 699.
    const std::vector<CPlotTick> lin = CPlotTicks::Vertical(800, 8, 0, 799, 0, false);
    EXPECT_EQ(lin[9].pos, 100);
    EXPECT_EQ(lin[9].label, "699");
    // On the square-root scale (type 2), the midpoint of 800 pixels, index 9 at 40 pixels per
    // tick, reads 10000 × 0.5² = 2500.
    const std::vector<CPlotTick> sq = CPlotTicks::Vertical(800, 2, 0, 10000, 2, false);
    EXPECT_EQ(sq[9].label, "2500");
    // On the logarithmic scale (type 1) each hundred pixels down halves the label here: 512 at
    // index 9 (pixel 100) and 128 at index 29 (pixel 300).
    const std::vector<CPlotTick> lg = CPlotTicks::Vertical(1000, 10, 0, 1023, 1, false);
    EXPECT_EQ(lg[9].label, "512");
    EXPECT_EQ(lg[29].label, "128");
}

TEST(PlotTicks, CountLabelsShortenToThousandsAndMillions)
{
    // Up to four digits are shown as they are. Past that the value is shown in thousands while
    // that fits four digits (1500k), then in millions. The digits are cut, not rounded: 4294967295
    // gives 4294m.
    EXPECT_EQ(CPlotTicks::CountLabel(1500), "1500");
    EXPECT_EQ(CPlotTicks::CountLabel(15000), "15k");
    EXPECT_EQ(CPlotTicks::CountLabel(1500000), "1500k");
    EXPECT_EQ(CPlotTicks::CountLabel(15000000), "15m");
    EXPECT_EQ(CPlotTicks::CountLabel(4294967295ul), "4294m");
}

TEST(PlotTicks, LabelsThatWouldRunTogetherAreLeftOut)
{
    // The bottom axis of a narrow plot: 40 pixels wide labels 30 apart.
    std::vector<CLabelBox> boxes;
    // Each label overlaps the next one by 10 pixels, so only every other one can be drawn: the
    // first, third and fifth.
    for (int i = 0; i < 5; ++i)
        boxes.push_back({30 * i, 100, 30 * i + 40, 115});
    // A left-axis label down in the bottom axis's band, and one above it.
    boxes.push_back({4, 95, 30, 110});
    boxes.push_back({4, 50, 30, 65});
    // The 4 is the smallest gap kept between drawn labels. The left-axis label in the bottom band
    // overlaps the first bottom label, which is drawn, so it is left out. The label above the band
    // is drawn.
    const std::vector<bool> draw = CPlotTicks::LabelsToDraw(boxes, 4);
    EXPECT_EQ(draw, (std::vector<bool>{true, false, true, false, true, false, true}));
    // Whatever is drawn keeps the gap to everything else drawn.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (draw[i] && draw[j]) {
                const CLabelBox& a = boxes[i];
                const CLabelBox& b = boxes[j];
                // Two boxes keep the gap if one lies at least 4 pixels to the side of, above or
                // below the other.
                EXPECT_TRUE(a.right + 4 <= b.left || b.right + 4 <= a.left || a.bottom + 4 <= b.top ||
                            b.bottom + 4 <= a.top)
                    << i << " and " << j;
            }
    // Labels with room to spare are all drawn.
    EXPECT_EQ(CPlotTicks::LabelsToDraw({{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}}, 4),
              (std::vector<bool>{true, true, true}));
}
