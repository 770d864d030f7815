#pragma once
// Counts of Gaussian peaks on a background, with counting noise when asked,
// for the statistics, fit and peak-search tests, and the regions found.
#include "spectrum/Roi.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

// 1024 channels: two peaks of 1500 counts (FWHM 5 channels) at channels
// 300.3 and 700.6 on a background of 200, with counting noise.
inline std::vector<double> TwoPeaks(unsigned seed)
{
    std::vector<double> y(1024, 200.0);
    for (int x = 0; x < 1024; ++x)
        for (double centre : {300.3, 700.6})
            y[static_cast<std::size_t>(x)] += 1500.0 * std::exp(-(x - centre) * (x - centre) / (2 * 2.123 * 2.123));
    AddPoissonNoise(y, seed);
    return y;
}

// A spectrum file (tag "peaks", started 05/06/2024 10:11:12) of the
// counts of TwoPeaks(7), with the calibration block given (empty: none).
inline std::string TwoPeakFileText(const std::string& calibrationBlock = {})
{
    std::string f = "<<OVIK SPECTRUM>>\r\nTAG - peaks\r\nDESCRIPTION - two peaks\r\nGAIN - 2\r\nTHRESHOLD - 0\r\n"
                    "LIVE_MODE - 0\r\nPRESET_TIME - 0\r\nLIVE_TIME - 100.000000\r\nREAL_TIME - 100.000000\r\n"
                    "START_TIME - 05/06/2024 10:11:12\r\nSERIAL_NUMBER - 0\r\n" +
                    calibrationBlock + "<<DATA>>\r\n";
    for (double v : TwoPeaks(7))
        f += std::to_string(static_cast<long>(v)) + "\r\n";
    return f + "<<END>>\r\n";
}

// Regions as (start, end) channel pairs, in list order.
using Regions = std::vector<std::pair<int, int>>;

inline Regions Bounds(const CRoi& roi)
{
    Regions out;
    for (int i = 0; i < roi.m_nCount; ++i)
        out.emplace_back(roi.ElementAt(i).m_nStart, roi.ElementAt(i).m_nEnd);
    return out;
}

// A region holds a channel position strictly inside it.
inline bool Covers(const std::pair<int, int>& region, double channel)
{
    return region.first < channel && channel < region.second;
}
