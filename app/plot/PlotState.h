#pragma once
// The plot's view as numbers: which stretch of the 16,384-position plot
// space and which count range are shown, the view before the last change,
// the plot's size, and the arithmetic between plot positions, pixels and
// counts (clamping, zooms, scrolling, the zoom box). No widgets: CPlot holds
// one and draws from it.
//
// Plot positions are 0..16383 whatever a spectrum's channel count; counts
// are unsigned 32-bit values.
#include <cstdint>

class CPlotState {
public:
    static constexpr int kPositions = 16384;
    static constexpr std::uint32_t kCountMax = 4294967294u;

    struct View {
        int first = 0;
        int last = 1023;
        std::uint32_t vmin = 0;
        std::uint32_t vmax = 127;
        bool operator==(const View& o) const
        {
            return first == o.first && last == o.last && vmin == o.vmin && vmax == o.vmax;
        }
    };

    // Scroll-bar codes of the horizontal bar.
    enum ScrollCode { LineLeft = 0, LineRight = 1, PageLeft = 2, PageRight = 3, ThumbPosition = 4, ThumbTrack = 5,
                      Top = 6, Bottom = 7, EndScroll = 8 };

    // The clamped form of a requested view: 64 to 16,384 positions inside
    // the plot space, a count span of at least 31 below 4294967295 (the
    // difference maximum - minimum is taken as unsigned, so a maximum below
    // the minimum reads as a wrapped span).
    static View Clamp(int first, int last, std::uint32_t minimum, std::uint32_t maximum);
    // Sets the clamped view; the current one becomes the previous view.
    // False, with nothing changed (the previous view included), when the
    // clamped view is the current one.
    bool SetView(int first, int last, std::uint32_t minimum, std::uint32_t maximum);
    bool SetView(const View& v) { return SetView(v.first, v.last, v.vmin, v.vmax); }

    // The view ZoomToWidth(n) asks for, around cursor; false when the view
    // already is n positions wide.
    bool ZoomToWidthTarget(int n, double cursor, View& out) const;
    // The view of a vertical zoom to span counts that keeps the bottom.
    View ZoomVerticalTarget(std::uint32_t span) const;
    // The first position a scroll code asks for, or false for codes that do
    // nothing. position and page are the bar's; channels the current
    // spectrum's channel count.
    bool ScrollTarget(int code, int position, int page, int channels, int& newFirst) const;
    // The view of a zoom box with the corners (x0, y0) and (x1, y1) in
    // pixels (x0 < x1, y0 < y1); false when the box is 10 pixels wide or
    // less, or 8 pixels high or less.
    bool ZoomBoxTarget(int x0, int y0, int x1, int y1, View& out) const;

    // Pixel column of a plot position (0 when negative) and back.
    int PlotToPixel(double position) const;
    double PixelToPlot(double x) const;
    // Pixel row of a count level.
    int LevelToPixel(double level) const;
    // The pixel column the cursor line of a plot position stands at in this
    // view and size; -1 when the position lies outside the plot (left of
    // the view included: the line never marks a channel it is not on).
    int CursorColumn(double position) const;

    View Current() const { return m_view; }
    View Previous() const { return m_previous; }

    // The client size in pixels.
    int width = 0;
    int height = 0;

private:
    View m_view;
    View m_previous;
};
