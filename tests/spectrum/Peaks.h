#pragma once
// Counts of Gaussian peaks on a background, with counting noise when asked,
// for the statistics, fit and peak-search tests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<double> GaussianCounts(int channels, double centre, double sigma, double amplitude, double background)
{
    std::vector<double> y(static_cast<std::size_t>(channels));
    for (int x = 0; x < channels; ++x)
        y[static_cast<std::size_t>(x)] =
            background + amplitude * std::exp(-(x - centre) * (x - centre) / (2 * sigma * sigma));
    return y;
}

// Counting noise on expected counts: each value becomes a Poisson draw with
// that mean, from a generator fixed by seed (the same numbers everywhere).
// A mean above 100 is drawn as a sum of draws of at most 100 each.
inline void AddPoissonNoise(std::vector<double>& y, unsigned seed)
{
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    for (double& v : y) {
        double mean = v > 0.0 ? v : 0.0;
        double drawn = 0.0;
        while (mean > 0.0) {
            const double part = mean > 100.0 ? 100.0 : mean;
            mean -= part;
            const double limit = std::exp(-part);
            double p = uniform();
            while (p > limit) {
                drawn += 1.0;
                p *= uniform();
            }
        }
        v = drawn;
    }
}
