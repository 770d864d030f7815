#pragma once
// The ROI editor without its window: a copy of the active spectrum's
// regions typed as start and end energies, the checks and messages of its
// edits, its list lines, the edit the next plot click fills, and what OK
// gives the spectrum. The window "Define Regions of Interest" binds its
// controls to these and calls the handlers for its buttons.
#include "platform/WinTypes.h"
#include "spectrum/PeakSearch.h"
#include "spectrum/Roi.h"

#include <functional>
#include <string>
#include <vector>

class CSpectrum;

class CRoiDlgLogic {
public:
    enum { ARMED_NONE = 0, ARMED_START = 1, ARMED_END = 2 };
    // The edits hand over at most this many characters.
    static constexpr int kTextLimit = 29;

    // A copy of s's regions, one line per region with the energies of its
    // start and end channels.
    void Begin(const CSpectrum& s);

    // The energies a region may span in s: from the lower to the higher of
    // the energies of its first and last channel (a calibration may fall).
    static void EnergyLimits(const CSpectrum& s, double& lo, double& hi);

    // Add: the start must be a number within the energy limits ("Invalid
    // start position"), the end one from the start up to the higher limit
    // ("Invalid end position"). Both become channels of s, the lower one the
    // region's start; a region of no width is ignored without a word.
    // Otherwise it goes into the copy in start order and its line, the two
    // typed values, becomes the selection. TRUE when added.
    BOOL Add(const CSpectrum& s, const std::string& startText, const std::string& endText);
    // Remove: the selected region ("No region selected!" without one).
    BOOL Remove();
    void RemoveAll();
    // Replace: the selected region by the typed one, which is checked as
    // Add checks it before the selected region goes: a refused or empty
    // range keeps it.
    BOOL Replace(const CSpectrum& s, const std::string& startText, const std::string& endText);

    void Select(int index) { m_nSelected = index >= 0 && index < static_cast<int>(m_lines.size()) ? index : -1; }
    // The Start and End texts of list line index (its two tab-separated
    // fields).
    void LineFields(int index, std::string& start, std::string& end) const;

    // A plot click on channel: the text for the armed edit (the channel's
    // energy in s) and which edit is armed next (the other one). False when
    // no edit is armed.
    bool PositionFromPlot(const CSpectrum& s, int channel, std::string& text, int& nextArmed) const;

    bool DetailsEnabled() const { return m_copy.m_nCount > 0; }
    // The report of s's regions, recalculated, titled "Regions of Interest
    // Details", with its path and start time.
    static CPeakReportRequest DetailsRequest(CSpectrum& s);
    // Runs the report over the regions as edited here (the button is
    // enabled by them): they stand in for the spectrum's own while it runs,
    // calculated on its counts, and the spectrum gets its own back after.
    void ReportEdited(CSpectrum& s, const std::function<void(const CPeakReportRequest&)>& run) const;

    // OK: the copy replaces target's regions, which are recalculated on its
    // counts; the plot is redrawn and the info pane refreshed.
    void Apply(CSpectrum& target) const;

    CRoi m_copy;
    std::vector<std::string> m_lines;
    int m_nSelected = -1;
    int m_nArmedEdit = ARMED_NONE;

private:
    // The typed region as channels of s, start below end; false after a
    // message, or without one for a range of no width.
    bool ParseRegion(const CSpectrum& s, const std::string& startText, const std::string& endText, int& start,
                     int& end, std::string& line) const;
    void RemoveSelected();
    // False, after a message, when the copy cannot take another region.
    bool Insert(int start, int end, const std::string& line);
};
