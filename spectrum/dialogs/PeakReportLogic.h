#pragma once
// The ROI report "ROI Details" without its window: its own copy of a
// spectrum's attributes and regions, the report list's columns (heading,
// alignment, width, header tip and sort type) and rows, the library match
// of each region, and the window title. The window fills its report list
// from these.
#include "platform/WinTypes.h"
#include "spectrum/PeakSearch.h"

#include <memory>
#include <string>
#include <vector>

class CLib;
class CSProfile;
class CSpectrum;

// Sort types of the report list's columns.
namespace reportsort {
constexpr BYTE kText = 0;
constexpr BYTE kTextNoCase = 1;
constexpr BYTE kInteger = 2;
constexpr BYTE kDouble = 5;
} // namespace reportsort

struct CReportColumn {
    enum Align { LEFT, RIGHT, CENTER };
    std::string heading;
    Align align = LEFT;
    int width = 0; // pixels
    std::string tip;
    BYTE sortType = reportsort::kText;
};

// The settings the report reads.
struct CPeakReportSettings {
    int fwhmMethod = 0;
    int fwhmNoSmooths = 0;
    int centroidMethod = 0;
    bool calibrateEnable = true;
    double librarySens = 10.0;

    static CPeakReportSettings FromProfile(const CSProfile& p);
};

class CPeakReportLogic {
public:
    CPeakReportLogic(const CLib& lib, const CPeakReportSettings& settings);
    ~CPeakReportLogic();
    CPeakReportLogic(const CPeakReportLogic&) = delete;
    CPeakReportLogic& operator=(const CPeakReportLogic&) = delete;

    // Copies what the report shows of source: tag, path, expression flag,
    // gain index, calibration, regions, live mode, live and real time,
    // preset, channel count and start time. The caller recalculates the
    // source's regions first. Later changes of the source do not reach the
    // report.
    void SetSpectrum(const CSpectrum& source);
    // Title, header, library line and spectrum of a request.
    void Take(const CPeakReportRequest& request);

    // The Element column is there while a library is loaded and the
    // calibration is switched on.
    bool ElementShown() const;
    std::vector<CReportColumn> Columns() const;
    // One row per region of the copy, in list order, a cell per column.
    std::vector<std::vector<std::string>> Rows() const;
    // The title, followed by " - " and the library's file name while the
    // Element column is shown.
    std::string WindowTitle() const;
    // The library line nearest to a peak of width w at energy e.
    std::string MatchLine(double w, double e) const;

    const CSpectrum* Spectrum() const { return m_pSpectrum.get(); }

    std::string m_strTitle;
    std::string m_strHeader;      // "<path>  <start time>"
    std::string m_strLibraryLine; // the library's file name, or empty
    int m_bInteractive = 1;

private:
    const CLib& m_lib;
    CPeakReportSettings m_settings;
    std::unique_ptr<CSpectrum> m_pSpectrum;
};
