/*
 * Clamps requested views and computes zoom, scroll and zoom-box targets, along with conversions
 * between plot positions, pixels and count levels. The target methods only propose a view; SetView
 * runs every request through Clamp and keeps the replaced view as the previous one. The
 * conversions read the current view and the width and height fields, which must hold the client
 * size first.
 */
#include "app/plot/PlotState.h"

#include <climits>
#include <cmath>

namespace {

// Truncates toward zero; NaN gives 0, and values outside the int range saturate instead of
// overflowing the cast.
int ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

CPlotState::View CPlotState::Clamp(int first, int last, std::uint32_t minimum, std::uint32_t maximum)
{
    // The width is kept as last - first in 63..16383, so 64 to 16,384 positions are shown.
    long long w = static_cast<long long>(last) - first;
    if (w < 63)
        w = 63;
    else if (w >= kPositions)
        w = kPositions - 1;

    double s = static_cast<double>(static_cast<std::uint32_t>(maximum - minimum));
    if (s < 31.0)
        s = 31.0;
    else if (s >= 4294967295.0)
        s = 4294967294.0;

    long long f = first < 0 ? 0 : first;
    long long l = f + w;
    // A view past the end shifts left whole, keeping its width: 16000..16500 becomes 15883..16383.
    if (l >= kPositions) {
        l = kPositions - 1;
        f = kPositions - 1 - w;
    }

    double m = minimum;
    double M = m + s;
    // The count range shifts down the same way: minimum 4294967290 with maximum 0 reads as span 6,
    // is raised to 31, and ends as 4294967263..4294967294.
    if (M >= 4294967295.0) {
        M = 4294967294.0;
        m = 4294967294.0 - s;
    }
    View v;
    v.first = static_cast<int>(f);
    v.last = static_cast<int>(l);
    v.vmin = static_cast<std::uint32_t>(m);
    v.vmax = static_cast<std::uint32_t>(M);
    return v;
}

bool CPlotState::SetView(int first, int last, std::uint32_t minimum, std::uint32_t maximum)
{
    const View v = Clamp(first, last, minimum, maximum);
    if (v == m_view)
        return false;
    m_previous = m_view;
    m_view = v;
    return true;
}

bool CPlotState::ZoomToWidthTarget(int n, double cursor, View& out) const
{
    const int d = n < 64 ? 64 : n > kPositions ? kPositions : n;
    const int first = m_view.first;
    const int last = m_view.last;
    const int e = last - first + 1;
    if (e == n)
        return false;
    int f;
    // Zooming in around a cursor inside the view, the new window hugs the edge on the cursor's
    // side while the cursor lies in that window's outer half, and otherwise centres on the cursor.
    // From 0..1023 to width 256, cursor 1000 gives 768..1023 and cursor 600 gives 472..727.
    if (d < e && first <= cursor && cursor <= last) {
        const int c = (first + last) / 2;
        const auto centred = [&] { return ToInt(std::floor(cursor + 0.5)) - d / 2; };
        if (cursor > c - 10) {
            const int right = last - d + 1;
            f = (right + last) / 2 <= cursor ? right : centred();
        } else {
            const int leftLast = first + d - 1;
            f = (first + leftLast) / 2 >= cursor ? first : centred();
        }
    } else {
        // Zooming out, or with the cursor outside the view, the distance from the cursor to the
        // first position scales by d/e, so the cursor keeps its relative place. From 0..1023 to
        // 2048 around 512 this gives first -512, because out is not clamped here.
        f = ToInt(std::floor(cursor + (first - cursor) * d / e + 0.5));
    }
    out = m_view;
    out.first = f;
    out.last = f + d - 1;
    return true;
}

CPlotState::View CPlotState::ZoomVerticalTarget(std::uint32_t span) const
{
    std::uint32_t b = m_view.vmin;
    if (static_cast<std::uint64_t>(b) + span > 4294967295ull)
        b = static_cast<std::uint32_t>(4294967296ull - span);
    View v = m_view;
    v.vmin = b;
    v.vmax = b + span - 1;
    return v;
}

bool CPlotState::ScrollTarget(int code, int position, int page, int channels, int& newFirst) const
{
    // This is the number of positions per channel, e.g. 16 for 1024 channels. The results are not
    // clamped, and ThumbTrack and the remaining codes return false.
    const int channel = channels > 0 ? kPositions / channels : 1;
    switch (code) {
    case LineLeft:
        newFirst = m_view.first - channel;
        return true;
    case LineRight:
        newFirst = m_view.first + channel;
        return true;
    case PageLeft:
        newFirst = position - page;
        return true;
    case PageRight:
        newFirst = position + page;
        return true;
    case ThumbPosition:
        newFirst = position;
        return true;
    default:
        return false;
    }
}

bool CPlotState::ZoomBoxTarget(int x0, int y0, int x1, int y1, View& out) const
{
    if (x1 - x0 <= 10 || y1 - y0 <= 8 || width <= 0 || height <= 0)
        return false;
    // Rows run downward, so the box's bottom edge y1 gives the lower count. With view 0..1023 over
    // 512 pixels, x0 100 and x1 200 give 200..400.
    const double p = (static_cast<double>(m_view.last) - m_view.first + 1.0) / width;
    const double q = (static_cast<double>(m_view.vmax) - m_view.vmin + 1.0) / height;
    out.first = ToInt(x0 * p + 0.5) + m_view.first;
    out.last = ToInt(x1 * p + 0.5) + m_view.first;
    const double lo = std::trunc((height - y1) * q + 0.5) + m_view.vmin;
    const double hi = std::trunc((height - y0) * q + 0.5) + m_view.vmin;
    out.vmin = static_cast<std::uint32_t>(lo < 0 ? 0 : lo > 4294967295.0 ? 4294967295.0 : lo);
    out.vmax = static_cast<std::uint32_t>(hi < 0 ? 0 : hi > 4294967295.0 ? 4294967295.0 : hi);
    return true;
}

int CPlotState::PlotToPixel(double position) const
{
    const double span = static_cast<double>(m_view.last) - m_view.first;
    if (span <= 0.0)
        return 0;
    // Position first + 0.5 lands on column 0; only results left of the plot are held, at 0.
    const int x = ToInt(width * (position - (m_view.first + 0.5)) / span + 0.5);
    return x < 0 ? 0 : x;
}

double CPlotState::PixelToPlot(double x) const
{
    if (width <= 0)
        return m_view.first;
    return m_view.first + x * (static_cast<double>(m_view.last) - m_view.first) / width;
}

int CPlotState::CursorColumn(double position) const
{
    const double span = static_cast<double>(m_view.last) - m_view.first;
    if (span <= 0.0 || width <= 0)
        return -1;
    const double x = width * (position - (m_view.first + 0.5)) / span + 0.5;
    if (x < 0.0 || x >= width)
        return -1;
    return ToInt(x);
}

int CPlotState::LevelToPixel(double level) const
{
    const double span = static_cast<double>(m_view.vmax) - m_view.vmin;
    if (span <= 0.0)
        return 0;
    // The mapping is linear whatever the scale type: vmax falls on row 0 and vmin on row height,
    // so 0..127 over 254 rows puts level 63.5 on row 127.
    return ToInt(std::floor((m_view.vmax - level) * height / span + 0.5));
}
