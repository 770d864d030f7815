#pragma once
// Draws the plot with QPainter: the current spectrum (filled or as a line)
// with its ROI shading, the other visible spectra as lines, the grid, the
// tick marks and labels; and the XOR cursor line and rubber band. The same
// drawing serves the window's back buffer, printing and the benchmark.
//
// Each spectrum's display points are read under that spectrum's lock, one
// spectrum at a time; the spectra list's lock is never taken (only the UI
// thread changes the list).
#include "app/plot/PlotState.h"
#include "app/plot/PlotTicks.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QImage;
class QPolygon;
class QPainter;
namespace ui {
class CTextLayoutCache;
}
class CRoi;
class CSpectraList;
class CSpectrum;

// One axis' tick marks and labels as laid out, and all they were laid out
// from but the font: the plot's size, the cell count, the grid switch, the
// range, the scale type and the values the labels show.
struct CPlotAxisLayout {
    std::vector<double> inputs;
    std::vector<QLine> marks;
    struct Label {
        QString text;
        QPoint at; // left end of the baseline
        CLabelBox box;
    };
    std::vector<Label> labels;
};

// The tick marks and labels as last drawn, kept between paints: an axis whose
// inputs and font are all as they were is not laid out again (its labels
// neither formatted nor measured).
struct CPlotTickLayout {
    QFont font;
    int dpiX = 0;
    int dpiY = 0;
    bool measured = false;
    int height = 0;  // of the font's lines
    int ascent = 0;
    int gap = 0;     // kept between two labels drawn
    std::optional<CPlotAxisLayout> bottom;
    std::optional<CPlotAxisLayout> left;
};

// The profile values the drawing reads.
struct CPlotStyle {
    COLORREF background = RGB(255, 255, 255);
    bool gridEnable = false;
    int gridStyle = 0; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    COLORREF gridColor = 0;
    int horzCells = 10;
    int vertCells = 8;
    bool ticksEnable = true;
    bool fillEnable = true;
    COLORREF fillColor = RGB(0, 0, 255);
    COLORREF roiColor = RGB(255, 0, 0);
    COLORREF roiSelectColor = RGB(0, 255, 0);
    bool showRoi = true;
    bool showAllRoi = true;
    int scaleType = 0;
    QFont labelFont;
    // Where the tick labels keep their layouts between paints (none: laid
    // out at every paint).
    ui::CTextLayoutCache* labelLayouts = nullptr;
    // Where the tick marks and labels are kept laid out between paints
    // (none: laid out at every paint).
    CPlotTickLayout* tickLayout = nullptr;

    // From the settings profile (the defaults above without one).
    static CPlotStyle FromProfile();
};

class CPlotPainter {
public:
    static QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
    static QPen GridPen(const CPlotStyle& style);

    // Everything but the cursor, within rect (W and H are its right and
    // bottom edges, exclusive); the background too when one is given (laid
    // where the painter's clip lets it, before the rest).
    static void DrawPlot(QPainter& dc, const QRect& rect, const CPlotState& state, const CPlotStyle& style,
                         const CSpectraList& list, const CSpectrum* active, const CRoi* overlay,
                         const QColor* background = nullptr);

    static void DrawActiveSpectrum(QPainter& dc, int W, int H, const CPlotState& state, const CPlotStyle& style,
                                   const CSpectrum& s, const CRoi* overlay, const QColor* background = nullptr);
    static void DrawSpectrumLine(QPainter& dc, const CPlotState& state, const CSpectrum& s);
    // The shading of a ROI list over the spectrum's display points; the
    // caller holds the spectrum's lock.
    static void DrawRois(QPainter& dc, int H, const CPlotState& state, const CPlotStyle& style, const CRoi& rois,
                         const CSpectrum& s);
    // A polygon of display points closed on row H, filled in a solid brush
    // and outlined in the painter's pen, as QPainter::drawPolygon draws it
    // without antialiasing. Into a 32-bit image the fill is written column
    // by column, which costs a small part of scan-converting the outline;
    // other devices, pens and brushes are handed to the painter (false).
    // With a background, the painter's clip is laid in it first; written
    // straight into the image, in the same pass as the fill: the pixels of
    // a row are written once, not once for the background and again for
    // the fill.
    static bool DrawFilledCurve(QPainter& dc, const QPolygon& poly, const QColor& fill,
                                const QColor* background = nullptr);
    // The painter's device in one colour, within its clip.
    static void LayBackground(QPainter& dc, const QColor& background);
    // Lines in one pen, as the painter draws them one by one. Solid one-
    // pixel lines across or down into a 32-bit image are written straight
    // into it (true).
    static bool DrawLines(QPainter& dc, const QPen& pen, const std::vector<QLine>& lines);
    static void DrawGrid(QPainter& dc, int W, int H, const CPlotStyle& style);
    static void DrawTicks(QPainter& dc, int W, int H, const CPlotState& state, const CPlotStyle& style,
                          const CSpectrum* active);

    // The cursor line of pixel column x over the height, XOR-ed into the
    // image with RGB(96,96,96): drawing it twice leaves the image as it was.
    static void XorCursor(QImage& image, int x, int height, const QRect& clip);
    // The 1-pixel rubber band rectangle with the corners a and b, XOR-ed.
    static void XorDragRect(QImage& image, const QPoint& a, const QPoint& b, const QRect& clip);
};
