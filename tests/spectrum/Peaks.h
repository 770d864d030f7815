#pragma once
// Counts of a Gaussian peak on a flat background, for the statistics and
// fit tests.
#include <cmath>
#include <cstddef>
#include <vector>

inline std::vector<double> GaussianCounts(int channels, double centre, double sigma, double amplitude, double background)
{
    std::vector<double> y(static_cast<std::size_t>(channels));
    for (int x = 0; x < channels; ++x)
        y[static_cast<std::size_t>(x)] =
            background + amplitude * std::exp(-(x - centre) * (x - centre) / (2 * sigma * sigma));
    return y;
}
