// The spectrum as tab-separated clipboard text, and the library match of a
// region.
#include "spectrum/Spectrum.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "spectrum/Lib.h"
#include "spectrum/NumberText.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/RoiTexts.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/TextClipboard.h"

#include <algorithm>

namespace {

// A missing library and a library with no lines are both treated as not loaded.
bool LibraryLoaded()
{
    const CLib* lib = SpectrumContext().lib;
    return lib && lib->m_nLines > 0;
}

} // namespace

// Each cell is followed by a tab, or by a newline when it ends the row, so rows never carry a
// trailing tab.
void CSpectrum::CopyAsTextCell(std::string& text, const std::string& cell, BOOL endOfLine)
{
    text += cell;
    text += endOfLine ? '\n' : '\t';
}

std::string CSpectrum::MatchLibraryLine(double width, double energy) const
{
    // Without a library the Element cell reads "None". Otherwise the match uses the library_sens
    // setting (10.0 is also given) and whether calibration is enabled.
    if (!LibraryLoaded())
        return "None";
    return SpectrumContext().lib->MatchText(width, energy, ProfileValue(&CSProfile::library_sens, 10.0),
                                           ProfileValue(&CSProfile::calibrate_enable, 1) != 0);
}

std::string CSpectrum::BuildClipboardText()
{
    // The whole text is built under the lock, so the header, regions and channel data all come
    // from one state of the spectrum.
    CSingleLock<CCriticalLock> lock(m_lock);
    std::string t;
    CopyAsTextCell(t, "Filename:  " + m_header.m_strPath, TRUE);
    CopyAsTextCell(t, "Description:  " + m_header.m_strDescription, TRUE);
    CopyAsTextCell(t, std::string("TimeStamp:  ") + m_szStartTime, TRUE);

    if (m_calibrate.m_bValid) {
        CopyAsTextCell(t, "", TRUE);
        CopyAsTextCell(t, "Calibration Information", TRUE);
        CopyAsTextCell(t, "Label:  " + m_calibrate.m_strLabel, TRUE);
        CopyAsTextCell(t, "Channel", FALSE);
        CopyAsTextCell(t, "Value", TRUE);
        // Taking the smaller of the point count and the stored size keeps the loop inside the
        // stored calibration points.
        const int points = std::min(m_calibrate.m_nPoints, m_calibrate.GetSize());
        for (int i = 0; i < points; ++i) {
            CopyAsTextCell(t, numtext::General(m_calibrate.GetAt(i).m_dChannel), FALSE);
            CopyAsTextCell(t, numtext::General(m_calibrate.GetAt(i).m_dEnergy), TRUE);
        }
        CopyAsTextCell(t, "A", FALSE);
        CopyAsTextCell(t, "B", FALSE);
        CopyAsTextCell(t, "C", TRUE);
        CopyAsTextCell(t, numtext::General(m_calibrate.m_dA), FALSE);
        CopyAsTextCell(t, numtext::General(m_calibrate.m_dB), FALSE);
        CopyAsTextCell(t, numtext::General(m_calibrate.m_dC), TRUE);
    }

    if (m_roi.m_nCount > 0) {
        // Region statistics are recalculated first, so the areas and centroids match the current
        // counts.
        CalculateRois();
        // The Element column appears only when a library is loaded and calibration is enabled. In
        // that case the Status cell no longer ends the row, and every row gets one more cell.
        const bool element = LibraryLoaded() && ProfileValue(&CSProfile::calibrate_enable, 1);
        CopyAsTextCell(t, "", TRUE);
        CopyAsTextCell(t, "ROI Information", TRUE);
        for (const char* h : {"Start", "End"})
            CopyAsTextCell(t, h, FALSE);
        CopyAsTextCell(t,
                       RoiWidthHeading(ProfileValue(&CSProfile::m_nFWHMCalcMethod, 0),
                                       ProfileValue(&CSProfile::m_nFWHMNoSmooths, 0)),
                       FALSE);
        CopyAsTextCell(t, "Net Area", FALSE);
        CopyAsTextCell(t, "Gross Area", FALSE);
        CopyAsTextCell(t, RoiCentroidHeading(ProfileValue(&CSProfile::m_nCentroidCalcMethod, 0)), FALSE);
        CopyAsTextCell(t, "Uncertainty", FALSE);
        CopyAsTextCell(t, "Status", !element);
        if (element)
            CopyAsTextCell(t, "Element", TRUE);
        for (int i = 0; i < m_roi.m_nCount; ++i) {
            const CRoiEntry& r = m_roi.ElementAt(i);
            // Width is measured between the edges in energy. For example, edges at 100.2 and 101.7
            // give 1.5; negative and NaN widths print as 0.
            double width = ChannelToEnergy(r.m_dRightEdge) - ChannelToEnergy(r.m_dLeftEdge);
            if (!(width > 0.0))
                width = 0.0;
            const double centroid = ChannelToEnergy(r.m_dCentroid);
            CopyAsTextCell(t, RoiValueText(ChannelToEnergy(r.m_nStart)), FALSE);
            CopyAsTextCell(t, RoiValueText(ChannelToEnergy(r.m_nEnd)), FALSE);
            CopyAsTextCell(t, RoiValueText(width, 3), FALSE);
            CopyAsTextCell(t, RoiValueText(r.m_dNet, 0), FALSE);
            CopyAsTextCell(t, RoiValueText(r.m_dGross), FALSE);
            CopyAsTextCell(t, RoiValueText(centroid), FALSE);
            CopyAsTextCell(t, RoiValueText(r.m_dUncertainty), FALSE);
            CopyAsTextCell(t, RoiStatusWord(r.m_nStatus), !element);
            if (element)
                CopyAsTextCell(t, MatchLibraryLine(width, centroid), TRUE);
        }
    }

    CopyAsTextCell(t, "", TRUE);
    CopyAsTextCell(t, "Spectral Data Information", TRUE);
    CopyAsTextCell(t, "Channel", FALSE);
    CopyAsTextCell(t, "Data", TRUE);
    // With no data buffer, no channel rows are written; otherwise the count is clamped to the
    // buffer size.
    const int n = m_pData ? std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX) : 0;
    for (int i = 0; i < n; ++i) {
        std::string channel;
        numtext::AppendInt(channel, i);
        CopyAsTextCell(t, channel, FALSE);
        CopyAsTextCell(t, numtext::General(m_pData[i]), TRUE);
    }
    return t;
}

// Returns 0 when the text was placed, -2 when no clipboard is installed, and -4 when the clipboard
// refused it.
int CSpectrum::CopyAsText()
{
    ITextClipboard* clipboard = GetTextClipboard();
    if (!clipboard)
        return -2;
    return clipboard->SetText(BuildClipboardText()) ? 0 : -4;
}
