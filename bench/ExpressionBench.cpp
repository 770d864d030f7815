// Evaluating "SM5(S1)*2+S2-0.5*S3" over 16,384 channels, within 3 times a
// hand-written loop computing the same (a general-purpose parser evaluating
// channel by channel is at about 15 times).
#include "bench/BenchRatio.h"
#include "spectrum/Expression.h"

#include <random>
#include <vector>

namespace {

constexpr int kChannels = 16384;
std::vector<double> g_s1, g_s2, g_s3, g_out;
CExpression g_expression;

void BM_Expression(benchmark::State& state)
{
    for (auto _ : state) {
        g_expression.Evaluate(0, kChannels - 1, g_out.data(), 0);
        benchmark::DoNotOptimize(g_out.data());
        benchmark::ClobberMemory();
    }
}

// The same computation written out: copy, five-point smoothing in place,
// then the arithmetic.
void HandWritten(double* y)
{
    const double* s1 = g_s1.data();
    const double* s2 = g_s2.data();
    const double* s3 = g_s3.data();
    for (int i = 0; i < kChannels; ++i)
        y[i] = s1[i];
    const int f = 0, l = kChannels - 1;
    y[f] = (6 * y[f] + 4 * y[f + 1] + y[f + 2]) / 16.0;
    y[f + 1] = (4 * y[f] + 6 * y[f + 1] + 4 * y[f + 2] + y[f + 3]) / 16.0;
    for (int i = f + 2; i <= l - 2; ++i)
        y[i] = (y[i - 2] + 4 * y[i - 1] + 6 * y[i] + 4 * y[i + 1] + y[i + 2]) / 16.0;
    y[l - 1] = (y[l - 3] + 4 * y[l - 2] + 6 * y[l - 1] + 4 * y[l]) / 16.0;
    y[l] = (y[l - 2] + 4 * y[l - 1] + 6 * y[l]) / 16.0;
    for (int i = 0; i < kChannels; ++i)
        y[i] = y[i] * 2 + s2[i] - 0.5 * s3[i];
}

void BM_HandWritten(benchmark::State& state)
{
    for (auto _ : state) {
        HandWritten(g_out.data());
        benchmark::DoNotOptimize(g_out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Expression)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWritten)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> counts(0.0, 5000.0);
    for (auto* v : {&g_s1, &g_s2, &g_s3}) {
        v->resize(kChannels);
        for (double& x : *v)
            x = counts(rng);
    }
    g_out.assign(kChannels, 0.0);
    g_expression.SetText("SM5(S1)*2+S2-0.5*S3");
    g_expression.SetOperands({{kChannels, g_s1.data(), nullptr},
                              {kChannels, g_s2.data(), nullptr},
                              {kChannels, g_s3.data(), nullptr}});
    if (g_expression.Compile({"S1", "S2", "S3"}) != 0)
        return 2;
    // Both compute the same values.
    std::vector<double> engine(kChannels), hand(kChannels);
    if (g_expression.Evaluate(0, kChannels - 1, engine.data(), 0) != 1)
        return 2;
    HandWritten(hand.data());
    if (engine != hand) {
        std::fprintf(stderr, "the expression and the loop differ\n");
        return 2;
    }
    return benchratio::RunAndCheck(argc, argv, {{"BM_Expression", "BM_HandWritten", 3.0, 0.0}});
}
