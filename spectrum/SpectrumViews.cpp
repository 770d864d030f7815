// Totals and display points: what the display update thread derives from a
// spectrum's channel values for the plot.
#include "spectrum/Spectrum.h"

#include "core/SProfile.h"
#include "platform/VectorState.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

void CSpectrum::RefreshViews()
{
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        m_bDirty = 1;
    }
    CSpectraList* list = SpectrumContext().spectraList;
    if (!list)
        return;
    list->SignalUpdate();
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
    const CSpectraList* list = SpectrumContext().spectraList;
    const int active = list ? list->m_nActive : -1;
    if (active > 0 && m_nDeviceClass == 0)
        return m_nChannels - m_nChannels / 32 - 1;
    return m_nChannels - 1;
}

void CSpectrum::ComputeTotalCounts()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    const int last = std::min(GetLastUsableChannel(), SPECTRUM_CHANNELS_MAX - 1);
    double total = 0.0;
    platform::ClearUpperVectorState();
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
    // r + 0.5 is positive here, where truncating is rounding down, and far
    // cheaper than floor.
    const double rounded = r + 0.5;
    if (rounded < 2147483647.0)
        return static_cast<LONG>(rounded);
    return static_cast<LONG>(std::floor(rounded));
}

// What the columns of one build share, held by value so that the loop below
// keeps it in registers.
struct Columns {
    const double* v = nullptr;
    int last = 0;    // the last usable channel
    int columns = 0; // C
    int H = 0;
    double x0 = 0.0, xe = 0.0, step = 0.0;
    double lo = 0.0, hi = 0.0, k = 0.0, base = 0.0;

    // The height of a column of the given area, in the scale's units.
    template <int Scale>
    double Height(double area) const
    {
        if constexpr (Scale == 0) {
            return area * k;
        } else {
            double mean = step > 0.0 ? area / step : 0.0;
            if (!(mean > 0.0))
                mean = 0.0;
            return (Scale == 1 ? std::log(mean + 1.0) : std::sqrt(mean)) * k;
        }
    }

    // The row of the column [a, b) with i and j the channels that a and b
    // fall in: the area of the channel step function under it, the last
    // usable channel's value continuing beyond it.
    template <int Scale>
    LONG ColumnRow(double a, double b, int i, int j) const
    {
        const int upto = std::min(j, last);
        double sum = 0.0;
        if (upto - i <= 1) {
            // A column of at most one channel boundary (every column once
            // there are fewer channels than columns): no loop, and no branch
            // that the boundaries' irregular spacing would make costly.
            const auto bits = std::bit_cast<std::uint64_t>(0.0 + v[i]);
            sum = std::bit_cast<double>(bits & (0 - static_cast<std::uint64_t>(upto > i)));
        } else {
            for (int ch = i; ch < upto; ++ch)
                sum += v[ch];
        }
        const double area = (b - upto) * v[upto] - (a - i) * v[i] + sum;
        return RowOf(Height<Scale>(area), lo, hi, base, H);
    }

    // Whether every column lying inside channel i (beyond the last usable
    // one for i == last) gets one and the same row, and that row. A column's
    // area strays from step * value by the rounding of its two products and
    // their difference (within one channel, or as far as the view reaches
    // beyond the last one) and of the running boundaries, which round as
    // large as they are; the spread below bounds that many times over, so
    // when both ends of the heights it allows give the same row in the same
    // part of the plot (below, inside, above), every column gives that row.
    template <int Scale>
    bool ChannelRow(int i, LONG& row) const
    {
        const double value = v[i];
        if (!std::isfinite(value) || std::abs(value) > 1e250)
            return false;
        const double span = i == last ? std::max(xe - i, 0.0) + 2.0 : 2.0;
        const double spread = std::abs(value) * 1e-14 * (std::max(xe, x0) + 2.0 + 4.0 * span) + 1e-300;
        const double centre = step * value;
        double yLo = Height<Scale>(centre - spread);
        double yHi = Height<Scale>(centre + spread);
        if (!std::isfinite(yLo) || !std::isfinite(yHi))
            return false;
        yLo -= std::abs(yLo) * 1e-15 + 1e-300;
        yHi += std::abs(yHi) * 1e-15 + 1e-300;
        auto part = [this](double y) { return y < lo ? 0 : y > hi ? 2 : 1; };
        if (part(yLo) != part(yHi))
            return false;
        row = RowOf(yLo, lo, hi, base, H);
        return RowOf(yHi, lo, hi, base, H) == row;
    }
};

// The rows of columns 1..C into pt[0..C-1]. With fewer channels than
// columns most columns lie inside one channel and have the channel's mean:
// from three columns per channel on (checking a channel's row costs about
// two columns' rows), one row per channel serves all of its columns, so the
// cost follows the channels shown; columns across a boundary, and channels
// whose row the check cannot vouch for, are computed one by one.
template <int Scale>
void BuildRows(const Columns f, POINT* pt)
{
    const bool channelRows = f.step > 0.0 && f.step < 0.34 && std::isfinite(f.k) && f.k > 0.0 &&
                             std::isfinite(f.lo) && std::isfinite(f.hi) && std::isfinite(f.base);
    const LONG emptyRow = RowOf(f.Height<Scale>(0.0), f.lo, f.hi, f.base, f.H);
    int rowChannel = -1;
    bool rowKnown = false;
    LONG knownRow = 0;
    double a = f.x0;
    int i = static_cast<int>(a);
    for (int c = 0; c < f.columns; ++c) {
        const double b = a + f.step;
        const int j = static_cast<int>(b);
        LONG row;
        if (i > f.last) {
            row = emptyRow;
        } else if (channelRows && std::min(j, f.last) == i) {
            if (i != rowChannel) {
                rowChannel = i;
                rowKnown = f.ChannelRow<Scale>(i, knownRow);
            }
            row = rowKnown ? knownRow : f.ColumnRow<Scale>(a, b, i, j);
        } else {
            row = f.ColumnRow<Scale>(a, b, i, j);
        }
        pt[c] = POINT{c, row};
        a = b;
        i = j; // the next column starts where this one ends
    }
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
        if (!SpectrumContext().heap)
            return;
        const int capacity = std::max(C + 2, POINTS_MAX);
        auto* block = static_cast<POINT*>(ContextAlloc(capacity * static_cast<int>(sizeof(POINT)), 0));
        if (!block)
            return;
        ContextFree(m_pPoints);
        m_pPoints = block;
        m_nPointCapacity = capacity;
    }

    platform::ClearUpperVectorState();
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

    Columns frame;
    frame.v = m_pData;
    frame.last = std::clamp(GetLastUsableChannel(), 0, n - 1);
    frame.columns = C;
    frame.H = H;
    frame.x0 = x0;
    frame.xe = xe;
    frame.step = step;
    frame.lo = lo;
    frame.hi = hi;
    frame.k = k;
    frame.base = base;
    POINT* pt = m_pPoints;
    pt[0] = POINT{0, H};
    if (scaleType == 0)
        BuildRows<0>(frame, pt + 1);
    else if (scaleType == 1)
        BuildRows<1>(frame, pt + 1);
    else
        BuildRows<2>(frame, pt + 1);
    pt[C + 1] = POINT{C, H};
    m_nColumns = C;
    m_nPointCount = C + 2;
    m_bPointsValid = 1;
}
