/*
 * Fits a Gaussian peak on a straight-line background to one channel region and writes its
 * centroid, FWHM and area into the caller's GaussFitData. The background line is fixed first from
 * the means of the nb channels at each end of the region. The inner channels must then pass an
 * acceptance test. Start values come from the raw counts, and a damped least-squares loop refines
 * amplitude, sigma and centroid. All work arrays are local to the call.
 */
#include "spectrum/GaussFit.h"

#include "platform/VectorState.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Ratio of FWHM to sigma for a Gaussian, used only to turn the measured half-maximum width into a
// start sigma.
constexpr double kFwhmPerSigma = 2.3548;

// Marks a refused region by zeroing all three results.
void Refuse(GaussFitData& d)
{
    d.centroid = 0.0;
    d.fwhm = 0.0;
    d.area = 0.0;
}

} // namespace

void CGaussFit::Fit(GaussFitData& d)
{
    platform::ClearUpperVectorState();
    const double* y = d.counts;
    const int a = d.start;
    // The last channel is clamped to channels - 1 so every read stays inside the counts.
    const int z = d.end < d.channels ? d.end : d.channels - 1;
    const int nb = d.nb;
    // The region needs both background windows plus at least six inner channels; for example, nb =
    // 3 needs 12 channels.
    if (!y || a < 0 || nb < 1 || z - a + 1 < 2 * nb + 6) {
        Refuse(d);
        return;
    }

    // Background line through the means of the two background windows.
    double mL = 0.0, mR = 0.0;
    for (int i = 0; i < nb; ++i) {
        mL += y[a + i];
        mR += y[z - nb + 1 + i];
    }
    mL /= nb;
    mR /= nb;
    // With a = 100, z = 119 and nb = 3: h = 102, l = 117, lo = 103, hi = 116 and dist = 15. The
    // line passes through mR at channel l and through mL at channel h.
    const int h = a + nb - 1;
    const int l = z - nb + 1;
    const int lo = a + nb;
    const int hi = z - nb;
    const int dist = l - h;
    if (dist == 0)
        return;
    const double slope = (mR - mL) / dist;
    const double intercept = mR - l * slope;

    // Acceptance.
    double sum = 0.0, sumXY = 0.0, peak = y[lo];
    bool above = false;
    for (int x = lo; x <= hi; ++x) {
        sum += y[x];
        sumXY += x * y[x];
        if (y[x] > peak)
            peak = y[x];
        if (y[x] > y[lo] && y[x] > y[hi])
            above = true;
    }
    // Refuses weak regions (inner sum of 100 or less), narrow ones (fewer than 6 inner channels)
    // and flat ones where no inner channel rises above both inner ends.
    if (!(sum > 100.0) || hi - lo <= 4 || !above) {
        Refuse(d);
        return;
    }

    // Start values on the raw counts.
    double P = peak;
    // The start centroid is the count-weighted mean channel of the inner channels.
    double t = sumXY / sum;
    const double half = P / 2.0;
    int x1 = -1, x2 = 0;
    for (int x = lo; x <= hi; ++x) {
        if (!(y[x] > half))
            continue;
        if (x1 < 0)
            x1 = x;
        else if (x1 - 1 > 0)
            x2 = x;
    }
    const double dl = y[x1] - y[x1 - 1];
    // fL and fR add the fractional part of a channel by interpolating where the counts cross half
    // the peak, so the width estimate is not limited to whole channels.
    const double fL = dl != 0.0 ? (y[x1] - half) / dl : 0.0;
    const double dr = y[x2] - y[x2 + 1];
    const double fR = dr != 0.0 ? (y[x2] - half) / dr : 0.0;
    double s = std::fabs((x2 - x1) + 1 + fL + fR) / kFwhmPerSigma;
    // Falls back to sigma 1 when the estimate is zero, negative-free but zero, or not finite.
    if (!(s > 0.0) || !std::isfinite(s))
        s = 1.0;

    const int m = hi - lo + 1;
    // A single allocation holds four arrays of m values: the current model and Gaussian, and the
    // trial model and Gaussian.
    std::vector<double> work(static_cast<std::size_t>(4 * m));
    double* model = work.data();
    double* gauss = model + m;
    double* trialModel = gauss + m;
    double* trialGauss = trialModel + m;

    // Model values (and the Gaussian alone) for parameters P, s, t; returns
    // the chi-square weighted by the model.
    auto evaluate = [&](double amp, double sig, double cen, double* mo, double* ga) {
        const double k = -1.0 / (2.0 * sig * sig);
        double chi = 0.0;
        for (int i = 0; i < m; ++i) {
            const double x = lo + i;
            const double u = x - cen;
            const double g = std::exp(u * u * k);
            const double v = amp * g + intercept + x * slope;
            ga[i] = g;
            mo[i] = v;
            const double r = y[lo + i] - v;
            // Each residual is weighted by the model value, with a floor of 1, so channels where
            // the model is near zero do not dominate the chi-square.
            chi += r * r / (v < 1.0 ? 1.0 : v);
        }
        return chi / m;
    };

    double chi = evaluate(P, s, t, model, gauss);
    double lambda = 0.001;
    double delta = 100.0;
    int quiet = 0;
    // The loop stops after 200 iterations, once lambda reaches 1e20, or once delta is small and
    // two consecutive quiet iterations have passed.
    for (int iter = 0; (delta > 0.01 || quiet < 2) && lambda < 1e20 && iter < 200; ++iter) {
        double a11 = 0, a12 = 0, a13 = 0, a22 = 0, a23 = 0, a33 = 0;
        double b1 = 0, b2 = 0, b3 = 0;
        const double s2 = s * s;
        for (int i = 0; i < m; ++i) {
            const double x = lo + i;
            const double u = x - t;
            const double pg = P * gauss[i];
            const double jP = gauss[i];
            const double jS = u * u / (s2 * s) * pg;
            const double jT = u / s2 * pg;
            // The weights use the same floor of 1 as evaluate, so the normal equations match the
            // chi-square being minimised.
            const double w = 1.0 / (model[i] < 1.0 ? 1.0 : model[i]);
            const double r = (y[lo + i] - model[i]) * w;
            b1 += r * jP;
            b2 += r * jS;
            b3 += r * jT;
            a11 += jP * jP * w;
            a12 += jP * jS * w;
            a13 += jP * jT * w;
            a22 += jS * jS * w;
            a23 += jS * jT * w;
            a33 += jT * jT * w;
        }
        // Levenberg-Marquardt damping scales the diagonal by 1 + lambda; a larger lambda gives
        // shorter steps.
        const double f = 1.0 + lambda;
        const double r1[4] = {a11 * f, a12, a13, b1};
        const double r2[4] = {a12, a22 * f, a23, b2};
        const double r3[4] = {a13, a23, a33 * f, b3};
        // Elimination without pivoting, in the order the method defines.
        const double k2 = r1[0] / r2[0];
        const double k3 = r1[0] / r3[0];
        double p2[4], p3[4];
        for (int j = 0; j < 4; ++j) {
            p2[j] = r1[j] - k2 * r2[j];
            p3[j] = r1[j] - k3 * r3[j];
        }
        const double k22 = p2[1] / p3[1];
        const double q23 = p2[2] - k22 * p3[2];
        const double q2b = p2[3] - k22 * p3[3];
        const double dT = q2b / q23;
        const double dS = (p3[3] - p3[2] * dT) / p3[1];
        const double dP = (r1[3] - r1[1] * dS - r1[2] * dT) / r1[0];

        bool accept = false;
        double trialChi = 0.0;
        const double nP = P + dP, nS = s + dS, nT = t + dT;
        if (std::isfinite(nP) && std::isfinite(nS) && std::isfinite(nT) && nS != 0.0) {
            trialChi = evaluate(nP, nS, nT, trialModel, trialGauss);
            // A step is accepted when its chi-square is finite and not worse than the current one,
            // so an equal chi-square is accepted too.
            accept = std::isfinite(trialChi) && !(chi < trialChi);
        }
        if (!accept) {
            lambda *= 10.0;
        } else {
            lambda /= 10.0;
            // Swapping the buffers makes the trial arrays current without copying, and the old
            // arrays become the next trial's scratch space.
            std::swap(model, trialModel);
            std::swap(gauss, trialGauss);
            delta = chi - trialChi;
            chi = trialChi;
            P = nP;
            s = nS;
            t = nT;
        }
        // A rejected step leaves delta unchanged, so it counts as quiet exactly when the last
        // accepted improvement was below 0.01.
        quiet = delta < 0.01 ? quiet + 1 : 0;
    }

    d.centroid = t;
    // FWHM is 2 * sqrt(2 ln 2) * |s|, about 2.3548 sigma, and the area is P * sqrt(2 pi) * |s|.
    // Squaring s drops its sign.
    d.fwhm = 2.0 * std::sqrt(2.0 * std::log(2.0) * s * s);
    d.area = P * std::sqrt(2.0 * M_PI * s * s);
}
