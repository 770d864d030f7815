#include "spectrum/PeakSearch.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "platform/Prompter.h"
#include "platform/VectorState.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Lib.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// A work array of the private heap (or of the free store when the model has
// no heap: tools, fuzzing); null when it cannot be had.
template <typename T>
class WorkArray {
public:
    explicit WorkArray(int count)
    {
        if (count <= 0 || count > INT_MAX / static_cast<int>(sizeof(T)))
            return;
        if (SpectrumContext().heap) {
            m_data = static_cast<T*>(ContextAlloc(count * static_cast<int>(sizeof(T)), 0));
            m_heap = true;
        } else {
            m_own.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
            m_data = m_own.get();
        }
    }
    ~WorkArray()
    {
        if (m_heap && m_data)
            ContextFree(m_data);
    }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    T* get() const { return m_data; }

private:
    T* m_data = nullptr;
    bool m_heap = false;
    std::unique_ptr<T[]> m_own;
};

CSpectrum* Active()
{
    const CSpectraList* list = SpectrumContext().spectraList;
    return list ? list->m_pActive : nullptr;
}

void InvalidatePlot()
{
    if (const auto& invalidate = SpectrumHooks().invalidatePlot)
        invalidate();
}

void SetMarkers(const CRoi* peaks)
{
    if (const auto& set = SpectrumHooks().setPeakMarkers)
        set(peaks);
}

} // namespace

int CPeakSearch::PeakSearch(int first, int last, [[maybe_unused]] int backgroundChannels, double width,
                            double sensitivity, const double* y, int channels, CRoi& results)
{
    results.RemoveAll();
    if (!y || first < 0 || last >= channels || last < first)
        return 0;
    platform::ClearUpperVectorState();
    const int N = last - first + 1;
    const int W = static_cast<int>(width + 0.5);
    const int h = static_cast<int>(width / 2.0 + 0.5);
    if (!(width > 0.0) || W <= 0 || width > static_cast<double>(INT_MAX / 4))
        return 0;
    const int M = N - 2 * h - W;
    if (M <= 0)
        return 0;

    WorkArray<double> filter(N);
    WorkArray<int> candidates(N);
    double* const F = filter.get();
    int* const cand = candidates.get();
    if (!F || !cand)
        return 0;

    // Position k covers range indices k+1..k+2h+W: h wing, W centre, h wing
    // channels, with the filter r*sum(centre) - sum(wings), r = 2h/W, and
    // its variance G = r^2*sum(centre) + sum(wings).
    //
    // The filter belongs to the counts less the background line through the
    // means of backgroundChannels channels at each end of the range. It has
    // zero area and is symmetric, so a straight line adds exactly nothing to
    // it: it is summed from the counts themselves, from the running sums of
    // the centre C and of the whole window S. F holds it times W,
    // (2h+W)*C - W*S, which is exact for whole counts, so equal filter
    // values stay equal for the walks to the minima. The background channels
    // therefore change nothing here, and no number of them (0, or more than
    // the range holds) makes the search read outside the range.
    //
    // G comes from the raw counts, the Poisson variance of the filter: the
    // background-corrected counts scatter around 0 and would make nearly
    // every maximum significant. A filter value v (times W) is significant
    // at position m when v >= 0 and v^2 >= sensitivity^2 * W * W^2 * G[m],
    // the right side being A*C + B*S.
    const double r = 2.0 * h / W;
    const double B = sensitivity * sensitivity * W * W * W;
    const double A = B * (r * r - 1.0);
    const double centreWeight = 2.0 * h + W;
    const double* const base = y + first;
    auto threshold = [&](int k) {
        double centre = 0.0, window = 0.0;
        for (int i = k + 1; i <= k + 2 * h + W; ++i) {
            window += base[i];
            if (i > k + h && i <= k + h + W)
                centre += base[i];
        }
        return A * centre + B * window;
    };
    auto significant = [&](int m, double value) { return value >= 0.0 && value * value >= threshold(m); };

    // One pass: the filter at every position, and the positions where its
    // own value is large enough to be significant (few, all near peaks and
    // deep minima) as candidates.
    double centre = 0.0, window = 0.0;
    for (int i = 1; i <= 2 * h + W; ++i) {
        window += base[i];
        if (i > h && i <= h + W)
            centre += base[i];
    }
    int nCandidates = 0;
    for (int k = 0; k < M; ++k) {
        const double f = centreWeight * centre - W * window;
        F[k] = f;
        // Without a branch that follows the noise: the sign is checked when
        // the candidates are read (a deep minimum passes this test too).
        cand[nCandidates] = k;
        nCandidates += f * f >= A * centre + B * window;
        if (k + 1 < M) {
            const double* b = base + k + 1;
            window += b[2 * h + W] - b[0];
            centre += b[h + W] - b[h];
        }
    }

    // The scan steps k from 1 with a current value v: while F rises v
    // follows it; otherwise m = k-1 holds a maximum v, taken when m >= 1 and
    // v is significant at m. Away from a peak v is F[k-1], so the next
    // maximum taken is the first candidate m >= k-1 with F[m] >= 0 and
    // F[m+1] <= F[m].
    // Right after a peak the scan resumes two positions past the right
    // minimum, with v the minimum's value, and takes that step unconditionally.
    auto channelOf = [&](int k) { return first + k + 1 + h + W / 2; };
    int next = 0; // the next candidate to look at
    int k = 1;
    bool resumed = false;
    double v = F[0];
    while (k < M) {
        int m;
        if (!resumed) {
            const int from = std::max(k - 1, 1);
            m = -1;
            for (; next < nCandidates; ++next) {
                const int c = cand[next];
                if (c >= from && c + 1 < M && F[c] >= 0.0 && !(F[c + 1] > F[c])) {
                    m = c;
                    break;
                }
            }
            if (m < 0)
                break;
            v = F[m];
        } else {
            if (F[k] > v || !(k - 1 >= 1 && significant(k - 1, v))) {
                v = F[k];
                ++k;
                resumed = false;
                continue;
            }
            m = k - 1;
        }
        // The minima on both sides: walk while the filter does not rise.
        double taken = v;
        int j = m - 1;
        while (j >= 0 && F[j] <= taken)
            taken = F[j--];
        const int leftMin = j + 1;
        taken = v;
        j = m + 1;
        while (j < M && F[j] <= taken)
            taken = F[j++];
        const int rightMin = j - 1;
        results.Append(channelOf(leftMin), channelOf(rightMin));
        if (rightMin >= M - 1)
            break;
        v = F[rightMin];
        k = rightMin + 2;
        resumed = true;
    }

    if (results.m_nCount > 0) {
        results.CalculateAll(y, channels);
        for (int i = results.m_nCount - 1; i >= 0; --i)
            if (results.ElementAt(i).m_nStatus == ROI_STATUS_BAD)
                results.RemoveAt(i);
    }
    return results.m_nCount;
}

// ---- the dialog's model ----------------------------------------------------

void CPeakSearch::Begin()
{
    m_dSensitivity = ProfileValue(&CSProfile::peak_search_sens, 5.0);
    m_nWidth = ProfileValue(&CSProfile::peak_width, 5);
    m_results.RemoveAll();
    m_bChanged = 0;
    if (CSpectrum* s = Active()) {
        m_dStart = s->ChannelToEnergy(s->GetFirstVisibleChannel());
        m_dEnd = s->ChannelToEnergy(s->GetLastVisibleChannel());
        CSingleLock<CCriticalLock> lock(s->m_lock);
        m_savedRoi = s->m_roi;
    } else {
        m_savedRoi.RemoveAll();
    }
}

void CPeakSearch::End(BOOL ok)
{
    ClearMarkers(true);
    if (ok) {
        if (CSProfile* profile = ContextProfile()) {
            profile->peak_width = m_nWidth;
            profile->peak_search_sens = m_dSensitivity;
        }
    } else if (m_bChanged) {
        if (CSpectrum* s = Active()) {
            {
                CSingleLock<CCriticalLock> lock(s->m_lock);
                s->m_roi = m_savedRoi;
            }
            InvalidatePlot();
            RefreshInfoPane();
        }
        m_bChanged = 0;
    }
}

bool CPeakSearch::SettingsValid() const
{
    return m_dSensitivity >= kMinSensitivity && m_dSensitivity <= kMaxSensitivity && m_nWidth >= kMinWidth &&
           m_nWidth <= kMaxWidth;
}

void CPeakSearch::ClearMarkers(bool redraw)
{
    const bool had = m_bMarkersShown;
    SetMarkers(nullptr);
    m_bMarkersShown = false;
    if (had && redraw)
        InvalidatePlot();
}

int CPeakSearch::SearchAll()
{
    CSpectrum* s = Active();
    return Search(0, s ? s->m_nChannels - 1 : -1);
}

int CPeakSearch::SearchRange()
{
    CSpectrum* s = Active();
    if (!s)
        return Search(0, -1);
    return Search(s->EnergyToChannel(m_dStart), s->EnergyToChannel(m_dEnd));
}

int CPeakSearch::Search(int first, int last)
{
    if (!SettingsValid())
        return -1;
    CSpectrum* s = Active();
    // A range must lie inside the spectrum and run forward.
    if (!s || first < 0 || last > s->m_nChannels - 1 || first >= last) {
        AfxMessageBox(res::LoadString(IDS_INVALID_RANGE));
        return -1;
    }
    const bool hadMarkers = m_bMarkersShown;
    ClearMarkers(false);
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        PeakSearch(first, last, ProfileValue(&CSProfile::background_channels, 1), m_nWidth, m_dSensitivity,
                   s->m_pData, std::clamp(s->m_nChannels, 0, SPECTRUM_CHANNELS_MAX), m_results);
    }
    if (m_results.m_nCount == 0) {
        AfxMessageBox(res::LoadString(IDS_NO_VALID_PEAKS));
        if (hadMarkers)
            InvalidatePlot();
        return 0;
    }

    // The report shows the results as the spectrum's regions; the spectrum
    // gets its own back afterwards.
    CRoi own;
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        own = s->m_roi;
        s->m_roi = m_results;
    }
    InvalidatePlot();
    if (runReport) {
        CPeakReportRequest request;
        request.title = "Peak Search Results";
        request.header = CStringFormatter::Format("%s  %s", s->m_header.m_strPath.c_str(), s->m_szStartTime);
        const CLib* lib = SpectrumContext().lib;
        if (lib && lib->m_nLines > 0 && ProfileValue(&CSProfile::calibrate_enable, 1))
            request.libraryLine = lib->m_strFileName;
        request.spectrum = s;
        runReport(request);
    }
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        s->m_roi = own;
    }
    SetMarkers(&m_results);
    m_bMarkersShown = true;
    return m_results.m_nCount;
}

void CPeakSearch::AddResults()
{
    CSpectrum* s = Active();
    if (!s)
        return;
    for (int i = 0; i < m_results.m_nCount; ++i) {
        const CRoiEntry& r = m_results.ElementAt(i);
        // A region the spectrum holds already is not added a second time:
        // the results pressed in again, or a result found before.
        bool held;
        {
            CSingleLock<CCriticalLock> lock(s->m_lock);
            held = s->m_roi.Find(r.m_nStart, r.m_nEnd) >= 0;
        }
        if (!held && s->AddRoi(r.m_nStart, r.m_nEnd) >= 0)
            m_bChanged = 1;
    }
}

bool CPeakSearch::HoldsAllResults(bool andNothingElse) const
{
    CSpectrum* s = Active();
    if (!s)
        return false;
    CSingleLock<CCriticalLock> lock(s->m_lock);
    for (int i = 0; i < m_results.m_nCount; ++i) {
        const CRoiEntry& r = m_results.ElementAt(i);
        if (s->m_roi.Find(r.m_nStart, r.m_nEnd) < 0)
            return false;
    }
    if (andNothingElse)
        for (int i = 0; i < s->m_roi.m_nCount; ++i) {
            const CRoiEntry& r = s->m_roi.ElementAt(i);
            if (m_results.Find(r.m_nStart, r.m_nEnd) < 0)
                return false;
        }
    return true;
}

bool CPeakSearch::CanAddResults() const
{
    return Active() && m_results.m_nCount > 0 && !HoldsAllResults(false);
}

bool CPeakSearch::CanReplaceWithResults() const
{
    return Active() && m_results.m_nCount > 0 && !HoldsAllResults(true);
}

void CPeakSearch::AddToRoiList()
{
    AddResults();
}

void CPeakSearch::ReplaceRoiList()
{
    CSpectrum* s = Active();
    if (!s)
        return;
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        s->m_roi.RemoveAll();
    }
    // The regions that went are drawn no longer.
    InvalidatePlot();
    AddResults();
    // The selected region went with the others: the one under the cursor,
    // if any, is selected now, and the info pane shows its statistics, or
    // none, instead of those of a region that is no more.
    CPlotView view;
    GetPlotView(view);
    s->SelectRoiAt(view.cursor);
    RefreshInfoPane();
}

bool CPeakSearch::CanShowDetails() const
{
    const CSpectrum* s = Active();
    return s && s->m_roi.m_nCount > 0;
}

void CPeakSearch::RoiDetails()
{
    CSpectrum* s = Active();
    if (!s || s->m_roi.m_nCount < 1)
        return;
    s->CalculateRois();
    if (runReport) {
        CPeakReportRequest request;
        request.title = "Regions of Interest Details";
        request.spectrum = s;
        runReport(request);
    }
}
