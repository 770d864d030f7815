#include "app/plot/PlotPainter.h"

#include "app/plot/PlotTicks.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "ui/draw/LogFont.h"
#include "ui/draw/TextLayoutCache.h"

#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

Qt::PenStyle PenStyle(int style)
{
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QPen SpectrumPen(const CSpectrum& s)
{
    QPen pen(CPlotPainter::Color(s.m_pen.m_crColor));
    pen.setWidth(std::max(1, s.m_pen.m_nWidth));
    return pen;
}

// Display points a .. b (inclusive, clamped to those the spectrum holds) as
// a polygon.
bool Points(const CSpectrum& s, int a, int b, QPolygon& out)
{
    if (!s.m_bPointsValid || !s.m_pPoints)
        return false;
    a = std::max(a, 0);
    b = std::min(b, s.m_nPointCount - 1);
    if (b < a)
        return false;
    out.resize(b - a + 1);
    for (int i = a; i <= b; ++i)
        out[i - a] = QPoint(s.m_pPoints[i].x, s.m_pPoints[i].y);
    return true;
}

// The painter's 32-bit image and the rectangle it may draw in, where opaque
// pixels can be written straight into it as the painter would write them:
// the raster engine without antialiasing or a transform, drawing over,
// clipped to one rectangle at most. Else null.
QImage* DirectTarget(QPainter& dc, QRect& clip)
{
    QPaintDevice* device = dc.device();
    if (!device || device->devType() != QInternal::Image || !dc.paintEngine() ||
        dc.paintEngine()->type() != QPaintEngine::Raster || dc.testRenderHint(QPainter::Antialiasing) ||
        dc.compositionMode() != QPainter::CompositionMode_SourceOver ||
        dc.deviceTransform().type() != QTransform::TxNone)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    clip = image->rect();
    if (dc.hasClipping()) {
        const QRegion region = dc.clipRegion();
        if (region.rectCount() > 1)
            return nullptr;
        clip &= region.boundingRect();
    }
    return image;
}

// Solid one-pixel lines across or down, written straight into the painter's
// image: the pixels of both ends and all between, as the painter's square-
// capped one-pixel pen draws them. False (nothing drawn) for other pens,
// devices or any slanted line: the painter draws those.
bool WriteStraightLines(QPainter& dc, const QPen& pen, const std::vector<QLine>& lines)
{
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::SquareCap || pen.width() > 1 ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255)
        return false;
    for (const QLine& line : lines)
        if (line.x1() != line.x2() && line.y1() != line.y2())
            return false;
    QRect clip;
    QImage* image = DirectTarget(dc, clip);
    if (!image)
        return false;
    const QRgb colour = pen.color().rgb();
    const auto stride = static_cast<std::size_t>(image->bytesPerLine()) / sizeof(QRgb);
    QRgb* bits = reinterpret_cast<QRgb*>(image->bits());
    for (const QLine& line : lines) {
        const QRect span = QRect(QPoint(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2())),
                                 QPoint(std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2())))
                               .intersected(clip);
        if (span.isEmpty())
            continue;
        for (int y = span.top(); y <= span.bottom(); ++y) {
            QRgb* row = bits + static_cast<std::size_t>(y) * stride;
            std::fill(row + span.left(), row + span.right() + 1, colour);
        }
    }
    return true;
}

// The fill of a curve polygon written straight into the painter's image, or
// false where the painter must draw it. The polygon is a line over columns,
// each point one column right of the one before (a vertical step allowed),
// closed along row H, the lowest row of any point. Unantialiased, the
// painter fills a pixel whose centre lies inside: in column x, between the
// points (x, y0) and (x + 1, y1), the rows whose centre lies below the line
// there, 2 * row + 1 > y0 + y1 (a centre on the line is outside).
bool FillCurveColumns(QPainter& dc, const QPolygon& poly, const QColor& fill, const QColor* background)
{
    if (poly.size() < 2 || fill.alpha() != 255 || (background && background->alpha() != 255))
        return false;
    QRect clip;
    QImage* image = DirectTarget(dc, clip);
    if (!image)
        return false;
    int bottom = poly[0].y();
    for (int i = 1; i < poly.size(); ++i) {
        const int step = poly[i].x() - poly[i - 1].x();
        if (step != 0 && step != 1)
            return false;
        bottom = std::max(bottom, poly[i].y());
    }
    if (poly.first().y() != bottom || poly.last().y() != bottom)
        return false;
    if (clip.isEmpty())
        return true;
    const QRgb colour = fill.rgb();
    const int rowEnd = std::min(bottom, clip.bottom() + 1);
    const auto stride = static_cast<std::size_t>(image->bytesPerLine()) / sizeof(QRgb);
    QRgb* bits = reinterpret_cast<QRgb*>(image->bits());
    // The first row filled in each column of the clip (rowEnd: none).
    thread_local std::vector<int> firstRow;
    firstRow.assign(static_cast<std::size_t>(clip.width()), rowEnd);
    for (int i = 1; i < poly.size(); ++i) {
        const QPoint& p0 = poly[i - 1];
        const QPoint& p1 = poly[i];
        const int x = p0.x();
        if (p1.x() == x || x < clip.left() || x > clip.right())
            continue;
        // The first row inside: 2 * row + 1 > y0 + y1.
        firstRow[static_cast<std::size_t>(x - clip.left())] =
            std::min(std::max((p0.y() + p1.y() + 1) / 2, clip.top()), rowEnd);
    }
    const int* first = firstRow.data();
    const int w = clip.width();
    if (!background) {
        for (int i = 0; i < w; ++i) {
            if (first[i] >= rowEnd)
                continue;
            QRgb* pixel = bits + static_cast<std::size_t>(first[i]) * stride + static_cast<std::size_t>(clip.left() + i);
            for (int r = first[i]; r < rowEnd; ++r, pixel += stride)
                *pixel = colour;
        }
        return true;
    }
    const QRgb back = background->rgb();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        QRgb* row = bits + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(clip.left());
        if (y >= rowEnd) {
            std::fill_n(row, w, back);
            continue;
        }
        for (int i = 0; i < w; ++i)
            row[i] = y >= first[i] ? colour : back;
    }
    return true;
}

// The outline of a polygon in a one-pixel solid pen, written straight into
// a 32-bit image with the pixels the raster painter's own line drawing sets
// for it (unantialiased, untransformed): each edge walks its longer axis one
// pixel at a time in 26.6 / 16.16 fixed point; a pixel an edge shares with
// the one before is drawn once; an edge that turns back along the same axis
// starts half a pixel early; one that leaves a gap to the pixel the edge
// before ended on starts a pixel early. The lines are bounded by the image
// grown by a pixel (as the painter bounds them, whatever the clip), the
// pixels by the clip.
class COutlineTracer {
public:
    COutlineTracer(QImage& image, const QRect& clip, QRgb colour)
        : m_bits(reinterpret_cast<QRgb*>(image.bits())),
          m_stride(static_cast<std::size_t>(image.bytesPerLine()) / sizeof(QRgb)), m_clip(clip), m_colour(colour),
          m_xmin(-1.0), m_xmax(image.width() + 1.0), m_ymin(-1.0), m_ymax(image.height() + 1.0)
    {
    }

    // A closed polygon: its first edge follows on from the closing one.
    void Closed(const QPolygon& poly)
    {
        const int n = poly.size();
        double px = poly[0].x(), py = poly[0].y();
        Edge(poly[n - 1].x(), poly[n - 1].y(), px, py, false);
        for (int i = 1; i <= n; ++i) {
            const QPoint& q = poly[i % n];
            double qx = q.x(), qy = q.y();
            if (Edge(px, py, qx, qy, true)) {
                px = qx;
                py = qy;
                continue;
            }
            // An edge that set no pixel is carried on from where it began,
            // unless it lies outside the bounds.
            double x1 = px, y1 = py, x2 = qx, y2 = qy;
            if (ClipToBounds(x1, y1, x2, y2)) {
                px = qx;
                py = qy;
            }
        }
    }

private:
    enum Direction { kNone = 0, kDown = 1, kUp = 2, kRight = 4, kLeft = 8, kVertical = 3, kHorizontal = 12 };
    struct Pixel {
        int x;
        int y;
    };
    static constexpr int kNoPixel = std::numeric_limits<int>::min();

    static int Fixed26(double v) { return static_cast<int>(v * 64.0); }
    static int Divide16(int a, int b)
    {
        if (std::abs(a) > 0x7fff)
            return static_cast<int>(static_cast<long long>(a) * (1 << 16) / b);
        return a * (1 << 16) / b;
    }

    void Set(int x, int y)
    {
        if (x >= m_clip.left() && x <= m_clip.right() && y >= m_clip.top() && y <= m_clip.bottom())
            m_bits[static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x)] = m_colour;
    }

    // Cuts the line to the bounds, across then down; true when nothing of it
    // is left.
    bool ClipToBounds(double& x1, double& y1, double& x2, double& y2)
    {
        return ClipAxis(x1, y1, x2, y2, m_xmin, m_xmax) || ClipAxis(y1, x1, y2, x2, m_ymin, m_ymax);
    }
    // The line cut to lo .. hi along u (v following it).
    bool ClipAxis(double& u1, double& v1, double& u2, double& v2, double lo, double hi)
    {
        if (u1 < lo) {
            if (u2 <= lo)
                return Outside();
            v1 += (v2 - v1) / (u2 - u1) * (lo - u1);
            u1 = lo;
        } else if (u1 > hi) {
            if (u2 >= hi)
                return Outside();
            v1 += (v2 - v1) / (u2 - u1) * (hi - u1);
            u1 = hi;
        }
        if (u2 < lo) {
            m_last.x = kNoPixel;
            v2 += (v2 - v1) / (u2 - u1) * (lo - u2);
            u2 = lo;
        } else if (u2 > hi) {
            m_last.x = kNoPixel;
            v2 += (v2 - v1) / (u2 - u1) * (hi - u2);
            u2 = hi;
        }
        return false;
    }
    bool Outside()
    {
        m_last.x = kNoPixel;
        return true;
    }

    // One edge along its longer axis (a across the steps, b along them):
    // sets its pixels (draw) or only notes where it ends. True when it set
    // a pixel or lay outside the bounds.
    bool Edge(double rx1, double ry1, double rx2, double ry2, bool draw)
    {
        if (ClipToBounds(rx1, ry1, rx2, ry2))
            return true;
        const int x1 = Fixed26(rx1), y1 = Fixed26(ry1), x2 = Fixed26(rx2), y2 = Fixed26(ry2);
        const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
        // Along b (the longer axis), across a.
        int b1 = steep ? y1 : x1, b2 = steep ? y2 : x2;
        int a1 = steep ? x1 : y1, a2 = steep ? x2 : y2;
        if (!steep && b1 == b2)
            return true;
        const bool swapped = b1 > b2;
        if (swapped) {
            std::swap(b1, b2);
            std::swap(a1, a2);
        }
        const int dir = steep ? (swapped ? kUp : kDown) : (swapped ? kLeft : kRight);
        const int axisMask = steep ? kVertical : kHorizontal;
        const int inc = Divide16(a2 - a1, b2 - b1);
        int a = a1 * (1 << 10);
        // Turning back along the same axis: half a pixel more at the start
        // (the end when walked the other way).
        if ((m_dir ^ axisMask) == dir) {
            if (swapped) {
                b2 += 32;
            } else {
                b1 -= 32;
                a -= inc >> 1;
            }
        }
        int b = (b1 + 32) >> 6;
        int bs = (b2 + 32) >> 6;
        if (b == bs)
            return false;
        a += ((b * (1 << 6)) + (inc > 0 ? 32 : 0) - b1) * inc >> 6;
        const auto at = [steep](int along, int across) { return steep ? Pixel{across, along} : Pixel{along, across}; };
        Pixel first = at(b, a >> 16);
        Pixel last = at(bs - 1, (a + (bs - b - 1) * inc) >> 16);
        if (swapped)
            std::swap(first, last);
        const bool axisAligned = std::abs(inc) < (1 << 14);
        if (!draw) {
            m_last = last;
            m_dir = dir;
            m_axisAligned = axisAligned;
            return true;
        }
        if (m_last.x != kNoPixel) {
            if (first.x == m_last.x && first.y == m_last.y) {
                if (swapped) {
                    --bs;
                } else {
                    ++b;
                    a += inc;
                }
            } else if (m_dir != dir &&
                       ((axisAligned && m_axisAligned && m_last.x != first.x && m_last.y != first.y) ||
                        std::abs(m_last.x - first.x) > 1 || std::abs(m_last.y - first.y) > 1)) {
                if (swapped) {
                    ++bs;
                } else {
                    --b;
                    a -= inc;
                }
            }
        }
        m_dir = dir;
        m_axisAligned = axisAligned;
        do {
            const Pixel p = at(b, a >> 16);
            Set(p.x, p.y);
            a += inc;
        } while (++b < bs);
        m_last = last;
        return true;
    }

    QRgb* m_bits;
    std::size_t m_stride;
    QRect m_clip;
    QRgb m_colour;
    double m_xmin, m_xmax, m_ymin, m_ymax;
    Pixel m_last{kNoPixel, kNoPixel};
    int m_dir = kNone;
    bool m_axisAligned = false;
};

// The outline of a curve filled by FillCurveColumns, in the painter's pen,
// written straight into its image; false (nothing drawn) for a pen other
// than a solid opaque one of one pixel, or where the painter must draw.
bool TraceCurveOutline(QPainter& dc, const QPolygon& poly)
{
    const QPen& pen = dc.pen();
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::SquareCap || (pen.widthF() != 1.0 && pen.widthF() != 0.0) ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 || dc.opacity() != 1.0 ||
        poly.size() < 2 || poly.first() == poly.last())
        return false;
    QRect clip;
    QImage* image = DirectTarget(dc, clip);
    if (!image)
        return false;
    if (!clip.isEmpty())
        COutlineTracer(*image, clip, pen.color().rgb()).Closed(poly);
    return true;
}

} // namespace

// The painter's whole device in one colour, as far as its clip lets it.
void CPlotPainter::LayBackground(QPainter& dc, const QColor& background)
{
    if (QPaintDevice* device = dc.device())
        dc.fillRect(QRect(0, 0, device->width(), device->height()), background);
}

// Lines in a solid pen go to the painter in one call: each call of its own
// costs more than the few pixels of a tick mark. A dashed line starts its
// pattern afresh in a call of its own, which one call for all would carry
// on from line to line: those are drawn one by one.
bool CPlotPainter::DrawLines(QPainter& dc, const QPen& pen, const std::vector<QLine>& lines)
{
    dc.setPen(pen);
    if (WriteStraightLines(dc, pen, lines))
        return true;
    if (pen.style() == Qt::SolidLine) {
        dc.drawLines(lines.data(), static_cast<int>(lines.size()));
        return false;
    }
    for (const QLine& line : lines)
        dc.drawLine(line);
    return false;
}

bool CPlotPainter::DrawFilledCurve(QPainter& dc, const QPolygon& poly, const QColor& fill, const QColor* background)
{
    const bool columns = FillCurveColumns(dc, poly, fill, background);
    if (!columns && background)
        LayBackground(dc, *background);
    if (columns && TraceCurveOutline(dc, poly))
        return true;
    // The outline as the painter draws a polygon's, over the fill.
    dc.setBrush(columns ? QBrush(Qt::NoBrush) : QBrush(fill));
    dc.drawPolygon(poly, Qt::OddEvenFill);
    return columns;
}

CPlotStyle CPlotStyle::FromProfile()
{
    CPlotStyle s;
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    if (!p)
        return s;
    s.background = static_cast<COLORREF>(p->plot_background_color);
    s.gridEnable = p->plot_grid_enable != 0;
    s.gridStyle = p->plot_grid_style;
    s.gridColor = static_cast<COLORREF>(p->plot_grid_color);
    s.horzCells = p->plot_horz_cells;
    s.vertCells = p->plot_vert_cells;
    s.ticksEnable = p->plot_ticks_enable != 0;
    s.fillEnable = p->plot_fill_enable != 0;
    s.fillColor = static_cast<COLORREF>(p->plot_fill_color);
    s.roiColor = static_cast<COLORREF>(p->plot_roi_color);
    s.roiSelectColor = static_cast<COLORREF>(p->plot_roi_select_color);
    s.showRoi = p->show_roi != 0;
    s.showAllRoi = p->show_all_roi != 0;
    s.scaleType = p->scale_type;
    s.labelFont = ui::PaneFont(p->selectFont);
    return s;
}

QPen CPlotPainter::GridPen(const CPlotStyle& style)
{
    QPen pen(Color(style.gridColor));
    pen.setWidth(1);
    pen.setStyle(PenStyle(style.gridStyle));
    return pen;
}

void CPlotPainter::DrawPlot(QPainter& dc, const QRect& rect, const CPlotState& state, const CPlotStyle& style,
                            const CSpectraList& list, const CSpectrum* active, const CRoi* overlay,
                            const QColor* background)
{
    const int W = rect.right() + 1;
    const int H = rect.bottom() + 1;
    dc.setRenderHint(QPainter::Antialiasing, false);

    if (active)
        DrawActiveSpectrum(dc, W, H, state, style, *active, overlay, background);
    else if (background)
        LayBackground(dc, *background);
    for (int i = 0; i < list.m_nCount; ++i) {
        const CSpectrum* s = list.m_apSpectra[i];
        if (!s || s == active || s->m_bHidden)
            continue;
        DrawSpectrumLine(dc, state, *s);
    }
    if (style.gridEnable)
        DrawGrid(dc, W, H, style);
    if (style.ticksEnable)
        DrawTicks(dc, W, H, state, style, active);
}

void CPlotPainter::DrawActiveSpectrum(QPainter& dc, int W, int H, const CPlotState& state, const CPlotStyle& style,
                                      const CSpectrum& s, const CRoi* overlay, const QColor* background)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    // The background goes under whatever is drawn; the fill lays it itself.
    auto lay = [&] {
        if (background)
            LayBackground(dc, *background);
        background = nullptr;
    };
    if (!s.m_bPointsValid || !s.m_pPoints) {
        lay();
        return;
    }
    const CPlotState::View v = state.Current();
    const int a = state.PlotToPixel(v.first);
    const int b = state.PlotToPixel(v.last);
    QPolygon poly;
    if (style.fillEnable) {
        // The fill closes on the bottom edge at both ends of the columns
        // the line covers (display points a + 1 .. b + 1 are columns a .. b).
        if (Points(s, a, b + 2, poly)) {
            poly[0].setY(H);
            poly[poly.size() - 1].setY(H);
            dc.setPen(SpectrumPen(s));
            DrawFilledCurve(dc, poly, Color(style.fillColor), background);
            background = nullptr;
        }
        lay();
    } else {
        lay();
        DrawSpectrumLine(dc, state, s);
    }
    if (overlay)
        DrawRois(dc, H, state, style, *overlay, s);
    if (style.showRoi || style.showAllRoi)
        DrawRois(dc, H, state, style, s.m_roi, s);
}

void CPlotPainter::DrawSpectrumLine(QPainter& dc, const CPlotState& state, const CSpectrum& s)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    const CPlotState::View v = state.Current();
    const int a = state.PlotToPixel(v.first);
    const int b = state.PlotToPixel(v.last);
    QPolygon poly;
    if (!Points(s, a + 1, b + 1, poly))
        return;
    dc.setPen(SpectrumPen(s));
    dc.setBrush(Qt::NoBrush);
    dc.drawPolyline(poly);
}

void CPlotPainter::DrawRois(QPainter& dc, int H, const CPlotState& state, const CPlotStyle& style, const CRoi& rois,
                            const CSpectrum& s)
{
    if (!s.m_bPointsValid || !s.m_pPoints)
        return;
    const CPlotState::View v = state.Current();
    const int count = std::min(rois.m_nCount, static_cast<int>(rois.m_entries.size()));
    const int selected = rois.m_nSelected >= 0 && rois.m_nSelected < count ? rois.m_nSelected : -1;
    QPen outline(QColor(64, 64, 64));
    outline.setWidth(1);
    dc.setPen(outline);

    QPolygon poly;
    // The others in list order, then the selected one on top.
    const int visits = count + (selected >= 0 ? 1 : 0);
    for (int visit = 0; visit < visits; ++visit) {
        const bool last = visit == count;
        const int i = last ? selected : visit;
        if (!last && i == selected)
            continue;
        const CRoiEntry& r = rois.m_entries[i];
        const int c = s.ChannelToPlot(r.m_nStart);
        const int d = s.ChannelToPlot(r.m_nEnd + 1);
        if (d < v.first || c > v.last)
            continue;
        QColor brush;
        if (i == selected && style.showRoi)
            brush = Color(style.roiSelectColor);
        else if (style.showAllRoi)
            brush = Color(style.roiColor);
        else
            continue;
        const int e0 = state.PlotToPixel(std::max(c, v.first));
        const int e1 = state.PlotToPixel(std::min(d, v.last));
        if (!Points(s, e0, e1 + 2, poly))
            continue;
        poly[0].setY(H);
        poly[poly.size() - 1].setY(H);
        if (poly.size() > 3) {
            if (c > v.first)
                poly[1].rx() -= 1;
            if (d < v.last)
                poly[poly.size() - 2].rx() += 1;
        }
        dc.setBrush(brush);
        dc.drawPolygon(poly, Qt::OddEvenFill);
    }
}

void CPlotPainter::DrawGrid(QPainter& dc, int W, int H, const CPlotStyle& style)
{
    std::vector<QLine> lines;
    for (int x : CPlotTicks::GridColumns(W, style.horzCells))
        lines.emplace_back(x, 0, x, H);
    for (int y : CPlotTicks::GridRows(H, style.vertCells))
        lines.emplace_back(0, y, W, y);
    DrawLines(dc, GridPen(style), lines);
}

void CPlotPainter::DrawTicks(QPainter& dc, int W, int H, const CPlotState& state, const CPlotStyle& style,
                             const CSpectrum* active)
{
    dc.save();
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.setFont(style.labelFont);
    CPlotTickLayout own;
    CPlotTickLayout& layout = style.tickLayout ? *style.tickLayout : own;
    const QPaintDevice* device = dc.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (!layout.measured || !(layout.font == style.labelFont) || layout.dpiX != dpiX || layout.dpiY != dpiY) {
        const QFontMetrics fm(style.labelFont, dc.device());
        layout = CPlotTickLayout();
        layout.font = style.labelFont;
        layout.dpiX = dpiX;
        layout.dpiY = dpiY;
        layout.measured = true;
        layout.height = fm.height();
        layout.ascent = fm.ascent();
        layout.gap = fm.averageCharWidth();
    }
    const int t = layout.height + 2;
    const CPlotState::View v = state.Current();
    // Without kept layouts (a printout) the font is measured once a paint.
    std::optional<QFontMetrics> metrics;
    const auto width = [&](const QString& text) {
        if (style.labelLayouts)
            return style.labelLayouts->Width(dc, text);
        if (!metrics)
            metrics.emplace(style.labelFont, dc.device());
        return metrics->horizontalAdvance(text);
    };
    // An axis is laid out again only where one of its inputs changed.
    // A bottom label is centred on its tick, a left one starts at x 4.
    const auto lay = [&](std::optional<CPlotAxisLayout>& axis, std::vector<double> inputs, bool bottomAxis,
                         const std::function<std::vector<CPlotTick>()>& ticksOf) {
        if (axis && axis->inputs == inputs)
            return;
        axis.emplace();
        axis->inputs = std::move(inputs);
        for (const CPlotTick& tick : ticksOf()) {
            if (tick.length > 0)
                axis->marks.push_back(bottomAxis ? QLine(tick.pos, H - tick.length, tick.pos, H)
                                                 : QLine(0, tick.pos, tick.length, tick.pos));
            if (tick.label.empty())
                continue;
            const QString text = QString::fromLatin1(tick.label.c_str());
            const int w = width(text);
            const int x = bottomAxis ? tick.pos - w / 2 : 4;
            const int top = bottomAxis ? H - t - 6 : tick.pos - t;
            axis->labels.push_back({text, QPoint(x, top + layout.ascent), {x, top, x + w, top + layout.height}});
        }
    };
    const auto toEnergy = [active](double x) { return active ? active->PlotXToEnergy(x) : x; };
    const int horzCells = CPlotTicks::Cells(style.horzCells);
    const int vertCells = CPlotTicks::Cells(style.vertCells);
    const std::vector<double> values = CPlotTicks::HorizontalValues(horzCells, v.first, v.last, toEnergy);
    std::vector<double> bottomInputs = values;
    bottomInputs.insert(bottomInputs.end(),
                        {static_cast<double>(v.first), static_cast<double>(v.last), static_cast<double>(W),
                         static_cast<double>(H), static_cast<double>(horzCells), style.gridEnable ? 1.0 : 0.0});
    lay(layout.bottom, std::move(bottomInputs), true,
        [&] { return CPlotTicks::Horizontal(W, horzCells, style.gridEnable, values); });
    lay(layout.left,
        {static_cast<double>(H), static_cast<double>(vertCells), static_cast<double>(v.vmin),
         static_cast<double>(v.vmax), static_cast<double>(style.scaleType), style.gridEnable ? 1.0 : 0.0},
        false, [&] { return CPlotTicks::Vertical(H, vertCells, v.vmin, v.vmax, style.scaleType, style.gridEnable); });

    // The marks in one go, the bottom axis' first; then the labels that keep
    // clear of those before them, the bottom axis' first.
    std::vector<QLine> marks = layout.bottom->marks;
    marks.insert(marks.end(), layout.left->marks.begin(), layout.left->marks.end());
    DrawLines(dc, GridPen(style), marks);
    dc.setPen(QPen(Qt::black));
    std::vector<const CPlotAxisLayout::Label*> labels;
    std::vector<CLabelBox> boxes;
    for (const auto* axis : {&*layout.bottom, &*layout.left})
        for (const CPlotAxisLayout::Label& label : axis->labels) {
            labels.push_back(&label);
            boxes.push_back(label.box);
        }
    const std::vector<bool> draw = CPlotTicks::LabelsToDraw(boxes, layout.gap);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!draw[i])
            continue;
        const CPlotAxisLayout::Label& label = *labels[i];
        if (style.labelLayouts)
            style.labelLayouts->DrawText(dc, label.at.x(), label.at.y(), label.text);
        else
            dc.drawText(label.at, label.text);
    }
    dc.restore();
}

void CPlotPainter::XorCursor(QImage& image, int x, int height, const QRect& clip)
{
    const QRect area = clip.intersected(image.rect());
    if (x < area.left() || x > area.right())
        return;
    const int y0 = std::max(0, area.top());
    const int y1 = std::min({height, area.bottom() + 1, image.height()});
    if (y0 >= y1)
        return;
    // One look-up of the pixels: each of scanLine's checks whether the
    // image is shared.
    const auto stride = static_cast<std::size_t>(image.bytesPerLine()) / sizeof(QRgb);
    QRgb* pixel = reinterpret_cast<QRgb*>(image.bits()) + static_cast<std::size_t>(y0) * stride + x;
    for (int y = y0; y < y1; ++y, pixel += stride)
        *pixel ^= 0x00606060u;
}

void CPlotPainter::XorDragRect(QImage& image, const QPoint& a, const QPoint& b, const QRect& clip)
{
    const QRect area = clip.intersected(image.rect());
    const int x0 = std::min(a.x(), b.x()), x1 = std::max(a.x(), b.x());
    const int y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
    // A halftone edge: every other pixel inverted, each pixel at most once.
    const auto flip = [&](int x, int y) {
        if (((x + y) & 1) == 0 && area.contains(x, y))
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] ^= 0x00FFFFFFu;
    };
    for (int x = x0; x <= x1; ++x) {
        flip(x, y0);
        if (y1 != y0)
            flip(x, y1);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        flip(x0, y);
        if (x1 != x0)
            flip(x1, y);
    }
}
