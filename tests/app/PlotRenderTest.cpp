// The plot's drawing into an image, checked pixel by pixel: fill and line
// modes, ROI shading, grid, tick marks, and the XOR cursor and rubber band.
#include "app/plot/PlotPainter.h"
#include "app/plot/PlotState.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int W = 1000;
constexpr int H = 400;
constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr COLORREF kFill = RGB(0, 0, 255);
constexpr COLORREF kLine = RGB(0, 128, 0);
constexpr COLORREF kRoi = RGB(255, 0, 0);
constexpr COLORREF kRoiSel = RGB(255, 255, 0);
constexpr COLORREF kGrid = RGB(128, 0, 128);

class PlotRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hub = std::make_unique<CGlobalData::HubScope>();
        m_s = new CSpectrum();
        m_s->m_header.m_nGain = 2; // 1024 channels: 16 positions each
        ASSERT_TRUE(g_Data.spectraList.AddSpectrum(m_s, FALSE));
        g_Data.spectraList.SetActive(0);
        m_s->m_pen.m_crColor = kLine;
        m_s->m_pen.m_nWidth = 1;
        for (int i = 0; i < m_s->m_nChannels; ++i)
            m_s->m_pData[i] = 500; // half the height
        m_s->m_bDataValid = 1;

        m_state.width = W;
        m_state.height = H;
        m_state.SetView(0, 16383, 0, 1000);
        Build();

        m_style.background = kBack;
        m_style.fillColor = kFill;
        m_style.roiColor = kRoi;
        m_style.roiSelectColor = kRoiSel;
        m_style.gridColor = kGrid;
        m_style.gridEnable = false;
        m_style.ticksEnable = false;
        m_style.fillEnable = true;
        m_style.showRoi = true;
        m_style.showAllRoi = true;
        m_style.horzCells = 10;
        m_style.vertCells = 4;
    }
    void TearDown() override
    {
        g_Data.spectraList.DeleteAll();
        m_hub.reset();
    }
    void Build()
    {
        CPlotView v;
        v.width = W;
        v.height = H;
        v.first = m_state.Current().first;
        v.last = m_state.Current().last;
        v.vmin = m_state.Current().vmin;
        v.vmax = m_state.Current().vmax;
        m_s->BuildDisplayPoints(v, 0);
    }
    QImage Draw()
    {
        QImage image(W, H, QImage::Format_RGB32);
        image.fill(CPlotPainter::Color(kBack));
        QPainter dc(&image);
        CPlotPainter::DrawPlot(dc, image.rect(), m_state, m_style, g_Data.spectraList, m_s, nullptr);
        return image;
    }
    static COLORREF At(const QImage& image, int x, int y)
    {
        const QRgb p = image.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    // The column's x of a channel's middle.
    int X(int channel) const { return m_state.PlotToPixel(m_s->ChannelToPlot(channel) + 8); }

    std::unique_ptr<CGlobalData::HubScope> m_hub;
    CSpectrum* m_s = nullptr;
    CPlotState m_state;
    CPlotStyle m_style;
};

} // namespace

TEST_F(PlotRender, FillModeFillsUnderTheCurveAcrossTheWholeWidth)
{
    const QImage image = Draw();
    EXPECT_EQ(At(image, 500, H - 10), kFill);
    EXPECT_EQ(At(image, 500, H / 4), kBack) << "above the curve";
    EXPECT_EQ(At(image, 500, H / 2), kLine) << "the outline in the spectrum's pen";
    // Both ends of the columns are filled.
    EXPECT_EQ(At(image, 1, H - 10), kFill);
    EXPECT_EQ(At(image, W - 2, H - 10), kFill);
}

TEST_F(PlotRender, LineModeDrawsOnlyTheCurve)
{
    m_style.fillEnable = false;
    const QImage image = Draw();
    EXPECT_EQ(At(image, 500, H / 2), kLine);
    EXPECT_EQ(At(image, 500, H - 10), kBack);
}

TEST_F(PlotRender, RoisAreShadedUnderTheCurveAndTheSelectedOneOnTop)
{
    m_s->AddRoi(100, 200);
    m_s->AddRoi(600, 700);
    m_s->m_roi.m_nSelected = 1;
    QImage image = Draw();
    EXPECT_EQ(At(image, X(150), H - 10), kRoi);
    EXPECT_EQ(At(image, X(650), H - 10), kRoiSel);
    EXPECT_EQ(At(image, X(400), H - 10), kFill) << "outside every region";
    EXPECT_EQ(At(image, X(150), H / 4), kBack) << "only under the curve";

    // Only the selected region is shaded without "show all".
    m_style.showAllRoi = false;
    image = Draw();
    EXPECT_EQ(At(image, X(150), H - 10), kFill);
    EXPECT_EQ(At(image, X(650), H - 10), kRoiSel);

    // Neither switch: no shading at all.
    m_style.showRoi = false;
    image = Draw();
    EXPECT_EQ(At(image, X(650), H - 10), kFill);
}

TEST_F(PlotRender, HiddenAndOtherSpectraAreLinesOverTheCurrentOne)
{
    auto* other = new CSpectrum();
    other->m_header.m_nGain = 2;
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(other, FALSE));
    other->m_pen.m_crColor = RGB(255, 128, 0);
    other->m_pen.m_nWidth = 1;
    for (int i = 0; i < other->m_nChannels; ++i)
        other->m_pData[i] = 250;
    other->m_bDataValid = 1;
    CPlotView v;
    v.width = W;
    v.height = H;
    v.first = 0;
    v.last = 16383;
    v.vmin = 0;
    v.vmax = 1000;
    other->BuildDisplayPoints(v, 0);
    QImage image = Draw();
    EXPECT_EQ(At(image, 500, 300), RGB(255, 128, 0)) << "drawn over the fill";
    other->m_bHidden = 1;
    image = Draw();
    EXPECT_EQ(At(image, 500, 300), kFill);
}

TEST_F(PlotRender, GridLinesAndTickMarks)
{
    m_style.gridEnable = true;
    QImage image = Draw();
    EXPECT_EQ(At(image, 300, 20), kGrid) << "vertical grid line x = W - 7 W / 10";
    EXPECT_EQ(At(image, 20, 300), kGrid) << "horizontal grid line y = H - H / 4";
    EXPECT_EQ(At(image, 305, 20), kBack);

    // Ticks without the grid: 8 pixels at major steps, 6 at half steps, 4
    // otherwise, standing on the bottom edge.
    m_style.gridEnable = false;
    m_style.ticksEnable = true;
    m_style.fillEnable = false;
    image = Draw();
    EXPECT_EQ(At(image, 100, H - 8), kGrid);
    EXPECT_NE(At(image, 100, H - 9), kGrid);
    EXPECT_EQ(At(image, 50, H - 6), kGrid);
    EXPECT_NE(At(image, 50, H - 7), kGrid);
    EXPECT_EQ(At(image, 10, H - 4), kGrid);
    EXPECT_NE(At(image, 10, H - 5), kGrid);
    // The left axis: a major tick at y = H / 4 is 8 long.
    EXPECT_EQ(At(image, 7, H / 4), kGrid);

    // With the grid on, no major tick stands out below the grid line's end.
    m_style.gridEnable = true;
    m_style.gridStyle = 2; // dotted: the 8-pixel tick would be solid
    image = Draw();
    int solid = 0;
    for (int y = H - 8; y < H; ++y)
        solid += At(image, 100, y) == kGrid;
    EXPECT_LT(solid, 8);
}

TEST_F(PlotRender, ZeroGridCellsDrawWithoutDividingByZero)
{
    m_style.gridEnable = true;
    m_style.ticksEnable = true;
    m_style.horzCells = 0;
    m_style.vertCells = 0;
    const QImage image = Draw();
    EXPECT_EQ(At(image, 500, H - 10), kFill);
}

TEST_F(PlotRender, TheXorCursorAndRubberBandUndrawThemselves)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    CPlotPainter::XorCursor(image, 50, 100, image.rect());
    EXPECT_EQ(image.pixel(50, 10), qRgb(159, 159, 159));
    EXPECT_EQ(image.pixel(51, 10), qRgb(255, 255, 255));
    CPlotPainter::XorCursor(image, 50, 100, image.rect());
    EXPECT_EQ(image, before);

    CPlotPainter::XorDragRect(image, QPoint(10, 10), QPoint(80, 60), image.rect());
    EXPECT_NE(image, before);
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 255, 255)) << "inside stays";
    CPlotPainter::XorDragRect(image, QPoint(10, 10), QPoint(80, 60), image.rect());
    EXPECT_EQ(image, before);
}

// Straight lines written into the image are the ones the painter draws:
// across and down in both directions, single points, lines partly or wholly
// outside the image or the clip, in a hairline and a one-pixel pen, on both
// 32-bit formats; a set with a slanted line is left to the painter whole.
TEST(PlotLines, StraightLinesAreThePaintersOwn)
{
    constexpr int w = 40, h = 30;
    const std::vector<QLine> straight = {
        {2, 3, 20, 3},  {20, 5, 2, 5},   {4, 0, 4, 29},   {6, 29, 6, 0},  {8, 8, 8, 8},   {-5, 10, 50, 10},
        {-9, 12, -1, 12}, {41, 2, 45, 2}, {10, -4, 10, 2}, {12, 25, 12, 40}, {0, 29, 39, 29}, {39, 0, 39, 29},
    };
    std::vector<QLine> slanted = straight;
    slanted.emplace_back(1, 1, 30, 20);
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const int width : {0, 1})
            for (const QRect clip : {QRect(), QRect(3, 4, 20, 15)})
                for (const std::vector<QLine>* lines : {&straight, static_cast<const std::vector<QLine>*>(&slanted)}) {
                    QPen pen(QColor(200, 30, 90));
                    pen.setWidth(width);
                    auto draw = [&](bool ours) {
                        QImage image(w, h, format);
                        image.fill(Qt::white);
                        QPainter dc(&image);
                        if (!clip.isNull())
                            dc.setClipRect(clip);
                        if (ours) {
                            EXPECT_EQ(CPlotPainter::DrawLines(dc, pen, *lines), lines == &straight)
                                << "written straight into the image";
                        } else {
                            dc.setPen(pen);
                            for (const QLine& line : *lines)
                                dc.drawLine(line);
                        }
                        return image;
                    };
                    const QImage ours = draw(true);
                    const QImage painter = draw(false);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(ours.pixel(x, y), painter.pixel(x, y))
                                << "format " << format << ", width " << width << (clip.isNull() ? "" : ", clipped")
                                << (lines == &slanted ? ", with a slanted line" : "") << " at " << x << "," << y;
                }
}

// The column fill and the outline written with it set the pixels the
// painter's polygon sets: every slope and flat run, turns back up and down,
// steps of a single row (where a pixel centre lies on the line), spikes to
// the top, a vertical first edge, a curve starting and ending mid-plot,
// clipped and unclipped, outlined in the spectrum's pen.
TEST(PlotCurveFill, WritesThePixelsThePaintersPolygonWrites)
{
    constexpr int w = 64, h = 48;
    std::vector<std::vector<int>> rows = {
        {48, 47, 46, 44, 41, 37, 30, 20, 5, 0, 0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 48},
        {20, 21, 20, 21, 22, 21, 20, 19, 20, 18, 19, 17, 20, 20, 20, 0, 48, 0, 48, 47, 0, 1},
        {48, 48, 48, 48},
        {0, 0, 0, 0, 0},
    };
    // Random curves: jumps anywhere, small steps up and down, and flat runs
    // broken by spikes.
    std::mt19937 random(7);
    for (int n = 0; n < 24; ++n) {
        std::vector<int> r(w + 1);
        int y = static_cast<int>(random() % (h + 1));
        for (int& v : r) {
            const int jump = static_cast<int>(random() % (h + 1));
            if (n % 3 == 0)
                y = jump;
            else if (n % 3 == 1)
                y = std::clamp(y + static_cast<int>(random() % 7) - 3, 0, h);
            else if (random() % 4 == 0)
                y = jump;
            v = y;
        }
        rows.push_back(r);
    }
    const QColor fill(0, 0, 255);
    const QPen pen(QColor(0, 128, 0));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (const bool verticalStart : {true, false}) {
            for (const QRect clip : {QRect(), QRect(5, 3, 17, 30), QRect(0, 20, w, 5)}) {
                // Closed on row h, as the plot closes it below its last row.
                const int x0 = verticalStart ? 0 : 2;
                QPolygon poly;
                poly << QPoint(x0, h);
                for (std::size_t i = 0; i < rows[k].size(); ++i)
                    poly << QPoint(x0 + (verticalStart ? 0 : 1) + static_cast<int>(i), rows[k][i]);
                poly << QPoint(poly.last().x() + 1, h);
                // The painter's way: the background laid, then the polygon.
                // Written straight: over it, or laying it in the same pass
                // over an image of another colour.
                // Outside the clip the image keeps what it had.
                enum class Way { Painter, Quick, QuickWithBackground };
                auto draw = [&](Way way, Qt::GlobalColor before) {
                    QImage image(w, h, QImage::Format_RGB32);
                    image.fill(before);
                    QPainter dc(&image);
                    if (!clip.isNull())
                        dc.setClipRect(clip);
                    dc.setPen(pen);
                    const QColor background(Qt::white);
                    if (way == Way::Quick) {
                        EXPECT_TRUE(CPlotPainter::DrawFilledCurve(dc, poly, fill)) << "filled by the painter";
                    } else if (way == Way::QuickWithBackground) {
                        EXPECT_TRUE(CPlotPainter::DrawFilledCurve(dc, poly, fill, &background));
                    } else {
                        dc.fillRect(image.rect(), background);
                        dc.setBrush(fill);
                        dc.drawPolygon(poly, Qt::OddEvenFill);
                    }
                    return image;
                };
                for (const Way way : {Way::Quick, Way::QuickWithBackground}) {
                    const Qt::GlobalColor before = way == Way::Quick ? Qt::white : Qt::red;
                    const QImage painter = draw(Way::Painter, before);
                    const QImage quick = draw(way, before);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(quick.pixel(x, y), painter.pixel(x, y))
                                << "curve " << k << (verticalStart ? " from a vertical edge" : " from a slope")
                                << (clip.isNull() ? "" : " clipped")
                                << (way == Way::Quick ? "" : " with its background") << " at " << x << "," << y;
                }
            }
        }
    }
    // Antialiased, the painter fills it.
    QImage image(8, 8, QImage::Format_RGB32);
    QPainter dc(&image);
    dc.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(CPlotPainter::DrawFilledCurve(dc, QPolygon({QPoint(0, 8), QPoint(0, 2), QPoint(1, 8)}), fill));
}

// Tick marks and labels kept laid out from paint to paint draw what laying
// them out afresh draws, through changes of every input they are made of:
// the horizontal and vertical ranges, the scale type, the plot's size, the
// cell counts, the grid, the font, and the spectrum whose energies label
// the bottom axis.
TEST_F(PlotRender, KeptTickLabelsDrawAsLabelsLaidOutAfresh)
{
    m_style.ticksEnable = true;
    m_style.gridEnable = false;
    auto* other = new CSpectrum();
    other->m_header.m_nGain = 4; // 4096 channels: other energies at each position
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(other, FALSE));
    const CSpectrum* active = m_s;
    int w = W, h = H;
    CPlotTickLayout kept;
    const auto draw = [&](CPlotTickLayout* layout) {
        m_state.width = w;
        m_state.height = h;
        CPlotStyle style = m_style;
        style.tickLayout = layout;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(CPlotPainter::Color(kBack));
        QPainter dc(&image);
        CPlotPainter::DrawTicks(dc, w, h, m_state, style, active);
        return image;
    };
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first drawing", [] {}},
        {"nothing changed", [] {}},
        {"larger counts", [&] { m_state.SetView(0, 16383, 0, 250000); }},
        {"smaller counts", [&] { m_state.SetView(0, 16383, 100, 900); }},
        {"zoomed in", [&] { m_state.SetView(4096, 6143, 100, 900); }},
        {"panned", [&] { m_state.SetView(5000, 7047, 100, 900); }},
        {"logarithmic", [&] { m_style.scaleType = 1; }},
        {"square root", [&] { m_style.scaleType = 2; }},
        {"another spectrum's energies", [&] { active = other; }},
        {"no spectrum", [&] { active = nullptr; }},
        {"narrower", [&] { w = 640; }},
        {"lower", [&] { h = 250; }},
        {"more cells", [&] { m_style.horzCells = 16; m_style.vertCells = 9; }},
        {"grid on", [&] { m_style.gridEnable = true; }},
        {"a larger font", [&] { m_style.labelFont.setPointSize(m_style.labelFont.pointSize() + 5); }},
        {"back to the start",
         [&] {
             w = W;
             h = H;
             m_state.SetView(0, 16383, 0, 1000);
             m_style = CPlotStyle();
             m_style.ticksEnable = true;
             active = m_s;
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage afresh = draw(nullptr);
        const QImage fromKept = draw(&kept);
        ASSERT_EQ(fromKept.size(), afresh.size());
        EXPECT_TRUE(fromKept == afresh) << "the kept labels differ from those laid out afresh";
    }
}
