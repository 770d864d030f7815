#pragma once
// Fits one peak of a region of interest with a Gaussian on a straight-line
// background (fixed beforehand from the background channels at both ends of
// the region): amplitude, sigma and centroid by damped (Levenberg-Marquardt)
// least squares with Poisson weights taken from the model.
//
// Every call works on its own small work arrays, so fits may run on any
// number of threads at once and never depend on each other.
struct GaussFitData {
    int start = 0;      // first channel of the region
    int end = 0;        // last channel of the region (kept below channels)
    int nb = 0;         // background channels at each end
    int channels = 0;   // channels of the spectrum
    double centroid = 0.0; // results: channels
    double fwhm = 0.0;     //          channels
    double area = 0.0;     //          counts
    // The spectrum's counts, channels values; read only, and only inside
    // start..end. The caller holds the spectrum's lock.
    const double* counts = nullptr;
};

class CGaussFit {
public:
    // On return centroid, FWHM and area hold the fit, or all three are 0
    // when the region is refused: fewer than 2*nb + 6 channels or no
    // background channel, an inner sum of 100 or less, fewer than 6 inner
    // channels, or no inner channel above both inner ends. The loop ends
    // after 200 iterations, when the damping reaches 1e20, or after two
    // quiet iterations; a step that is not finite counts as rejected.
    static void Fit(GaussFitData& d);
};
