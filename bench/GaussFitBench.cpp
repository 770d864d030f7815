// A Gaussian fit of a 60-channel region. A widely used analysis package
// takes about 600 us for such a fit on this machine; ours must be at least
// 20 times faster.
#include "bench/BenchRatio.h"
#include "spectrum/GaussFit.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> g_counts;

void BM_GaussFit60(benchmark::State& state)
{
    for (auto _ : state) {
        GaussFitData d;
        d.start = 470;
        d.end = 529;
        d.nb = 2;
        d.channels = static_cast<int>(g_counts.size());
        d.counts = g_counts.data();
        CGaussFit::Fit(d);
        benchmark::DoNotOptimize(d.area);
    }
}

BENCHMARK(BM_GaussFit60)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A peak with counting noise on a sloping background.
    std::mt19937 rng(5);
    g_counts.resize(1024);
    for (int x = 0; x < 1024; ++x) {
        const double mean = 40.0 + 0.02 * x + 900.0 * std::exp(-(x - 500.3) * (x - 500.3) / (2 * 4.2 * 4.2));
        std::poisson_distribution<int> noise(mean);
        g_counts[static_cast<std::size_t>(x)] = noise(rng);
    }
    return benchratio::RunAndCheck(argc, argv, {{"BM_GaussFit60", "", 20.0, 600e-6}});
}
