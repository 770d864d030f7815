/*
 * Builds the ROI table's cells and its clipboard text. Rows puts the header first and then formats
 * each region's values. It reads the given region set, or the spectrum's own when none is given,
 * and converts channels to energies through the spectrum's calibration. ClipboardText joins those
 * rows with tabs and newlines.
 */
#include "spectrum/dialogs/RoiTableLogic.h"

#include "spectrum/RoiTexts.h"
#include "spectrum/Spectrum.h"

std::vector<std::vector<std::string>> CRoiTableLogic::Rows(const CSpectrum& s, const CRoi* roi)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Start", "End", "FWHM", "Net Area", "Gross Area", "Centroid", "Uncertainty", "Status"});
    // The lock is held until every row is formatted, so all rows come from one state of the
    // regions.
    CSingleLock<CCriticalLock> lock(s.m_lock);
    const CRoi& regions = roi ? *roi : s.m_roi;
    for (int i = 0; i < regions.m_nCount; ++i) {
        const CRoiEntry& r = regions.ElementAt(i);
        // FWHM is the energy difference between the right and left edges, so it follows the
        // calibration's slope.
        rows.push_back({RoiValueText(s.ChannelToEnergy(r.m_nStart)), RoiValueText(s.ChannelToEnergy(r.m_nEnd)),
                        RoiValueText(s.ChannelToEnergy(r.m_dRightEdge) - s.ChannelToEnergy(r.m_dLeftEdge), 4),
                        RoiValueText(r.m_dNet, 0), RoiValueText(r.m_dGross),
                        RoiValueText(s.ChannelToEnergy(r.m_dCentroid)), RoiValueText(r.m_dUncertainty),
                        RoiStatusWord(r.m_nStatus)});
    }
    return rows;
}

std::string CRoiTableLogic::ClipboardText(const CSpectrum& s, const CRoi* roi)
{
    std::string text;
    for (const auto& row : Rows(s, roi)) {
        // The last cell of a row is followed by a tab too.
        for (const std::string& cell : row)
            text += cell + '\t';
        text += '\n';
    }
    text += '\n';
    return text;
}
