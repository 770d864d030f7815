/*
 * Builds two calibration points for AutoCal and for the device's own values, checks them, and
 * hands them to CCalibrate::Fit before replacing the spectrum's calibration. AutoCalibrate reads
 * its points from the spectrum under the spectrum's lock, then checks and rounds them after
 * releasing it, and shows a message for most refusals; ApplyPaCalibration refuses silently. A
 * successful ApplyPaCalibration records the channel count and value group that
 * ShouldRequestPaCalibration compares against to skip a repeat request.
 */
#include "spectrum/AutoCalibration.h"

#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "platform/Prompter.h"
#include "spectrum/NumberText.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <cmath>
#include <utility>

namespace {

// The bound is inclusive, so an energy of exactly 1e100 still passes.
constexpr double kEnergyLimit = 1e100;

bool ChannelInRange(double c, int channels)
{
    // Inclusive at both ends: with 1024 channels, 0.0 and 1023.0 pass and 1023.01 fails; NaN fails
    // both comparisons.
    return c >= 0.0 && c <= channels - 1;
}

bool EnergyInRange(double e)
{
    // NaN and infinities fail this test.
    return std::fabs(e) <= kEnergyLimit;
}

// Gives s the calibration through (c1, e1) and (c2, e2) and refreshes the
// windows that show it: the select pane's axis texts, the info pane, the
// plot.
void Install(CSpectrum& s, double c1, double e1, double c2, double e2, const std::string& label, int equationType)
{
    CCalibrate calibration;
    calibration.m_strLabel = label;
    calibration.InsertAt(0, CCalibrateEntry{c1, e1});
    calibration.InsertAt(1, CCalibrateEntry{c2, e2});
    // With exactly two points Fit always fits a line, whatever equationType asks; its result is
    // not checked here.
    calibration.Fit(equationType);
    s.ReplaceCalibration(calibration);
}

// A channel as "%.2f" shows it.
double TwoDecimals(double channel)
{
    // Rounds through the text form so the fitted point is the channel the user sees: 100.456
    // becomes "100.46" and then 100.46.
    return numtext::AtoF(numtext::Fixed(channel, 2));
}

// The whole number at the start of a text (after blanks), 0 without one.
int LeadingNumber(const std::string& text)
{
    std::size_t i = text.find_first_not_of(" \t");
    int value = 0;
    // Stops at the first non-digit or once the value reaches 100000000, so the int cannot
    // overflow: "10V" gives 10, " 1V" gives 1, "V" gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

void Tell(const char* text)
{
    AfxMessageBox(text);
}

} // namespace

CAutoCalSettings CAutoCalSettings::FromProfile()
{
    // Without a profile, the struct's defaults stand.
    CAutoCalSettings s;
    if (const CSProfile* profile = ContextProfile()) {
        const CSProfile& p = *profile;
        s.method = p.AutoCalMethod;
        s.value = p.AutoCalValue;
        s.value2 = p.AutoCalValue2;
        s.units = p.AutoCalUnits;
        s.equationType = p.m_nCalibEquationType;
    }
    return s;
}

BOOL CAutoCalibration::AutoCalibrate(CSpectrum& s)
{
    CPlotView view;
    GetPlotView(view);
    return AutoCalibrate(s, CAutoCalSettings::FromProfile(), view.cursor);
}

BOOL CAutoCalibration::AutoCalibrate(CSpectrum& s, const CAutoCalSettings& set, double cursor)
{
    // For methods 0 and 1, c1 and e1 stay 0, so the second point is the origin (channel 0, energy
    // 0).
    double c1 = 0.0, e1 = 0.0, c2 = 0.0, e2 = 0.0;
    bool wrongRegions = false;
    {
        // The lock covers only reading regions and mapping the cursor; wrongRegions defers the
        // message until the lock is released.
        CSingleLock<CCriticalLock> lock(s.m_lock);
        switch (set.method) {
        case 0: {
            const int selected = s.m_roi.m_nSelected;
            // No selected region returns FALSE without a message.
            if (selected < 0 || selected >= s.m_roi.m_nCount)
                return FALSE;
            c2 = s.m_roi.ElementAt(selected).m_dCentroid;
            e2 = numtext::AtoF(set.value);
            break;
        }
        case 1:
            c2 = s.PlotXToChannel(cursor);
            e2 = numtext::AtoF(set.value);
            break;
        case 2: {
            // Two regions whose statistics gave a centroid (a bad region has
            // none: its centroid reads 0).
            const CRoi& roi = s.m_roi;
            if (roi.m_nCount != 2 || roi.ElementAt(0).m_nStatus < ROI_STATUS_MARGINAL ||
                roi.ElementAt(1).m_nStatus < ROI_STATUS_MARGINAL) {
                wrongRegions = true;
                break;
            }
            c1 = roi.ElementAt(0).m_dCentroid;
            c2 = roi.ElementAt(1).m_dCentroid;
            // Sorted so the lower-channel region is paired with value and the higher one with
            // value2.
            if (c2 < c1)
                std::swap(c1, c2);
            e1 = numtext::AtoF(set.value);
            e2 = numtext::AtoF(set.value2);
            break;
        }
        // An unknown method returns FALSE without a message.
        default: return FALSE;
        }
    }
    if (wrongRegions) {
        Tell("Cannot AutoCal - Wrong Number of Valid ROIs");
        return FALSE;
    }
    const int channels = s.m_nChannels;
    if (!ChannelInRange(c1, channels) || !ChannelInRange(c2, channels)) {
        Tell("Invalid calibration channel!");
        return FALSE;
    }
    // For methods 0 and 1 a value that reads as 0 falls back to 5.89; method 2 keeps a zero
    // energy.
    if (set.method != 2 && e2 == 0.0)
        e2 = 5.89;
    if (!EnergyInRange(e1) || !EnergyInRange(e2)) {
        Tell("Invalid calibration value!");
        return FALSE;
    }
    // Equality is tested after rounding, so centroids 100.001 and 100.004 both become 100.00 and
    // are refused; with methods 0 and 1 a c2 that rounds to 0.00 meets the origin point and is
    // refused.
    c1 = TwoDecimals(c1);
    c2 = TwoDecimals(c2);
    // Two points on one channel give no line.
    if (c1 == c2) {
        Tell("Invalid calibration channel!");
        return FALSE;
    }
    std::string label = TrimWhite(set.units);
    // Units that are empty after trimming fall back to keV.
    if (label.empty())
        label = "keV";
    Install(s, c1, e1, c2, e2, label, set.equationType);
    return TRUE;
}

int CAutoCalibration::GainGroup(const std::string& gainText)
{
    const int value = LeadingNumber(gainText);
    // 10 counts as 2 so that a 10V gain matches the group 2 that ApplyPaCalibration records for
    // offset 4.
    return value == 10 ? 2 : value;
}

int CAutoCalibration::GroupOffset(const std::string& gainText)
{
    switch (LeadingNumber(gainText)) {
    case 1: return 0;
    case 10: return 4;
    default: return -1;
    }
}

bool CAutoCalibration::ShouldRequestPaCalibration(bool checkFirst, const CPaCalDevice& d) const
{
    if (!d.connected || d.deviceType != kPaCalDeviceType || d.optionCode != 1 || d.usePaCal != 1)
        return false;
    // The skip needs both the channel count and the group to match; before any apply both members
    // are 0.
    if (checkFirst && d.channelCount == m_nPaCalChannels && GainGroup(d.gainA) == m_nPaCalGroup)
        return false;
    return true;
}

BOOL CAutoCalibration::ApplyPaCalibration(CSpectrum* target, int groupOffset, const double values[8],
                                          int deviceChannels, int equationType)
{
    if (!target || !values || (groupOffset != 0 && groupOffset != 4) || deviceChannels <= 0)
        return FALSE;
    // Device channels are on an 8192-channel scale: for a 2048-channel device the scale is 0.25,
    // so a value of 4000 becomes channel 1000.
    const double scale = deviceChannels / static_cast<double>(kDeviceScaleChannels);
    const double e1 = values[groupOffset];
    const double c1 = values[groupOffset + 1] * scale;
    const double e2 = values[groupOffset + 2];
    const double c2 = values[groupOffset + 3] * scale;
    // Any failed check returns FALSE without a message and leaves the remembered values unchanged.
    if (!ChannelInRange(c1, deviceChannels) || !ChannelInRange(c2, deviceChannels) || c1 == c2 ||
        !EnergyInRange(e1) || !EnergyInRange(e2))
        return FALSE;
    Install(*target, c1, e1, c2, e2, "mV", equationType);
    m_nPaCalChannels = deviceChannels;
    // Offset 0 records group 1 and offset 4 records group 2, matching GainGroup's results for 1V
    // and 10V.
    m_nPaCalGroup = groupOffset / 4 + 1;
    return TRUE;
}
