// The display points of a spectrum for a 2,000-pixel plot against one pass
// summing the channels shown: with 16,384 channels at most 5 times the pass
// on the linear scale (the default; the logarithmic scale, one logarithm per
// column more, is reported beside it). With fewer channels than columns no
// build can do less than read the channels shown and write a point per
// column: there the pass sums the channels and writes the columns' points,
// and the builds are reported - 1,024 channels, about two columns each, and
// a view zoomed in to 128 of them, about sixteen columns each, where one row
// per channel serves its columns. In the running program's event loop the
// 16,384-channel builds take at most 1.3 times the same builds in a plain
// process.
#include "bench/PlainProcess.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QCoreApplication>

#include <memory>
#include <random>
#include <vector>

namespace {

CPlotView View(int first = 0, int last = 16383)
{
    CPlotView v;
    v.width = 2000;
    v.height = 600;
    v.first = first;
    v.last = last;
    v.vmin = 0;
    v.vmax = 200000;
    return v;
}

CSpectrum* AddSpectrum(int gain)
{
    auto* s = new CSpectrum();
    s->m_header.m_nGain = gain;
    g_Data.spectraList.AddSpectrum(s, FALSE);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> counts(0.0, 200000.0);
    for (int i = 0; i < s->m_nChannels; ++i)
        s->m_pData[i] = counts(rng);
    return s;
}

std::function<void()> Build(CSpectrum* s, int scale, int first = 0, int last = 16383)
{
    return [s, scale, view = View(first, last)] {
        s->BuildDisplayPoints(view, scale);
        benchmark::DoNotOptimize(s->m_pPoints);
    };
}

// The points of the view against a pass over the channels it shows.
benchratio::Comparison Points(benchratio::EventMachinery& machinery, const char* work, CSpectrum* s, int scale,
                              double maxToLoop, int first = 0, int last = 16383)
{
    benchratio::Comparison c;
    c.work = work;
    const CPlotView view = View(first, last);
    c.pivlar = {"Pivlar", machinery.InLoop(benchratio::Loop(Build(s, scale, first, last)))};
    const int from = s->PlotToChannel(first);
    const int to = s->PlotToChannel(last);
    if (to - from + 1 >= view.width + 1) {
        c.loop = {"sum", benchratio::Loop([s, from, to] {
                      double sum = 0.0;
                      for (int i = from; i <= to; ++i)
                          sum += s->m_pData[i];
                      benchmark::DoNotOptimize(sum);
                  })};
    } else {
        auto points = std::make_shared<std::vector<POINT>>(static_cast<std::size_t>(view.width + 3));
        c.loop = {"sum and write the points", benchratio::Loop([s, from, to, points] {
                      double sum = 0.0;
                      for (int i = from; i <= to; ++i)
                          sum += s->m_pData[i];
                      const LONG row = static_cast<LONG>(sum) & 0xFF;
                      POINT* pt = points->data();
                      const int columns = static_cast<int>(points->size());
                      for (int col = 0; col < columns; ++col)
                          pt[col] = POINT{col, row};
                      benchmark::DoNotOptimize(pt);
                  })};
    }
    c.maxToLoop = maxToLoop;
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    CGlobalData::Create();
    CSpectrum* full = AddSpectrum(6);
    CSpectrum* small = AddSpectrum(2);
    g_Data.spectraList.SetActive(0);
    const benchratio::Works works = {{"linear", Build(full, 0)}, {"logarithmic", Build(full, 1)}};
    int status = 0;
    if (benchratio::PlainRequested(argc, argv)) {
        status = benchratio::ServePlain(works);
    } else {
        QCoreApplication app(argc, argv);
        const benchratio::Options options = benchratio::ParseOptions(argc, argv);
        benchratio::EventMachinery machinery;
        benchratio::PlainProcess plain;
        const char* const linear = "display points, 16,384 channels on 2,001 columns, linear";
        const char* const logarithmic = "display points, 16,384 channels on 2,001 columns, logarithmic";
        status = benchratio::RunInEventLoop(
            {Points(machinery, linear, full, 0, 5.0), Points(machinery, logarithmic, full, 1, 0.0),
             Points(machinery, "display points, 1,024 channels on 2,001 columns, linear", small, 0, 0.0),
             Points(machinery, "display points, 1,024 channels on 2,001 columns, logarithmic", small, 1, 0.0),
             Points(machinery, "display points, 128 of 1,024 channels on 2,001 columns, linear", small, 0, 0.0, 4096,
                    6143),
             Points(machinery, "display points, 128 of 1,024 channels on 2,001 columns, logarithmic", small, 1, 0.0,
                    4096, 6143),
             plain.Against(linear, "linear", machinery.InLoop(benchratio::Loop(works[0].second))),
             plain.Against(logarithmic, "logarithmic", machinery.InLoop(benchratio::Loop(works[1].second)))},
            options, machinery);
    }
    g_Data.spectraList.DeleteAll();
    CGlobalData::Destroy();
    return status;
}
