/*
 * Holds the report's data apart from its window: the settings taken from the profile, a private
 * spectrum copy made under the source's lock, and the columns and rows built from that copy.
 * Columns and Rows both consult ElementShown, so the Element column and its cells appear or vanish
 * together, and every row has one cell per column in the same order.
 */
#include "spectrum/dialogs/PeakReportLogic.h"

#include "core/SProfile.h"
#include "spectrum/Lib.h"
#include "spectrum/RoiTexts.h"
#include "spectrum/Spectrum.h"

#include <cstring>

CPeakReportSettings CPeakReportSettings::FromProfile(const CSProfile& p)
{
    CPeakReportSettings s;
    s.fwhmMethod = p.m_nFWHMCalcMethod;
    s.fwhmNoSmooths = p.m_nFWHMNoSmooths;
    s.centroidMethod = p.m_nCentroidCalcMethod;
    // Any nonzero profile value switches the calibration on.
    s.calibrateEnable = p.calibrate_enable != 0;
    s.librarySens = p.library_sens;
    return s;
}

CPeakReportLogic::CPeakReportLogic(const CLib& lib, const CPeakReportSettings& settings)
    : m_lib(lib), m_settings(settings), m_pSpectrum(std::make_unique<CSpectrum>())
{
}

CPeakReportLogic::~CPeakReportLogic() = default;

void CPeakReportLogic::SetSpectrum(const CSpectrum& source)
{
    CSpectrum& to = *m_pSpectrum;
    // The lock is held over the whole copy so the fields come from one state of the source; only
    // the listed fields are copied, and the rest of the copy keeps what it had.
    CSingleLock<CCriticalLock> lock(source.m_lock);
    to.m_header.m_strTag = source.m_header.m_strTag;
    to.m_header.m_strPath = source.m_header.m_strPath;
    to.m_header.m_bExpression = source.m_header.m_bExpression;
    to.m_header.m_nGain = source.m_header.m_nGain;
    to.m_calibrate.Copy(source.m_calibrate);
    to.m_roi = source.m_roi;
    to.m_nLiveMode = source.m_nLiveMode;
    to.m_dLiveTime = source.m_dLiveTime;
    to.m_dRealTime = source.m_dRealTime;
    to.m_nPresetTime = source.m_nPresetTime;
    to.m_nChannels = source.m_nChannels;
    std::memcpy(to.m_szStartTime, source.m_szStartTime, sizeof to.m_szStartTime);
}

void CPeakReportLogic::Take(const CPeakReportRequest& request)
{
    m_strTitle = request.title;
    m_strHeader = request.header;
    m_strLibraryLine = request.libraryLine;
    if (request.spectrum)
        SetSpectrum(*request.spectrum);
}

bool CPeakReportLogic::ElementShown() const
{
    return m_lib.m_nLines > 0 && m_settings.calibrateEnable;
}

std::vector<CReportColumn> CPeakReportLogic::Columns() const
{
    using A = CReportColumn::Align;
    std::vector<CReportColumn> c = {
        {"Start", A::RIGHT, 50, "Region Start Position", reportsort::kDouble},
        {"End", A::RIGHT, 50, "Region End Position", reportsort::kDouble},
        {RoiWidthHeading(m_settings.fwhmMethod, m_settings.fwhmNoSmooths), A::RIGHT, 55, "Full Width Half Maximum",
         reportsort::kDouble},
        {"Net Area", A::RIGHT, 60, "Net Area under Peak", reportsort::kInteger},
        {"Gross Area", A::RIGHT, 60, "Gross Area under Peak", reportsort::kInteger},
        {RoiCentroidHeading(m_settings.centroidMethod), A::RIGHT, 60,
         m_settings.centroidMethod == 0 ? "Peak Centroid" : "Peak Mean", reportsort::kDouble},
        {"Uncertainty", A::RIGHT, 65, "Uncertainity", reportsort::kDouble},
        {"Status", A::CENTER, 60, "Status", reportsort::kTextNoCase},
    };
    if (ElementShown())
        c.push_back({"Element", A::LEFT, 60, "Element and Line", reportsort::kTextNoCase});
    return c;
}

std::vector<std::vector<std::string>> CPeakReportLogic::Rows() const
{
    std::vector<std::vector<std::string>> rows;
    const CSpectrum& s = *m_pSpectrum;
    const bool element = ElementShown();
    for (int i = 0; i < s.m_roi.m_nCount; ++i) {
        const CRoiEntry& r = s.m_roi.ElementAt(i);
        double fwhm = s.ChannelToEnergy(r.m_dRightEdge) - s.ChannelToEnergy(r.m_dLeftEdge);
        // The negated test also turns a NaN width into 0. If ChannelToEnergy were linear at 0.5
        // per channel, edges at channels 100.5 and 103.5 would give 1.5; reversed edges give a
        // negative width and so 0.
        if (!(fwhm > 0.0))
            fwhm = 0.0;
        const double centroid = s.ChannelToEnergy(r.m_dCentroid);
        std::vector<std::string> row = {RoiValueText(s.ChannelToEnergy(r.m_nStart)),
                                        RoiValueText(s.ChannelToEnergy(r.m_nEnd)),
                                        RoiValueText(fwhm, 3),
                                        RoiValueText(r.m_dNet, 0),
                                        RoiValueText(r.m_dGross),
                                        RoiValueText(centroid),
                                        RoiValueText(r.m_dUncertainty),
                                        RoiStatusWord(r.m_nStatus)};
        if (element)
            row.push_back(MatchLine(fwhm, centroid));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string CPeakReportLogic::WindowTitle() const
{
    if (!ElementShown())
        return m_strTitle;
    // For example, the title "Peak Search Results" with the library file lines.lib gives "Peak
    // Search Results - lines.lib".
    return m_strTitle + " - " + m_lib.m_strFileName;
}

std::string CPeakReportLogic::MatchLine(double w, double e) const
{
    return m_lib.MatchText(w, e, m_settings.librarySens, m_settings.calibrateEnable);
}
