/*
 * Edits a spectrum's regions of interest from mouse drags and the grow and shrink keys, and works
 * out the F8 threshold. Each read of the region list holds the spectrum's lock. Changes go through
 * AddRoi, ReplaceRoi and DeleteRoi, and a drag keeps the returned index for its next update.
 */
#include "app/plot/PlotInput.h"

#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cstdlib>

namespace {

// False for an index out of range. In that case start and end keep the caller's values.
bool RoiBounds(const CSpectrum& s, int index, int& start, int& end)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    if (index < 0 || index >= s.m_roi.m_nCount)
        return false;
    start = s.m_roi.ElementAt(index).m_nStart;
    end = s.m_roi.ElementAt(index).m_nEnd;
    return true;
}

int RoiAt(const CSpectrum& s, int channel)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    return s.m_roi.FindAt(channel);
}

} // namespace

// The first region with an edge within 2 channels wins. For region 100..200, a press at 198 moves
// the end edge and keeps 100 fixed.
CPlotInput::RoiDrag CPlotInput::BeginRoiDrag(const CSpectrum& s, int channel)
{
    RoiDrag d;
    d.anchor = channel;
    CSingleLock<CCriticalLock> lock(s.m_lock);
    for (int i = 0; i < s.m_roi.m_nCount; ++i) {
        const CRoiEntry& r = s.m_roi.ElementAt(i);
        const bool nearStart = std::abs(channel - r.m_nStart) < 3;
        const bool nearEnd = std::abs(channel - r.m_nEnd) < 3;
        if (!nearStart && !nearEnd)
            continue;
        d.edge = true;
        d.edited = i;
        d.endEdge = nearStart ? 0 : 1;
        d.anchor = nearStart ? r.m_nEnd : r.m_nStart;
        break;
    }
    return d;
}

void CPlotInput::UpdateRoiDrag(CSpectrum& s, int channel, RoiDrag& d)
{
    const int a = d.anchor;
    const int c = channel;
    // A new region: the first update adds it, and later ones replace it. With anchor 50 and
    // channel 40 the region is 40..50.
    if (!d.edge) {
        const int lo = std::min(a, c), hi = std::max(a, c);
        d.edited = d.edited < 0 ? s.AddRoi(lo, hi) : s.ReplaceRoi(d.edited, lo, hi);
        return;
    }
    const int start = d.endEdge ? a : c;
    const int end = d.endEdge ? c : a;
    // An edge moved onto or past the fixed one deletes the region. Dragging back reopens it: with
    // anchor 100 moving the end, 95 deletes it and 120 adds 100..120.
    if (start >= end) {
        if (d.edited >= 0)
            s.DeleteRoi(d.edited);
        d.edited = -1;
    } else if (d.edited < 0) {
        if (end >= 1)
            d.edited = s.AddRoi(start, end);
    } else {
        d.edited = s.ReplaceRoi(d.edited, start, end);
    }
}

// For region 10..20 and ch 15, U gives 10..21 and returns 21. Ctrl+U gives 10..14. The old region
// is deleted first, so -1 means it is gone.
int CPlotInput::GrowRoiRight(CSpectrum& s, int ch, bool ctrl)
{
    const int k = RoiAt(s, ch);
    int start = ch, end = ch;
    if (k >= 0 && RoiBounds(s, k, start, end))
        s.DeleteRoi(k);
    if (ctrl)
        end = std::min(end, ch) - 1;
    else
        end = end + 1;
    if (start > end)
        return -1;
    s.AddRoi(start, end);
    return end;
}

// For region 10..20 and ch 15, ctrl gives 16..20.
int CPlotInput::GrowRoiLeft(CSpectrum& s, int ch, bool ctrl)
{
    const int k = RoiAt(s, ch);
    int start = ch, end = ch;
    // The old region's strip is redrawn and the info pane refreshed as for
    // any deleted region, so no stale shading stays behind.
    if (k >= 0 && RoiBounds(s, k, start, end))
        s.DeleteRoi(k);
    if (ctrl)
        start = std::max(start, ch) + 1;
    else
        start = start - 1;
    if (start > end)
        return -1;
    s.AddRoi(start, end);
    return start;
}

bool CPlotInput::SlowThreshold(int cursorChannel, int deviceType, int mcaChannels, double& percent, int& code)
{
    int ch = cursorChannel == 0 ? 1 : cursorChannel;
    if (deviceType < 1)
        return false;
    ch = ch + 1;
    if (mcaChannels < 1)
        return false;
    double t = 100.0 * ch / mcaChannels;
    int v = static_cast<int>(t / 100.0 * 1024.0 + 0.5);
    if (v > 250) {
        v = 250;
        t = 24.9;
    }
    if (v < 0 || v > 255)
        return false;
    percent = t;
    code = v;
    return true;
}
