/*
 * Computes the background test's report from a spectrum's counts and calibration, and offers it
 * for the clipboard through the prompter. The report checks ROIs, then calibration, then the peak
 * channel, in that order. It then measures the peak height, the mean background in a window and
 * the valley mean. Each ratio to the peak is added only when its denominator is positive. The
 * part-number conversion reads through CSVFile, then writes.
 */
#include "external/PlotTestTools.h"

#include "core/Format.h"
#include "external/CSVFile.h"
#include "platform/Prompter.h"
#include "spectrum/NumberText.h"
#include "spectrum/Spectrum.h"
#include "spectrum/TextClipboard.h"

#include <algorithm>

namespace {

// The energies of the test in the unit of the calibration.
struct Energies {
    double peak;
    double backgroundCentre;
    double backgroundHalfWidth;
    double valley;
};

Energies EnergiesFor(const std::string& autoCalValue)
{
    // A value such as "5895" lies above the threshold and selects the eV set; "5.895" selects the
    // same energies in keV.
    if (numtext::AtoF(autoCalValue) > CPlotTestTools::kElectronVoltThreshold)
        return {5895.0, 1000.0, 50.0, 5250.0};
    return {5.895, 1.0, 0.05, 5.25};
}

// Sum of channels first..last that exist (the spectrum's lock held).
double SumChannels(const CSpectrum& s, int first, int last)
{
    double sum = 0.0;
    // Channels outside 0..m_nChannels-1 are skipped, adding nothing to the sum.
    for (int c = std::max(first, 0); c <= last && c < s.m_nChannels; ++c)
        sum += s.m_pData[c];
    return sum;
}

int ClampChannel(int channel, const CSpectrum& s)
{
    // An empty spectrum clamps every channel to 0.
    return std::clamp(channel, 0, std::max(s.m_nChannels - 1, 0));
}

} // namespace

std::string CPlotTestTools::FormatNumber(double value, int decimals)
{
    if (decimals < 0)
        return CStringFormatter::Format("%f", value);
    return DoubleToLocaleString(value, decimals);
}

std::string CPlotTestTools::BackgroundReport(const CSpectrum& s, const std::string& autoCalValue)
{
    const Energies e = EnergiesFor(autoCalValue);
    std::string report = "Background Test Data\r\n--------------------\r\n";

    // The lock is held through every read of counts, ROIs and calibration until the report
    // returns.
    CSingleLock<CCriticalLock> lock(s.m_lock);
    if (s.m_roi.GetSize() == 0)
        return "No ROIs in spectrum.\r\n, Please calibrate before test.";
    if (!s.m_calibrate.m_bValid)
        return "Spectrum not calibrated.\r\n, Please calibrate before test.";
    const int pc = s.EnergyToChannel(e.peak);
    if (pc <= kLowestChannel)
        return "Spectrum not correctly calibrated.\r\nAlpha Peak channel error.\r\nPlease calibrate before test.\r\n";

    double peak = 0.0;
    // The peak is the highest count in the ten channels pc-5..pc+4; pc above kLowestChannel keeps
    // the start non-negative, and the end stops at the last channel.
    for (int c = pc - 5; c <= pc + 4 && c < s.m_nChannels; ++c)
        peak = std::max(peak, s.m_pData[c]);
    report += "Peak Counts \r\n" + FormatNumber(peak, 0) + "\r\n";
    // With no positive peak the ratios are skipped and only the peak count is reported.
    if (!(peak > 0.0))
        return report;

    // Whatever the calibration gives, the windows stay on the spectrum's
    // channels.
    const int lo = ClampChannel(s.EnergyToChannel(e.backgroundCentre - e.backgroundHalfWidth), s);
    const int hi = ClampChannel(s.EnergyToChannel(e.backgroundCentre + e.backgroundHalfWidth), s);
    if (lo <= kLowestChannel || hi <= lo)
        return report;
    // The background is the mean over the inclusive window: lo 190 and hi 210 average 21 channels.
    const double background = SumChannels(s, lo, hi) / (hi - lo + 1);
    if (background > 0.0)
        report += "\r\nPeak to Background (PB) \r\n" + FormatNumber(peak / background, 1) + "\r\n";
    else
        report += "No 1Kev AVE Counts Found\r\n";

    const int vc = ClampChannel(s.EnergyToChannel(e.valley), s);
    // The valley needs its lowest channel vc-1 above kLowestChannel; below that its line is left
    // out entirely.
    if (vc - 1 > kLowestChannel) {
        const double valley = SumChannels(s, vc - 1, vc + 1) / 3.0;
        if (valley > 0.0)
            report += "\r\nPeak to Valley (PV) \r\n" + FormatNumber(peak / valley, 1) + "\r\n";
        else
            report += "No Valley AVE Counts Found\r\n";
    }
    return report;
}

void CPlotTestTools::RunBackgroundTest(const CSpectrum* spectrum, const std::string& autoCalValue)
{
    if (!spectrum)
        return;
    OfferCopyToClipboard(kBackgroundCaption, BackgroundReport(*spectrum, autoCalValue));
}

bool CPlotTestTools::ConvertPartNumberTable(bool present, const std::string& csvPath, const std::string& target)
{
    // A table not found at start-up counts as success, with nothing written.
    if (!present)
        return true;
    CSVFile table;
    table.ReadFile(csvPath);
    const bool written = table.WriteIniFile(target);
    table.Clear();
    return written;
}

void CPlotTestTools::OfferCopyToClipboard(const std::string& caption, const std::string& text)
{
    const int answer = platform::GetPrompter().MessageBox(text + "\r\n\r\nCopy to Clipboard?", caption,
                                                          MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2);
    // MB_DEFBUTTON2 makes No the default, so only an explicit Yes copies.
    if (answer == IDYES)
        CopyTextToClipboard(caption, text);
}

void CPlotTestTools::CopyTextToClipboard(const std::string& caption, const std::string& text)
{
    // Without a clipboard nothing is copied and nothing is reported.
    if (ITextClipboard* clipboard = GetTextClipboard())
        clipboard->SetText(caption + "\r\n\r\n" + text + "\r\n");
}
