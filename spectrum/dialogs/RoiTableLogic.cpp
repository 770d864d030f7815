#include "spectrum/dialogs/RoiTableLogic.h"

#include "spectrum/RoiTexts.h"
#include "spectrum/Spectrum.h"

std::vector<std::vector<std::string>> CRoiTableLogic::Rows(const CSpectrum& s)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Start", "End", "FWHM", "Net Area", "Gross Area", "Centroid", "Uncertainty", "Status"});
    CSingleLock<CCriticalLock> lock(s.m_lock);
    for (int i = 0; i < s.m_roi.m_nCount; ++i) {
        const CRoiEntry& r = s.m_roi.ElementAt(i);
        rows.push_back({RoiValueText(s.ChannelToEnergy(r.m_nStart)), RoiValueText(s.ChannelToEnergy(r.m_nEnd)),
                        RoiValueText(s.ChannelToEnergy(r.m_dRightEdge) - s.ChannelToEnergy(r.m_dLeftEdge), 4),
                        RoiValueText(r.m_dNet, 0), RoiValueText(r.m_dGross),
                        RoiValueText(s.ChannelToEnergy(r.m_dCentroid)), RoiValueText(r.m_dUncertainty),
                        RoiStatusWord(r.m_nStatus)});
    }
    return rows;
}

std::string CRoiTableLogic::ClipboardText(const CSpectrum& s)
{
    std::string text;
    for (const auto& row : Rows(s)) {
        for (const std::string& cell : row)
            text += cell + '\t';
        text += '\n';
    }
    text += '\n';
    return text;
}
