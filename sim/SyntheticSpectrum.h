#pragma once
// The shape of the simulated source: a few Gaussian peaks on a falling
// background, as fractions of full scale so that every channel count shows
// the same picture.
#include <vector>

namespace sim {

class SyntheticSpectrum {
public:
    struct Peak {
        double position;   // fraction of full scale
        double area;       // relative to the other peaks and the background
        double sigma;      // fraction of full scale
    };

    static const std::vector<Peak>& Peaks();

    // Probability of an event landing in each of `channels` channels (sums to 1).
    static std::vector<double> Shape(int channels);
};

} // namespace sim
