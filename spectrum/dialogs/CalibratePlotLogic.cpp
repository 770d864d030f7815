/*
 * Computes, for one calibration and channel count, the value range and the texts of its extremes.
 * It also computes the logical coordinates of the fitted curve and of the calibration points,
 * which the plot window then draws.
 */
#include "spectrum/dialogs/CalibratePlotLogic.h"

#include "spectrum/RoiTexts.h"

#include <algorithm>
#include <cmath>

void CCalibratePlotLogic::Build(const CCalibrate& calibration, int channels)
{
    double lo = 1e20;
    double hi = -1e20;
    for (int c = 0; c < channels; ++c) {
        const double v = calibration.ChannelToEnergy(c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Only entries that are both counted and stored are used.
    const int points = std::min(calibration.m_nPoints, calibration.GetSize());
    for (int i = 0; i < points; ++i) {
        lo = std::min(lo, calibration.GetAt(i).m_dEnergy);
        hi = std::max(hi, calibration.GetAt(i).m_dEnergy);
    }
    m_dMin = lo;
    m_dMax = hi;
    m_strMin = "min  " + RoiValueText(lo);
    m_strMax = "max  " + RoiValueText(hi);
    m_bZeroLine = lo < 0.0 && 0.0 < hi;

    // The scale maps [low, low + span]: the extremes, or a range around a
    // flat curve's one value.
    double span = hi - lo;
    m_dLow = lo;
    // Covers a flat curve and empty input. A flat curve at 10 gives pad 5, low 5 and span 10, so
    // 10 lands at y 8191.5, mid-height.
    if (!(span > 0.0) || !std::isfinite(span)) {
        const double pad = std::max(std::fabs(lo) * 0.5, 1.0);
        m_dLow = std::isfinite(lo) ? lo - pad : -1.0;
        span = std::isfinite(lo) ? 2.0 * pad : 2.0;
    }
    m_dScale = 16383.0 / span;
    // With 1024 channels the step is 1023/511, so x 511 samples channel 1023, the last one.
    m_dStep = channels > 1 ? (channels - 1) / 511.0 : 1.0;

    m_curve.clear();
    for (int i = 0; i < kCurvePoints; ++i)
        m_curve.push_back({static_cast<double>(i), Y(calibration.ChannelToEnergy(i * m_dStep))});
    m_points.clear();
    for (int i = 0; i < points; ++i) {
        const CCalibrateEntry& e = calibration.GetAt(i);
        m_points.push_back({e.m_dChannel / m_dStep, Y(e.m_dEnergy)});
    }
}
