/*
 * Applies the calibration editor's rules to m_copy. Each edit first parses and checks the typed
 * point, then changes the point array, and then Refresh refits and rebuilds the texts that the
 * window shows. A refused edit shows a topmost message box and leaves the copy unchanged. Points
 * are kept in ascending channel order. The equation is locked to linear once one point or none is
 * left, and unlocked only when more than two points exist.
 */
#include "spectrum/dialogs/CalibrateDlgLogic.h"

#include "core/Format.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/NumberText.h"
#include "spectrum/RoiTexts.h"
#include "spectrum/Spectrum.h"

#include <cmath>

namespace {

// The message comes from the string table and is shown with only an OK button, above other
// windows.
void Tell(unsigned id)
{
    AfxMessageBox(res::LoadString(id), MB_OK | MB_TOPMOST);
}

// What an edit of at most kTextLimit characters hands over.
std::string Limited(const std::string& text)
{
    return text.substr(0, CCalibrateDlgLogic::kTextLimit);
}

// The text is cut to kTextLimit characters, as the edit would cut it. Callers test the result with
// std::isinf to find a rejected entry.
double ParseInRange(const std::string& text, double min, double max, const char* message)
{
    const std::string t = Limited(text);
    return ParseDoubleInRange(t.c_str(), static_cast<int>(t.size()), min, max, message);
}

} // namespace

// Any nonzero equationType means quadratic. The selection starts cleared.
void CCalibrateDlgLogic::Begin(const CCalibrate& calibration, int equationType)
{
    m_copy.Copy(calibration);
    m_nSelected = -1;
    m_nEquation = equationType ? EQUATION_QUADRATIC : EQUATION_LINEAR;
    m_bEquationEnabled = true;
    if (m_copy.m_nPoints < 2)
        ForceLinear();
    Refresh();
}

// A fit runs only with two or more points; with fewer the copy is marked invalid and the selection
// is cleared. A failed fit also marks it invalid. Each line is the channel and value separated by
// a tab, and a deviation is added only while the fit is valid.
void CCalibrateDlgLogic::Refresh()
{
    m_lines.clear();
    if (m_copy.m_nPoints < 2) {
        m_nSelected = -1;
        m_copy.m_bValid = 0;
    } else if (!m_copy.Fit(m_nEquation)) {
        Tell(IDS_CALIBRATION_FAILED);
        m_copy.m_bValid = 0;
    }
    const bool valid = m_copy.m_bValid != 0;
    for (int i = 0; i < m_copy.m_nPoints && i < m_copy.GetSize(); ++i) {
        const CCalibrateEntry& e = m_copy.GetAt(i);
        std::string line = numtext::General(e.m_dChannel) + '\t' + numtext::General(e.m_dEnergy);
        if (valid) {
            double deviation = m_copy.ChannelToEnergy(e.m_dChannel) - e.m_dEnergy;
            // A point on the curve shows 0, not the rounding of the fit.
            if (std::fabs(deviation) < 1e-8 * std::fabs(e.m_dEnergy))
                deviation = 0.0;
            line += '\t' + numtext::General(deviation);
        }
        m_lines.push_back(line);
    }
    const bool quadratic = m_nEquation == EQUATION_QUADRATIC;
    if (valid) {
        // The linear equation puts a single space where the C term would be. An unfitted copy
        // shows the labels with no values.
        m_strCoefficients = "A=" + numtext::General(m_copy.m_dA) + "  B=" + numtext::General(m_copy.m_dB);
        m_strCoefficients += quadratic ? "  C=" + numtext::General(m_copy.m_dC) : std::string(" ");
    } else {
        m_strCoefficients = quadratic ? "A =        B =        C =" : "A =        B =";
    }
    m_bPlotEnabled = valid;
}

// For a spectrum of 1024 channels the channel must be between 0 and 1023. A duplicate is found by
// exact double equality, so 100 and 100.0001 count as different channels.
bool CCalibrateDlgLogic::ParsePoint(const std::string& channelText, const std::string& valueText, int channels,
                                    int exclude, double& channel, double& value) const
{
    channel = ParseInRange(channelText, 0.0, channels - 1.0, "Invalid channel!");
    if (std::isinf(channel))
        return false;
    value = ParseInRange(valueText, -kValueLimit, kValueLimit, "Invalid value!");
    if (std::isinf(value))
        return false;
    for (int i = 0; i < m_copy.m_nPoints && i < m_copy.GetSize(); ++i) {
        if (i != exclude && m_copy.GetAt(i).m_dChannel == channel) {
            Tell(IDS_CALIBRATION_POINT_DEFINED);
            return false;
        }
    }
    return true;
}

// The point is placed after every point whose channel is not greater than its own. For example,
// with channels 10, 50 and 90, a new channel 60 goes in at index 2.
void CCalibrateDlgLogic::InsertPoint(double channel, double value)
{
    int index = 0;
    while (index < m_copy.m_nPoints && index < m_copy.GetSize() && m_copy.GetAt(index).m_dChannel <= channel)
        ++index;
    m_copy.InsertAt(index, CCalibrateEntry{channel, value});
    m_nSelected = index;
    // With exactly two points the equation keeps its state, so after a forced linear it stays
    // linear and locked until a third point is added.
    if (m_copy.m_nPoints > 2)
        m_bEquationEnabled = true;
}

BOOL CCalibrateDlgLogic::Add(const std::string& channelText, const std::string& valueText, int channels)
{
    double channel = 0.0;
    double value = 0.0;
    if (!ParsePoint(channelText, valueText, channels, -1, channel, value))
        return FALSE;
    InsertPoint(channel, value);
    Refresh();
    return TRUE;
}

// Callers check first that m_nSelected is 0 or more.
void CCalibrateDlgLogic::RemoveSelected()
{
    m_copy.RemoveAt(m_nSelected);
    m_nSelected = -1;
    if (m_copy.m_nPoints <= 1)
        ForceLinear();
}

BOOL CCalibrateDlgLogic::Remove()
{
    if (m_nSelected < 0) {
        Tell(IDS_NO_CHANNEL_SELECTED);
        return FALSE;
    }
    RemoveSelected();
    Refresh();
    return TRUE;
}

// Points are removed from the end, and m_nPoints is then set to 0.
void CCalibrateDlgLogic::RemoveAll()
{
    while (m_copy.GetSize() > 0)
        m_copy.RemoveAt(m_copy.GetSize() - 1);
    m_copy.m_nPoints = 0;
    m_nSelected = -1;
    ForceLinear();
    Refresh();
}

// The old point is removed only after the new one passes ParsePoint, with the selected index
// excluded from the duplicate check. It is then inserted in channel order, so it can move to
// another row.
BOOL CCalibrateDlgLogic::Replace(const std::string& channelText, const std::string& valueText, int channels)
{
    if (m_nSelected < 0) {
        Tell(IDS_NO_CHANNEL_SELECTED);
        return FALSE;
    }
    double channel = 0.0;
    double value = 0.0;
    if (!ParsePoint(channelText, valueText, channels, m_nSelected, channel, value))
        return FALSE;
    RemoveSelected();
    InsertPoint(channel, value);
    Refresh();
    return TRUE;
}

void CCalibrateDlgLogic::ForceLinear()
{
    m_nEquation = EQUATION_LINEAR;
    m_bEquationEnabled = false;
}

// For example, "100\t5.89\t0.01" gives "100" and "5.89". A line without a tab gives the whole line
// as the channel and an empty value.
void CCalibrateDlgLogic::LineFields(int index, std::string& channel, std::string& value) const
{
    channel.clear();
    value.clear();
    if (index < 0 || index >= static_cast<int>(m_lines.size()))
        return;
    const std::string& line = m_lines[static_cast<std::size_t>(index)];
    const std::size_t tab = line.find('\t');
    channel = line.substr(0, tab);
    if (tab != std::string::npos) {
        const std::size_t next = line.find('\t', tab + 1);
        value = line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
    }
}

void CCalibrateDlgLogic::SetEquation(int equation)
{
    m_nEquation = equation ? EQUATION_QUADRATIC : EQUATION_LINEAR;
    Refresh();
}

// The label is set on a fresh CCalibrate built from m_copy, so m_copy itself is not changed.
void CCalibrateDlgLogic::Apply(CSpectrum& target, const std::string& units) const
{
    CCalibrate calibration;
    calibration.Copy(m_copy);
    calibration.m_strLabel = units;
    target.ReplaceCalibration(calibration);
}

std::string CCalibrateDlgLogic::ChannelText(double channel)
{
    return RoiValueText(channel);
}

// The selected region's index is checked against the region count while the spectrum's lock is
// held.
bool CCalibrateDlgLogic::CentroidChannel(const CSpectrum& s, double& channel)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    const CRoi& roi = s.m_roi;
    if (roi.m_nSelected < 0 || roi.m_nSelected >= roi.m_nCount)
        return false;
    channel = roi.ElementAt(roi.m_nSelected).m_dCentroid;
    return true;
}

int CCalibrateDlgLogic::CursorChannel(const CSpectrum& s, double cursor)
{
    return s.PlotXToChannel(cursor);
}
