#pragma once
// The peak search: finds the peaks of a spectrum and proposes a region of
// interest for each, and the state of the "Peak Search" dialog (4162) that
// runs it on the active spectrum. The dialog window is a thin shell over
// this class: it binds the four edits to the fields below, calls the
// handlers for its buttons and shows the ROI report through runReport.
//
// The search slides a zero-area filter (h negative wing channels, W centre
// channels weighted 2h/W, h wing channels) over the background-corrected
// counts of a channel range, takes each local maximum of the filter output
// that is significant against the output's Poisson variance (computed from
// the raw counts), and makes the region run between the filter minima on
// both sides. Regions whose statistics come out bad are dropped.
//
// UI thread; the active spectrum's regions change under its lock.
#include "platform/WinTypes.h"
#include "spectrum/Roi.h"

#include <functional>
#include <string>

class CSpectrum;

// What the ROI report is asked to show.
struct CPeakReportRequest {
    std::string title;       // "Peak Search Results" or "Regions of Interest Details"
    std::string header;      // "%s  %s": the spectrum's file path and start time
    std::string libraryLine; // the library's file name (loaded library, calibration on)
    const CSpectrum* spectrum = nullptr; // its regions are the report's rows
};

class CPeakSearch {
public:
    static constexpr double kMinSensitivity = 0.5;
    static constexpr double kMaxSensitivity = 1000000.0;
    static constexpr int kMinWidth = 2;
    static constexpr int kMaxWidth = 100000;

    // Searches channels first..last of counts (channels values) with the
    // expected peak width (FWHM, channels) and the sensitivity; results is
    // emptied and receives the regions found, calculated, bad ones removed.
    // The background line comes from backgroundChannels channels at each
    // end of the range; 0, or as many as the range holds, means none.
    // Returns the number of regions. The filter runs in one pass with
    // running sums; its two work arrays come from the private heap. (The
    // filter cannot see a straight background line, so the background
    // channels do not change the regions found.)
    static int PeakSearch(int first, int last, int backgroundChannels, double width, double sensitivity,
                          const double* counts, int channels, CRoi& results);

    // ---- the dialog's model ----
    // Run: the sensitivity and width from the profile, the range from the
    // energies of the first and last channels the plot shows, and a copy of
    // the active spectrum's regions to go back to.
    void Begin();
    // The dialog ends: the plot's peak markers go (with a redraw when there
    // were any). OK stores width and sensitivity in the profile; Cancel after
    // the regions were changed puts the copy back.
    void End(BOOL ok);
    // Sensitivity and width within their ranges.
    bool SettingsValid() const;
    // Search All (channels 0..channels-1) and Search Range (the start and
    // end energies converted to channels). An invalid range shows "Invalid
    // range!", an empty result "No valid peaks are found!". With results the
    // report runs on the active spectrum carrying the results as its
    // regions, then the spectrum gets its own regions back and the plot
    // marks the results. Returns the number of regions found (-1 for an
    // invalid range or settings).
    int SearchAll();
    int SearchRange();
    // Add to ROI List / Replace ROI List (the latter empties the active
    // spectrum's regions first): each result is added with CSpectrum::AddRoi,
    // unless the spectrum holds a region of the same channels already.
    void AddToRoiList();
    void ReplaceRoiList();
    // ROI Details: recalculates the active spectrum's regions and runs the
    // report on them.
    void RoiDetails();

    // Button states: Add while a result is not among the active spectrum's
    // regions, Replace while the results are not just what the spectrum
    // holds, ROI Details while the active spectrum has regions.
    bool CanAddResults() const;
    bool CanReplaceWithResults() const;
    bool CanShowDetails() const;

    // Runs the ROI report modally (the dialog installs it).
    std::function<void(const CPeakReportRequest&)> runReport;

    double m_dSensitivity = 5.0;
    int m_nWidth = 5;
    double m_dStart = 0.0; // search range, in the calibration's units
    double m_dEnd = 0.0;
    CRoi m_results;
    int m_bChanged = 0;   // the active spectrum's regions were changed here
    CRoi m_savedRoi;      // the active spectrum's regions at Begin

private:
    int Search(int first, int last);
    void ClearMarkers(bool redraw);
    void AddResults();
    // Whether the active spectrum holds a region of each result's channels
    // (and, with andNothingElse, no other region).
    bool HoldsAllResults(bool andNothingElse) const;

    bool m_bMarkersShown = false;
};
