// A full repaint of a 2,000 x 600 plot showing four 16,384-channel spectra
// (the current one filled, with ROIs), the grid, ticks and labels, against
// drawing the same four polylines with QPainter alone: at most 3 times its
// time.
#include "app/plot/PlotPainter.h"
#include "app/plot/PlotState.h"
#include "bench/BenchRatio.h"
#include "hub/GlobalData.h"
#include "platform/Startup.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The same size goes into g_state, into the view used for the display points and into both images,
// so the polylines and the plot cover the same pixels.
constexpr int W = 2000;
constexpr int H = 600;

// main fills these once; the two measured functions only read them on each pass.
CPlotState g_state;
CPlotStyle g_style;
std::vector<QPolygon> g_lines;

// Clears to the style's background and then draws the whole spectra list with the active spectrum
// through DrawPlot. Touching constBits keeps the painting from counting as unused work.
void FullRepaint(QImage& image)
{
    QPainter dc(&image);
    dc.fillRect(image.rect(), CPlotPainter::Color(g_style.background));
    CPlotPainter::DrawPlot(dc, image.rect(), g_state, g_style, g_Data.spectraList, g_Data.spectraList.m_pActive,
                           nullptr);
    dc.end();
    benchmark::DoNotOptimize(image.constBits());
}

// The baseline draws only the four precomputed polygons, black and 1 pixel wide, with no grid,
// ticks, fill or ROIs.
void PolylinesOnly(QImage& image)
{
    QPainter dc(&image);
    dc.fillRect(image.rect(), Qt::white);
    for (const QPolygon& p : g_lines) {
        dc.setPen(QPen(Qt::black, 1));
        dc.drawPolyline(p);
    }
    dc.end();
    benchmark::DoNotOptimize(image.constBits());
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller chose one, so the benchmark needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::InitProcessLocale();
    // g_Data exists only after Create, and everything below goes through it.
    CGlobalData::Create();
    g_state.width = W;
    g_state.height = H;
    // Channels 0 to 16383 and values 0 to 100000, the same range the CPlotView below uses for the
    // display points.
    g_state.SetView(0, 16383, 0, 100000);
    CPlotView view;
    view.width = W;
    view.height = H;
    view.first = 0;
    view.last = 16383;
    view.vmin = 0;
    view.vmax = 100000;
    // The fixed seed makes every run paint the same data.
    std::mt19937 rng(7);
    for (int k = 0; k < 4; ++k) {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = 6;
        g_Data.spectraList.AddSpectrum(s, FALSE);
        std::normal_distribution<double> noise(0.0, 200.0);
        for (int i = 0; i < s->m_nChannels; ++i) {
            // A Gaussian centred on channel 3000·(k+1), so 3000, 6000, 9000 and 12000. At 80
            // channels from its centre it has fallen to 60000·e⁻¹ ≈ 22,073.
            const double peak = 60000.0 * std::exp(-std::pow((i - 3000.0 * (k + 1)) / 80.0, 2));
            // Noise around the 5000 baseline can push a value below zero, so each value is clamped
            // at zero.
            s->m_pData[i] = std::max(0.0, 5000.0 + peak + noise(rng));
        }
        s->m_bDataValid = 1;
        s->m_pen.m_crColor = RGB(40 * k, 0, 255 - 40 * k);
        s->m_pen.m_nWidth = 1;
        s->BuildDisplayPoints(view, 0);
        // The polygon holds m_nPointCount−2 points, copied from indices 1 to m_nPointCount−2 of
        // m_pPoints.
        QPolygon p(s->m_nPointCount - 2);
        for (int i = 1; i < s->m_nPointCount - 1; ++i)
            p[i - 1] = QPoint(s->m_pPoints[i].x, s->m_pPoints[i].y);
        g_lines.push_back(p);
    }
    // The spectrum at index 0 becomes the active one, which gets the fill and the ROIs.
    g_Data.spectraList.SetActive(0);
    CSpectrum* active = g_Data.spectraList.m_pActive;
    // Eight regions 200 channels wide, every 1500 channels: 1000–1200, 2500–2700, up to
    // 11500–11700.
    for (int r = 0; r < 8; ++r)
        active->m_roi.Add(1000 + 1500 * r, 1200 + 1500 * r);
    active->m_roi.m_nSelected = 2;
    g_style.gridEnable = true;
    g_style.ticksEnable = true;
    g_style.fillEnable = true;
    g_style.showRoi = true;
    g_style.showAllRoi = true;
    g_style.gridStyle = 2;
    QImage full(W, H, QImage::Format_RGB32);
    QImage lines(W, H, QImage::Format_RGB32);
    benchratio::Comparison c;
    c.work = "plot repaint, four 16,384-channel spectra on 2,000 x 600";
    c.pivlar = {"Pivlar", benchratio::Loop([&] { FullRepaint(full); })};
    c.loop = {"QPainter polylines", benchratio::Loop([&] { PolylinesOnly(lines); })};
    // The full repaint passes if it takes at most three times as long as the polyline loop.
    c.maxToLoop = 3.0;
    const int status = benchratio::Run({c}, benchratio::ParseOptions(argc, argv));
    // The spectra created with new are freed through the list before the global data goes.
    g_Data.spectraList.DeleteAll();
    CGlobalData::Destroy();
    return status;
}
