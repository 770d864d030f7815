// The peak search over a 16,384-channel spectrum with five peaks on a
// falling background: within 10 times one pass summing the channels, and at
// least 3 times faster than a widely used analysis package's peak search
// (about 90 us on such a spectrum on this machine). The fastest of five
// repetitions counts.
#include "bench/BenchRatio.h"
#include "hub/GlobalData.h"
#include "spectrum/PeakSearch.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> g_counts;

void BM_PeakSearch(benchmark::State& state)
{
    CRoi results;
    const int last = static_cast<int>(g_counts.size()) - 1;
    for (auto _ : state) {
        CPeakSearch::PeakSearch(0, last, 1, 5.0, 5.0, g_counts.data(), last + 1, results);
        benchmark::DoNotOptimize(results.m_nCount);
    }
    state.counters["peaks"] = results.m_nCount;
}

void BM_OnePass(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (double v : g_counts)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_PeakSearch)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_OnePass)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    CGlobalData::Create();
    std::mt19937 rng(9);
    g_counts.resize(16384);
    for (int x = 0; x < 16384; ++x) {
        double mean = 2000.0 * std::exp(-x / 4000.0) + 30.0;
        for (double centre : {1200.4, 3300.0, 6100.7, 9050.2, 13000.5})
            mean += 1500.0 * std::exp(-(x - centre) * (x - centre) / (2 * 2.2 * 2.2));
        std::poisson_distribution<int> noise(mean);
        g_counts[static_cast<std::size_t>(x)] = noise(rng);
    }
    const int status = benchratio::RunAndCheck(
        argc, argv, {{"BM_PeakSearch/repeats:5", "BM_OnePass/repeats:5", 10.0, 0.0}, {"BM_PeakSearch/repeats:5", "", 3.0, 90e-6}});
    CGlobalData::Destroy();
    return status;
}
