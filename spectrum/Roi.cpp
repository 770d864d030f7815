/*
 * Computes peak statistics for regions of interest and keeps their list. CRoiEntry::Calculate
 * clamps the region to the counts and fits a straight background from b channels at each end. It
 * then sums gross and net, picks a centroid and tests significance before finding the half-maximum
 * edges; the status rises from BAD to MARGINAL to GOOD as each stage passes. CRoi inserts sorted
 * by start on Add and keeps m_nCount equal to the vector's size. It also keeps m_nSelected on its
 * region through inserts and removes. CalculateAll smooths a working copy for width method 1.
 */
#include "spectrum/Roi.h"

#include "core/SProfile.h"
#include "platform/VectorState.h"
#include "spectrum/GaussFit.h"
#include "spectrum/ProfileValue.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Each field falls back to the same default as the struct's initialiser when no profile is in use.
CRoiSettings CRoiSettings::FromProfile()
{
    CRoiSettings s;
    s.background_channels = ProfileValue(&CSProfile::background_channels, 1);
    s.good_peak_level = ProfileValue(&CSProfile::good_peak_level, 100);
    s.m_nFWHMCalcMethod = ProfileValue(&CSProfile::m_nFWHMCalcMethod, 0);
    s.m_nFWHMNoSmooths = ProfileValue(&CSProfile::m_nFWHMNoSmooths, 0);
    s.m_nCentroidCalcMethod = ProfileValue(&CSProfile::m_nCentroidCalcMethod, 0);
    return s;
}

// ---- CRoiEntry -------------------------------------------------------------

std::string CRoiEntry::StatusText(int status)
{
    switch (status) {
    case ROI_STATUS_BAD: return "ROI Status Bad";
    case ROI_STATUS_MARGINAL: return "ROI Status Marginal";
    case ROI_STATUS_GOOD: return "ROI Status Good";
    default: return "ROI Status Invalid";
    }
}

// This works in place from left to right, so each channel after s uses its already-smoothed left
// neighbour. It needs at least three channels after clamping.
void CRoiEntry::Smooth3(double* y, int channels, int s, int e)
{
    s = std::max(s, 0);
    e = std::min(e, channels - 1);
    if (!y || e - s < 2)
        return;
    const double after = e + 1 < channels ? y[e + 1] : y[e];
    y[s] = (y[s] + y[s + 1] / 2.0) / 2.0;
    for (int i = s + 1; i < e; ++i)
        y[i] = (y[i] + (y[i - 1] + y[i + 1]) / 2.0) / 2.0;
    const double t = (y[e] + y[e - 1] / 2.0) / 2.0;
    y[e] = (t + after / 2.0) / 2.0;
}

// This applies the 1-4-6-4-1 kernel over 16 in place. The two channels at each end use truncated
// weights summing to 11/16 and 15/16. It needs at least five channels.
void CRoiEntry::Smooth5(double* y, int channels, int s, int e)
{
    s = std::max(s, 0);
    e = std::min(e, channels - 1);
    if (!y || e - s < 4)
        return;
    y[s] = (6 * y[s] + 4 * y[s + 1] + y[s + 2]) / 16.0;
    y[s + 1] = (4 * y[s] + 6 * y[s + 1] + 4 * y[s + 2] + y[s + 3]) / 16.0;
    for (int i = s + 2; i <= e - 2; ++i)
        y[i] = (y[i - 2] + 4 * y[i - 1] + 6 * y[i] + 4 * y[i + 1] + y[i + 2]) / 16.0;
    y[e - 1] = (y[e - 3] + 4 * y[e - 2] + 6 * y[e - 1] + 4 * y[e]) / 16.0;
    y[e] = (y[e - 2] + 4 * y[e - 1] + 6 * y[e]) / 16.0;
}

// 2.3548 turns a Gaussian sigma into its full width at half maximum; for example, a variance of 4
// gives 2.3548 * 2 = 4.71. The negated tests also return 0 when the sum or the area is NaN.
double CRoiEntry::VarianceFwhm(const double* net, int count, double c, double netArea)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (i - c) * (i - c) * net[i];
    if (!(sum > 0.0) || !(netArea != 0.0))
        return 0.0;
    const double v = sum / netArea;
    return v > 0.0 ? 2.3548 * std::sqrt(v) : 0.0;
}

void CRoiEntry::Calculate(const double* counts, int channels)
{
    Calculate(counts, channels, CRoiSettings::FromProfile());
}

void CRoiEntry::Calculate(const double* y, int n, const CRoiSettings& set)
{
    // Everything is reset first, so each early return leaves the region BAD with zero statistics.
    m_dGross = m_dNet = m_dCentroid = m_dUncertainty = 0.0;
    m_dFWHM = m_dHalfMax = m_dLeftEdge = m_dRightEdge = 0.0;
    m_nStatus = ROI_STATUS_BAD;
    if (!y || n <= 0)
        return;
    platform::ClearUpperVectorState();

    // The region as far as it lies inside the counts.
    int s = std::max(m_nStart, 0);
    int e = std::min(m_nEnd, n - 1);
    const int b = std::max(set.background_channels, 0);
    const bool gaussWidth = set.m_nFWHMCalcMethod == 3;
    const bool gaussCentroid = set.m_nCentroidCalcMethod == 2;

    double gc = 0.0, gw = 0.0, ga = 0.0;
    // The fit runs on the clamped range. After it, a range starting at channel 0 is moved to start
    // at 1 for the statistics below.
    if (gaussWidth || gaussCentroid) {
        if (s <= e) {
            GaussFitData fit;
            fit.start = s;
            fit.end = e;
            fit.nb = b;
            fit.channels = n;
            fit.counts = y;
            CGaussFit::Fit(fit);
            gc = fit.centroid;
            gw = fit.fwhm;
            ga = fit.area;
        }
        if (s <= 0) {
            s = 1;
            if (e < 1)
                e = std::min(1, n - 1);
        }
    }

    // L is the number of peak channels between the background wings. For example, region 100..120
    // with b=1 gives L=19; a region of at most 2b channels stays BAD.
    const int L = (e - s + 1) - 2 * b;
    if (L <= 0)
        return;

    double bL = 0.0, bR = 0.0;
    if (b > 0) {
        for (int i = 0; i < b; ++i) {
            bL += y[s + i];
            bR += y[e - b + 1 + i];
        }
        bL /= b;
        bR /= b;
    }
    // The background at peak channel i is bL + i*slope. With b=0 both means are 0, so net equals
    // gross.
    const double slope = (bR - bL) / L;

    std::vector<double> netv(static_cast<std::size_t>(L));
    double gross = 0.0, moment = 0.0, maxNet = 0.0;
    int iMax = 0;
    for (int i = 0; i < L; ++i) {
        const double v = y[s + b + i];
        const double net = v - (bL + i * slope);
        netv[static_cast<std::size_t>(i)] = net;
        gross += v;
        moment += i * net;
        // A tie keeps the first maximum, which is the channel from which the edge walks start.
        if (i == 0 || net > maxNet) {
            maxNet = net;
            iMax = i;
        }
    }
    // B is the trapezoid under the background line over the L channels.
    const double B = (bL + bR) / 2.0 * L;
    double net = gross - B;
    m_dGross = gross;

    double c = 0.0;
    // Method 1 takes the first channel at which the running net sum reaches half the total net. If
    // none does, c stays at L-1.
    if (set.m_nCentroidCalcMethod == 1) {
        double run = 0.0;
        c = L - 1;
        for (int i = 0; i < L; ++i) {
            run += netv[static_cast<std::size_t>(i)];
            if (run >= net / 2.0) {
                c = i;
                break;
            }
        }
    }
    // Significance test: net must be at least 50 and above 3*sqrt(B). For example, B=100 needs net
    // >= 50, while B=400 needs net > 60.
    if (net < 50.0 || net <= 3.0 * std::sqrt(B))
        return;
    if (set.m_nCentroidCalcMethod != 1)
        c = moment / net;
    // The centroid must lie strictly inside 0..L. A centroid at exactly peak channel 0, or a NaN,
    // stays BAD.
    if (!(c > 0.0) || !(c < L))
        return;

    m_nStatus = ROI_STATUS_MARGINAL;
    m_dCentroid = s + b + c;
    if (gaussCentroid && gc > 0.0)
        m_dCentroid = gc;
    m_dNet = net;
    // The uncertainty is a percentage. For example, gross 1000 and B 200 give sqrt(1200) = 34.64;
    // with net 800 that is 4.33%.
    m_dUncertainty = 100.0 * std::sqrt(gross + B) / net;
    if (gaussWidth && ga > 0.0 && gw > 0.0) {
        net = ga;
        m_dNet = ga;
        m_dUncertainty = 100.0 * std::sqrt(gross + B) / ga;
    }

    // Going through unsigned turns a negative level into about 4.29e9, so no region can reach
    // GOOD.
    const double goodLevel = static_cast<double>(static_cast<unsigned>(set.good_peak_level));
    if (net < goodLevel)
        return;

    // Method 5 measures the width at 0.61 of the maximum; every other method uses half.
    const double h = maxNet * (set.m_nFWHMCalcMethod == 5 ? 0.61 : 0.5);
    const double* nv = netv.data();
    int i = iMax;
    // This walks left to the first channel at or below h. Reaching past the start leaves the
    // region MARGINAL.
    while (i >= 0 && nv[i] > h)
        --i;
    if (i < 0)
        return;
    // A peak whose maximum is itself at or below the level has no rise.
    const double rise = i + 1 < L ? nv[i + 1] - nv[i] : 0.0;
    // The edge is linearly interpolated when the rise is at least 0.1. For example, nv[i]=40,
    // nv[i+1]=60 and h=50 give xL = i + 0.5.
    const double xL = rise >= 0.1 ? i + (h - nv[i]) / rise : i;
    m_dLeftEdge = s + b + xL;

    int j = iMax;
    while (j < L && nv[j] > h)
        ++j;
    if (j >= L)
        return;
    const double fall = j > 0 ? nv[j - 1] - nv[j] : 0.0;
    // The mirror of the left edge: it interpolates between j-1 and j. m_dRightEdge then equals s +
    // b + xR.
    const double xR = fall > 0.1 ? j - (h - nv[j]) / fall : j;

    m_dFWHM = xR - xL;
    m_dRightEdge = m_dLeftEdge + m_dFWHM;
    m_dHalfMax = h;
    m_nStatus = ROI_STATUS_GOOD;

    // The variance width needs the moment centroid, because it uses c as the distribution's mean.
    if (set.m_nFWHMCalcMethod == 4 && set.m_nCentroidCalcMethod == 0) {
        const double v = VarianceFwhm(nv, L, c, net);
        if (v > 0.0)
            m_dFWHM = v;
    }
    if (gaussWidth && gc > 0.0 && gw > 0.0 && ga > 0.0)
        m_dFWHM = gw;
}

// ---- CRoi ------------------------------------------------------------------

CRoi::~CRoi() = default;

// The covered total is summed in long long, so the limit test cannot overflow int. With starts
// 10,20,20,30, Add(20, …) lands at index 3, after the equal starts.
int CRoi::Add(int start, int end)
{
    if (start >= end || m_nCount >= ROI_COUNT_MAX ||
        CoveredChannels() + (static_cast<long long>(end) - start + 1) > ROI_CHANNELS_MAX)
        return -1;
    int index = 0;
    while (index < m_nCount && m_entries[static_cast<std::size_t>(index)].m_nStart <= start)
        ++index;
    InsertAt(index, start, end);
    return index;
}

long long CRoi::CoveredChannels() const
{
    long long covered = 0;
    for (int i = 0; i < m_nCount; ++i) {
        const CRoiEntry& r = m_entries[static_cast<std::size_t>(i)];
        // A region with end < start adds nothing instead of a negative count.
        covered += std::max(0LL, static_cast<long long>(r.m_nEnd) - r.m_nStart + 1);
    }
    return covered;
}

void CRoi::Append(int start, int end)
{
    InsertAt(m_nCount, start, end);
}

void CRoi::InsertAt(int index, int start, int end)
{
    index = std::clamp(index, 0, m_nCount);
    m_entries.insert(m_entries.begin() + index, CRoiEntry(start, end));
    ++m_nCount;
    // A selection at or after the insertion point moves up by one. -1 (no selection) stays -1.
    if (m_nSelected >= index)
        ++m_nSelected;
}

void CRoi::RemoveAt(int index)
{
    if (index < 0 || index >= m_nCount)
        return;
    m_entries.erase(m_entries.begin() + index);
    --m_nCount;
    if (m_nSelected == index)
        m_nSelected = -1;
    else if (m_nSelected > index)
        --m_nSelected;
}

void CRoi::RemoveAll()
{
    m_entries.clear();
    m_nCount = 0;
    m_nSelected = -1;
}

int CRoi::FindAt(int channel) const
{
    for (int i = 0; i < m_nCount; ++i) {
        const CRoiEntry& r = m_entries[static_cast<std::size_t>(i)];
        if (r.m_nStart <= channel && channel <= r.m_nEnd)
            return i;
    }
    return -1;
}

int CRoi::Find(int start, int end) const
{
    for (int i = 0; i < m_nCount; ++i) {
        const CRoiEntry& r = m_entries[static_cast<std::size_t>(i)];
        if (r.m_nStart == start && r.m_nEnd == end)
            return i;
    }
    return -1;
}

// The bound is m_nCount, not the vector's size. Append, InsertAt, RemoveAt and RemoveAll keep the
// two equal.
CRoiEntry& CRoi::ElementAt(int index)
{
    if (index < 0 || index >= m_nCount)
        throw std::invalid_argument("region index out of range");
    return m_entries[static_cast<std::size_t>(index)];
}

const CRoiEntry& CRoi::ElementAt(int index) const
{
    return const_cast<CRoi*>(this)->ElementAt(index);
}

void CRoi::CalculateAll(const double* counts, int channels)
{
    CalculateAll(counts, channels, CRoiSettings::FromProfile());
}

void CRoi::CalculateAll(const double* counts, int channels, const CRoiSettings& settings)
{
    platform::ClearUpperVectorState();
    // Without smoothing, each region is calculated on the counts directly. Calculate itself
    // handles null counts or no channels.
    if (settings.m_nFWHMCalcMethod != 1 || !counts || channels <= 0) {
        for (CRoiEntry& r : m_entries)
            r.Calculate(counts, channels, settings);
        return;
    }
    // The copy is not restored between regions. Channels shared by two regions are smoothed again
    // on the already-smoothed values, in list order.
    std::vector<double> work(counts, counts + channels);
    for (CRoiEntry& r : m_entries) {
        if (settings.m_nFWHMNoSmooths == 0)
            CRoiEntry::Smooth3(work.data(), channels, r.m_nStart, r.m_nEnd);
        else
            CRoiEntry::Smooth5(work.data(), channels, r.m_nStart, r.m_nEnd);
        r.Calculate(work.data(), channels, settings);
    }
}
