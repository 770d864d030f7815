// Totals and display points: what the display update thread derives from a
// spectrum's channel values for the plot.
#include "spectrum/Spectrum.h"

#include "core/GlobalData.h"
#include "core/SProfile.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <cmath>

void CSpectrum::RefreshViews()
{
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        m_bDirty = 1;
    }
    if (!CGlobalData::Exists())
        return;
    CSingleLock<CCriticalLock> lock(g_Data.spectraList.m_lock);
    if (const auto& signal = SpectrumHooks().signalUpdate)
        signal();
}

void CSpectrum::ReplaceCalibration(const CCalibrate& calibration)
{
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        m_calibrate.Copy(calibration);
    }
    const CSpectrumHooks& hooks = SpectrumHooks();
    CallHook(hooks.updateNav);
    CallHook(hooks.refreshInfo);
    CallHook(hooks.invalidatePlot);
}

int CSpectrum::GetLastUsableChannel() const
{
    const int active = CGlobalData::Exists() ? g_Data.spectraList.m_nActive : -1;
    if (active > 0 && m_nDeviceClass == 0)
        return m_nChannels - m_nChannels / 32 - 1;
    return m_nChannels - 1;
}

void CSpectrum::ComputeTotalCounts()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    const int last = std::min(GetLastUsableChannel(), SPECTRUM_CHANNELS_MAX - 1);
    double total = 0.0;
    if (m_pData)
        for (int i = 0; i <= last; ++i)
            total += m_pData[i];
    m_dTotalCounts = total;
    m_roi.CalculateAll(m_pData, std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX));
}

void CSpectrum::BuildDisplayPoints()
{
    CPlotView view;
    if (!GetPlotView(view))
        return;
    BuildDisplayPoints(view, ProfileValue(&CSProfile::scale_type, 0));
}

namespace {

// The row of a column height y (pixels above the bottom, in the scale's
// units), with the bottom row H.
LONG RowOf(double y, double lo, double hi, double base, int H)
{
    if (std::isnan(y) || y < lo)
        return H;
    if (y > hi)
        return 0;
    const double r = base - y;
    if (r <= 0.0)
        return 0;
    return static_cast<LONG>(std::floor(r + 0.5));
}

} // namespace

void CSpectrum::BuildDisplayPoints(const CPlotView& view, int scaleType)
{
    CSingleLock<CCriticalLock> lock(m_lock);
    m_bPointsValid = 0;
    const int W = view.width;
    const int H = view.height;
    const int n = std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
    if (!m_pData || n <= 0 || W < 0 || H <= 0 || view.vmax <= view.vmin)
        return;
    const int C = W + 1;

    // The block is sized from the plot: a wider plot gets a larger one.
    if (!m_pPoints || C + 2 > m_nPointCapacity) {
        if (!CGlobalData::Exists())
            return;
        const int capacity = std::max(C + 2, POINTS_MAX);
        auto* block = static_cast<POINT*>(g_Data.Alloc(capacity * static_cast<int>(sizeof(POINT)), 0));
        if (!block)
            return;
        g_Data.Free(m_pPoints);
        m_pPoints = block;
        m_nPointCapacity = capacity;
    }

    const int first = std::clamp(view.first, 0, PLOT_POSITIONS - 1);
    const int lastPos = std::clamp(view.last, first, PLOT_POSITIONS - 1);
    const double x0 = first * static_cast<double>(n) / PLOT_POSITIONS;
    const double xe = lastPos * static_cast<double>(n) / PLOT_POSITIONS;
    const double step = (xe - x0) / C;
    const double vs = (static_cast<double>(view.vmax) - view.vmin) / H;

    double lo, hi, k;
    if (scaleType == 0) {
        lo = view.vmin / vs;
        hi = view.vmax / vs;
        k = 1.0 / (step * vs);
    } else {
        if (scaleType == 1) {
            lo = std::log(static_cast<double>(view.vmin) + 1.0);
            hi = std::log(static_cast<double>(view.vmax) + 1.0);
        } else {
            lo = std::sqrt(static_cast<double>(view.vmin));
            hi = std::sqrt(static_cast<double>(view.vmax));
        }
        k = H / (hi - lo);
        lo *= k;
        hi *= k;
    }
    const double base = H + lo;

    const double* v = m_pData;
    const int last = std::clamp(GetLastUsableChannel(), 0, n - 1);
    POINT* pt = m_pPoints;
    pt[0] = POINT{0, H};
    double a = x0;
    for (int c = 1; c <= C; ++c) {
        const double b = a + step;
        const int i = static_cast<int>(a);
        const int j = static_cast<int>(b);
        double area;
        if (i > last) {
            area = 0.0;
        } else {
            const int upto = std::min(j, last);
            double sum = 0.0;
            for (int ch = i; ch < upto; ++ch)
                sum += v[ch];
            area = (b - upto) * v[upto] - (a - i) * v[i] + sum;
        }
        double y;
        if (scaleType == 0) {
            y = area * k;
        } else {
            double mean = step > 0.0 ? area / step : 0.0;
            if (!(mean > 0.0))
                mean = 0.0;
            y = (scaleType == 1 ? std::log(mean + 1.0) : std::sqrt(mean)) * k;
        }
        pt[c] = POINT{c - 1, RowOf(y, lo, hi, base, H)};
        a = b;
    }
    pt[C + 1] = POINT{C, H};
    m_nColumns = C;
    m_nPointCount = C + 2;
    m_bPointsValid = 1;
}
