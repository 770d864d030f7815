#include "sim/SyntheticSpectrum.h"

#include <cmath>

namespace sim {

const std::vector<SyntheticSpectrum::Peak>& SyntheticSpectrum::Peaks()
{
    // A strong line with its weaker companion, a mid-range line and a doublet.
    static const std::vector<Peak> peaks = {
        {0.0640, 1.00, 0.0030},
        {0.0705, 0.18, 0.0032},
        {0.2500, 0.45, 0.0050},
        {0.5500, 0.30, 0.0075},
        {0.5650, 0.16, 0.0076},
    };
    return peaks;
}

std::vector<double> SyntheticSpectrum::Shape(int channels)
{
    std::vector<double> p(static_cast<std::size_t>(channels > 0 ? channels : 1), 0.0);
    const double n = static_cast<double>(p.size());
    const double kTwoPi = 6.283185307179586;
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double x = (static_cast<double>(i) + 0.5) / n;
        // Falling background with a low flat floor; nothing below the noise edge.
        double v = x < 0.01 ? 0.0 : 1.6 * std::exp(-x / 0.18) + 0.08;
        for (const Peak& pk : Peaks()) {
            const double d = (x - pk.position) / pk.sigma;
            if (std::fabs(d) < 8)
                v += pk.area * std::exp(-0.5 * d * d) / (pk.sigma * std::sqrt(kTwoPi));
        }
        p[i] = v;
        sum += v;
    }
    for (double& v : p)
        v /= sum;
    return p;
}

} // namespace sim
