/*
 * Edits a copy of a spectrum's regions, kept apart from the spectrum until OK. Begin copies the
 * regions under the spectrum's lock and builds m_lines, one text line per region, at the same
 * index as that region in m_copy; every edit keeps the two in step and sets m_nSelected. Add and
 * Replace check the typed energies through ParseRegion, turn them into channels, and put the
 * region in with Insert. ReportEdited lends the copy to the spectrum only while a report runs, and
 * Apply hands it over for good.
 */
#include "spectrum/dialogs/RoiDlgLogic.h"

#include "core/Format.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/NumberText.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// Only the first kTextLimit (29) characters of the text are parsed; a failed parse comes back as
// infinity, which the callers test with isinf.
double ParseEnergyInRange(const std::string& text, double min, double max, const char* message)
{
    const std::string t = text.substr(0, CRoiDlgLogic::kTextLimit);
    return ParseDoubleInRange(t.c_str(), static_cast<int>(t.size()), min, max, message);
}

// The two energies joined by one tab, the form that LineFields splits again.
std::string LineOf(double start, double end)
{
    return numtext::General(start) + '\t' + numtext::General(end);
}

} // namespace

void CRoiDlgLogic::Begin(const CSpectrum& s)
{
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        // The spectrum's lock is held only while the regions are copied; the lines are built from
        // the copy after it is released.
        m_copy = s.m_roi;
    }
    m_lines.clear();
    for (int i = 0; i < m_copy.m_nCount; ++i) {
        const CRoiEntry& r = m_copy.ElementAt(i);
        // These lines come from the channels' energies, while lines that Add makes keep the
        // energies as they were typed.
        m_lines.push_back(LineOf(s.ChannelToEnergy(r.m_nStart), s.ChannelToEnergy(r.m_nEnd)));
    }
    m_nSelected = -1;
    m_nArmedEdit = ARMED_NONE;
}

void CRoiDlgLogic::EnergyLimits(const CSpectrum& s, double& lo, double& hi)
{
    // With a falling calibration the first channel has the highest energy, so min and max put the
    // limits in order: for example, 2000 and 0 give lo 0 and hi 2000.
    const double first = s.ChannelToEnergy(0);
    const double last = s.ChannelToEnergy(s.m_nChannels - 1);
    lo = std::min(first, last);
    hi = std::max(first, last);
}

bool CRoiDlgLogic::ParseRegion(const CSpectrum& s, const std::string& startText, const std::string& endText,
                               int& start, int& end, std::string& line) const
{
    double lo = 0.0;
    double hi = 0.0;
    EnergyLimits(s, lo, hi);
    const double startEnergy = ParseEnergyInRange(startText, lo, hi, "Invalid start position");
    if (std::isinf(startEnergy))
        return false;
    // The end's lower limit is the start energy, so an end below the start is refused with a
    // message.
    const double endEnergy = ParseEnergyInRange(endText, startEnergy, hi, "Invalid end position");
    if (std::isinf(endEnergy))
        return false;
    // A falling calibration gives the higher energy the lower channel.
    const int a = s.EnergyToChannel(startEnergy);
    const int b = s.EnergyToChannel(endEnergy);
    // For example, with a falling calibration a start of 100 may map to channel 900 and an end of
    // 200 to channel 800; the region becomes 800 to 900, while the line keeps 100 and 200 in the
    // order typed.
    start = std::min(a, b);
    end = std::max(a, b);
    line = LineOf(startEnergy, endEnergy);
    // Both energies can map to the same channel; the region is then dropped without a message.
    return start < end;
}

bool CRoiDlgLogic::Insert(int start, int end, const std::string& line)
{
    const int index = m_copy.Add(start, end);
    if (index < 0) {
        AfxMessageBox(CStringFormatter::Format("No more regions: a spectrum holds at most %d regions of interest, "
                                               "covering at most %lld channels together.",
                                               ROI_COUNT_MAX, ROI_CHANNELS_MAX),
                      MB_OK | MB_TOPMOST);
        return false;
    }
    // The line goes in at the index m_copy.Add returned, so m_lines stays in the same order as the
    // regions.
    m_lines.insert(m_lines.begin() + index, line);
    m_nSelected = index;
    return true;
}

BOOL CRoiDlgLogic::Add(const CSpectrum& s, const std::string& startText, const std::string& endText)
{
    int start = 0;
    int end = 0;
    std::string line;
    if (!ParseRegion(s, startText, endText, start, end, line))
        return FALSE;
    return Insert(start, end, line) ? TRUE : FALSE;
}

void CRoiDlgLogic::RemoveSelected()
{
    // Needs a valid m_nSelected; Remove and Replace check it before calling here.
    m_copy.RemoveAt(m_nSelected);
    m_lines.erase(m_lines.begin() + m_nSelected);
    m_nSelected = -1;
}

BOOL CRoiDlgLogic::Remove()
{
    if (m_nSelected < 0) {
        AfxMessageBox(res::LoadString(IDS_NO_REGION_SELECTED), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    RemoveSelected();
    return TRUE;
}

void CRoiDlgLogic::RemoveAll()
{
    m_copy.RemoveAll();
    m_lines.clear();
    m_nSelected = -1;
}

BOOL CRoiDlgLogic::Replace(const CSpectrum& s, const std::string& startText, const std::string& endText)
{
    if (m_nSelected < 0) {
        AfxMessageBox(res::LoadString(IDS_NO_REGION_SELECTED), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    int start = 0;
    int end = 0;
    std::string line;
    if (!ParseRegion(s, startText, endText, start, end, line))
        return FALSE;
    // The old region and its line are copied first because RemoveSelected erases them.
    const CRoiEntry old = m_copy.ElementAt(m_nSelected);
    const std::string oldLine = m_lines[static_cast<std::size_t>(m_nSelected)];
    RemoveSelected();
    if (Insert(start, end, line))
        return TRUE;
    // A wider region that does not fit leaves the old one as it was (which
    // fitted, and fits again in its own room).
    const int index = m_copy.Add(old.m_nStart, old.m_nEnd);
    if (index >= 0) {
        m_lines.insert(m_lines.begin() + index, oldLine);
        m_nSelected = index;
    }
    return FALSE;
}

void CRoiDlgLogic::LineFields(int index, std::string& start, std::string& end) const
{
    start.clear();
    end.clear();
    if (index < 0 || index >= static_cast<int>(m_lines.size()))
        return;
    const std::string& line = m_lines[static_cast<std::size_t>(index)];
    const std::size_t tab = line.find('\t');
    // A line with no tab gives the whole line as the start and leaves the end empty.
    start = line.substr(0, tab);
    if (tab != std::string::npos)
        end = line.substr(tab + 1);
}

bool CRoiDlgLogic::PositionFromPlot(const CSpectrum& s, int channel, std::string& text, int& nextArmed) const
{
    if (m_nArmedEdit != ARMED_START && m_nArmedEdit != ARMED_END)
        return false;
    text = numtext::General(s.ChannelToEnergy(channel));
    // Nothing is changed here; the caller stores nextArmed, so clicks alternate between the start
    // and end edits.
    nextArmed = m_nArmedEdit == ARMED_START ? ARMED_END : ARMED_START;
    return true;
}

CPeakReportRequest CRoiDlgLogic::DetailsRequest(CSpectrum& s)
{
    // The statistics are worked out again before the report reads them from the spectrum through
    // the pointer set below.
    s.CalculateRois();
    CPeakReportRequest request;
    request.title = "Regions of Interest Details";
    request.header = s.m_header.m_strPath + "  " + s.m_szStartTime;
    request.spectrum = &s;
    return request;
}

void CRoiDlgLogic::ReportEdited(CSpectrum& s, const std::function<void(const CPeakReportRequest&)>& run) const
{
    CRoi own;
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        own = s.m_roi;
        // The copy takes the place of the spectrum's regions, so DetailsRequest computes its
        // statistics on the copy and on the spectrum's counts.
        s.m_roi = m_copy;
    }
    // The lock is held only for the two swaps, not while run shows the report.
    run(DetailsRequest(s));
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        // The saved regions come back unchanged, with the statistics they had before the report.
        s.m_roi = own;
    }
}

void CRoiDlgLogic::Apply(CSpectrum& target) const
{
    {
        CSingleLock<CCriticalLock> lock(target.m_lock);
        target.m_roi = m_copy;
    }
    // Recalculated after the lock is released, then the plot and info pane are told to show the
    // new regions.
    target.CalculateRois();
    const CSpectrumHooks& hooks = SpectrumHooks();
    CallHook(hooks.invalidatePlot);
    CallHook(hooks.refreshInfo);
}
