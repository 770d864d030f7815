// Conversions between plot positions, channels and energies, and the region
// edits the plot, the keys and the peak search make on a spectrum. Region
// edits and calculations hold the spectrum's lock, so they never overlap
// with the statistics the update thread computes; the plot is redrawn after
// the lock is released.
#include "spectrum/Spectrum.h"

#include "core/SProfile.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>

namespace {

// Read again on every conversion, so a change to the calibrate_enable setting applies at the next
// call; ProfileValue is also given 1.
int CalibrateEnable()
{
    return ProfileValue(&CSProfile::calibrate_enable, 1);
}

// Fetches a fresh plot view on each call. The cursor is in plot positions, which is why callers
// pass it through PlotXToChannel.
double CursorPosition()
{
    CPlotView view;
    GetPlotView(view);
    return view.cursor;
}

} // namespace

// The gain is clamped to 0..6, so the shift runs from 6 down to 0. For example, gain 2 gives shift
// 4, and each channel then spans 16 plot positions.
int CSpectrum::Shift() const
{
    return 6 - std::clamp(m_header.m_nGain, 0, 6);
}

// With shift 4, channel 10 starts at plot position 160.
int CSpectrum::ChannelToPlot(int channel) const
{
    // A left shift of a negative value is written as a multiplication.
    return channel * (1 << Shift());
}

// The arithmetic right shift rounds down. With shift 4, positions 160..175 all give channel 10,
// and -1 gives -1.
int CSpectrum::PlotToChannel(int position) const
{
    return position >> Shift();
}

int CSpectrum::PlotXToChannel(double x) const
{
    // Adding 0.5 and truncating rounds x to a position; for example, 159.6 becomes 160, which is
    // channel 10 at shift 4.
    const double r = x + 0.5;
    // Values beyond the int range saturate to INT_MAX or INT_MIN, because converting such a double
    // to int is undefined behaviour.
    const int position = r >= 2147483647.0 ? 2147483647 : r <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(r);
    return PlotToChannel(position);
}

double CSpectrum::PlotXToEnergy(double x) const
{
    return ChannelToEnergy(PlotXToChannel(x));
}

// The channel within 0 .. channels - 1.
static double ClampChannel(double channel, int channels)
{
    // The negated test also turns NaN into channel 0. With 1024 channels, 1500.3 becomes 1023.
    if (!(channel >= 0.0))
        channel = 0.0;
    if (channel >= channels)
        channel = channels - 1;
    return channel;
}

// Fractional channels such as centroids and edges are allowed here; only the range is clamped
// before the calibration is applied.
double CSpectrum::ChannelToEnergy(double channel) const
{
    return m_calibrate.ChannelToEnergy(ClampChannel(channel, m_nChannels), CalibrateEnable());
}

double CSpectrum::ChannelWidthToEnergy(double channel) const
{
    return m_calibrate.WidthToEnergy(ClampChannel(channel, m_nChannels), CalibrateEnable());
}

// The clamp comes after the conversion, so energies beyond either end map to channel 0 or to the
// last channel.
int CSpectrum::EnergyToChannel(double energy) const
{
    int channel = m_calibrate.EnergyToChannel(energy, CalibrateEnable());
    if (channel >= m_nChannels)
        channel = m_nChannels - 1;
    if (channel < 0)
        channel = 0;
    return channel;
}

int CSpectrum::GetFirstVisibleChannel() const
{
    CPlotView view;
    GetPlotView(view);
    return PlotToChannel(view.first);
}

int CSpectrum::GetLastVisibleChannel() const
{
    CPlotView view;
    GetPlotView(view);
    return PlotToChannel(view.last);
}

void CSpectrum::RedrawRange(int first, int last) const
{
    if (const auto& invalidate = SpectrumHooks().invalidateChannels)
        invalidate(ChannelToPlot(first), ChannelToPlot(last + 1));
}

// Out-of-range indices, including -1 for no selection, are ignored. This lets the selection
// methods pass a previous or candidate index without checking it.
void CSpectrum::RedrawRoi(int index) const
{
    int start, end;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        if (index < 0 || index >= m_roi.m_nCount)
            return;
        start = m_roi.ElementAt(index).m_nStart;
        end = m_roi.ElementAt(index).m_nEnd;
    }
    RedrawRange(start, end);
}

void CSpectrum::CalculateRois()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    // The channel count is clamped to the buffer maximum, so a corrupt count cannot make the
    // calculation read past m_pData.
    m_roi.CalculateAll(m_pData, std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX));
}

int CSpectrum::AddRoi(int start, int end)
{
    int index;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        // A negative result from m_roi.Add means the region was refused; it is reported as -1, and
        // nothing is calculated or redrawn.
        index = m_roi.Add(start, end);
        if (index < 0)
            return -1;
        m_roi.ElementAt(index).Calculate(m_pData, std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX));
    }
    if (IsActive() && ProfileValue(&CSProfile::show_all_roi, 1))
        RedrawRoi(index);
    return index;
}

void CSpectrum::DeleteRoi(int index)
{
    int start, end;
    bool wasSelected;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        // The bounds and the selection state are read before RemoveAt, since afterwards the index
        // refers to another region or to none.
        if (index < 0 || index >= m_roi.m_nCount)
            return;
        start = m_roi.ElementAt(index).m_nStart;
        end = m_roi.ElementAt(index).m_nEnd;
        wasSelected = m_roi.m_nSelected == index;
        m_roi.RemoveAt(index);
    }
    const bool redraw = IsActive() && (ProfileValue(&CSProfile::show_all_roi, 1) ||
                                       (ProfileValue(&CSProfile::show_roi, 1) && wasSelected));
    if (redraw)
        RedrawRange(start, end);
    if (wasSelected)
        RefreshInfoPane();
}

// Identical bounds return the same index with no redraw. Otherwise the region is deleted and then
// added, so the returned index can differ from index; an invalid index simply adds a new region.
int CSpectrum::ReplaceRoi(int index, int start, int end)
{
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        if (index >= 0 && index < m_roi.m_nCount) {
            const CRoiEntry& r = m_roi.ElementAt(index);
            if (r.m_nStart == start && r.m_nEnd == end)
                return index;
        }
    }
    DeleteRoi(index);
    return AddRoi(start, end);
}

void CSpectrum::SelectRoiAt(double x)
{
    const int channel = PlotXToChannel(x);
    int previous;
    int region;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        region = m_roi.FindAt(channel);
        // Clicking inside the region that is already selected, or outside every region when none
        // is selected, changes nothing and skips the redraw.
        if (region == m_roi.m_nSelected)
            return;
        previous = m_roi.m_nSelected;
        m_roi.m_nSelected = region;
    }
    if (IsActive() && ProfileValue(&CSProfile::show_roi, 1)) {
        RedrawRoi(previous);
        RedrawRoi(region);
    }
    RefreshInfoPane();
}

// With no selection, the first region in list order whose start lies right of the cursor is
// chosen. For example, with starts 100 and 300 and the cursor at channel 200, index 1 is chosen.
// Returns FALSE and keeps the selection when there is no such region.
BOOL CSpectrum::SelectNextRoi()
{
    const int cursorChannel = PlotXToChannel(CursorPosition());
    int previous, candidate;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        previous = m_roi.m_nSelected;
        if (previous < 0) {
            candidate = m_roi.m_nCount;
            for (int i = 0; i < m_roi.m_nCount; ++i) {
                if (m_roi.ElementAt(i).m_nStart > cursorChannel) {
                    candidate = i;
                    break;
                }
            }
        } else {
            candidate = previous + 1;
        }
        if (candidate >= m_roi.m_nCount)
            return FALSE;
        m_roi.m_nSelected = candidate;
    }
    RedrawRoi(previous);
    RedrawRoi(candidate);
    return TRUE;
}

// With no selection, the list is scanned from its end for a region ending left of the cursor. For
// example, with ends 150 and 400 and the cursor at 200, index 0 is chosen. Stepping back from
// index 0 yields -1 and returns FALSE.
BOOL CSpectrum::SelectPreviousRoi()
{
    const int cursorChannel = PlotXToChannel(CursorPosition());
    int previous, candidate;
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        previous = m_roi.m_nSelected;
        if (previous < 0) {
            candidate = -1;
            for (int i = m_roi.m_nCount - 1; i >= 0; --i) {
                if (m_roi.ElementAt(i).m_nEnd < cursorChannel) {
                    candidate = i;
                    break;
                }
            }
        } else {
            candidate = previous - 1;
        }
        if (candidate < 0 || candidate >= m_roi.m_nCount)
            return FALSE;
        m_roi.m_nSelected = candidate;
    }
    RedrawRoi(previous);
    RedrawRoi(candidate);
    return TRUE;
}
