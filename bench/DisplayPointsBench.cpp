// The display points of a 16,384-channel spectrum for a 2,000-pixel plot,
// against one pass summing the channels: at most 5 times its time on the
// linear scale (the default). The logarithmic scale, one logarithm per
// column more, is reported beside it.
#include "bench/BenchRatio.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <random>

namespace {

CSpectrum* g_spectrum = nullptr;

CPlotView View()
{
    CPlotView v;
    v.width = 2000;
    v.height = 600;
    v.first = 0;
    v.last = 16383;
    v.vmin = 0;
    v.vmax = 200000;
    return v;
}

void BM_BuildDisplayPoints(benchmark::State& state)
{
    const CPlotView view = View();
    const int scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        g_spectrum->BuildDisplayPoints(view, scale);
        benchmark::DoNotOptimize(g_spectrum->m_pPoints);
    }
}

void BM_SumChannels(benchmark::State& state)
{
    const double* v = g_spectrum->m_pData;
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < g_spectrum->m_nChannels; ++i)
            sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_BuildDisplayPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SumChannels)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    CGlobalData::Create();
    g_spectrum = new CSpectrum();
    g_spectrum->m_header.m_nGain = 6;
    g_Data.spectraList.AddSpectrum(g_spectrum, FALSE);
    g_Data.spectraList.SetActive(0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> counts(0.0, 200000.0);
    for (int i = 0; i < g_spectrum->m_nChannels; ++i)
        g_spectrum->m_pData[i] = counts(rng);
    const int status = benchratio::RunAndCheck(argc, argv,
                                               {{"BM_BuildDisplayPoints/0", "BM_SumChannels", 5.0, 0.0},
                                                {"BM_BuildDisplayPoints/1", "BM_SumChannels", 5.0, 0.0, false}});
    g_Data.spectraList.DeleteAll();
    CGlobalData::Destroy();
    return status;
}
