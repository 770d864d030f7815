#pragma once
// What the preferences sheet edits, without its windows: the values of its
// three pages with their defaults and their way into and out of the
// settings profile, the checks of typed numbers and of folders and files,
// which plot drawing tools a change of the plot page makes stale, and what
// the program must do after the sheet closed (reload the line library or
// the spectrum template, withdraw the template's effects, recalculate ROIs).
#include "app/plot/PlotTicks.h"
#include "platform/WinTypes.h"

#include <string>

class CSProfile;

// ---------------------------------------------------------------------------
// The pages' values

// General page.
struct CPropGenValues {
    std::string profileName;
    int saveOnExit = 0;
    int showStartDialog = 0;
    int paCalibration = 0;
    // The spectra folder as the page shows it: the folder in use, also for
    // a blank setting; spectraSetting is the setting it stands for, kept
    // while the folder shown is not changed.
    std::string spectraFolder;
    std::string spectraSetting;
    int loadCalibration = 0;
    int loadRoi = 0;
    std::string templateFile;

    static CPropGenValues FromProfile(const CSProfile& profile);
    // What "Defaults - General" sets.
    static CPropGenValues Defaults();
    // Writes every value; a non-empty folder gets a trailing '/' first, and
    // the spectra folder shown unchanged leaves its setting as it was.
    void ToProfile(CSProfile& profile) const;
    bool operator==(const CPropGenValues&) const = default;
};

// Analysis page.
struct CPropAnalysisValues {
    int gpCounter = 0;
    int goodPeakLevel = 0;
    int libraryAutoload = 0;
    std::string libraryFolder;
    std::string libraryFile;
    double librarySens = 0.0;
    int backgroundChannels = 1;
    double peakSearchSens = 0.0;
    int peakWidth = 0;
    int fwhmMethod = 0;
    int fwhmSmooths = 0;
    int centroidMethod = 0;
    int smoothKind = 0;

    static CPropAnalysisValues FromProfile(const CSProfile& profile);
    // What "Defaults - Analysis" sets; the smoothing kind is left as it is.
    static CPropAnalysisValues Defaults(int smoothKind);
    void ToProfile(CSProfile& profile) const;
    bool operator==(const CPropAnalysisValues&) const = default;

    static constexpr int kMinBackgroundChannels = 1;
    static constexpr int kMaxBackgroundChannels = 1024;
    // The FWHM method whose number of smooths matters.
    static constexpr int kFwhmSmoothing = 1;
};

// Plot page.
struct CPlotPaneValues {
    int grid = 0;
    int ticks = 0;
    int showRoi = 0;
    int showAllRoi = 0;
    int fill = 0;
    int gridStyle = 0;
    int horzCells = 0;
    int vertCells = 0;
    COLORREF background = 0;
    COLORREF gridColor = 0;
    COLORREF roiColor = 0;
    COLORREF roiSelectColor = 0;
    COLORREF fillColor = 0;
    int autoscale = 0;

    static CPlotPaneValues FromProfile(const CSProfile& profile);
    // What "Defaults - Plot" sets.
    static CPlotPaneValues Defaults();
    void ToProfile(CSProfile& profile) const;
    bool operator==(const CPlotPaneValues&) const = default;

    // The grid's cell counts the page offers.
    static constexpr int kMinCells = CPlotTicks::kMinCells;
    static constexpr int kMaxCells = CPlotTicks::kMaxCells;
    static constexpr int kGridStyles = 5; // solid, dash, dot, dash-dot, dash-dot-dot
};

// The plot's drawing tools that must be made again after the plot page's
// values went from before to after.
struct CPlotToolChanges {
    bool gridPen = false;
    bool roiBrush = false;
    bool selectedRoiBrush = false;
    bool fillBrush = false;

    static CPlotToolChanges Between(const CPlotPaneValues& before, const CPlotPaneValues& after);
    bool operator==(const CPlotToolChanges&) const = default;
};

// What the plot page needs of the plot when it is applied.
class IPlotTools {
public:
    virtual ~IPlotTools() = default;
    virtual void CreateGridPen() = 0;
    virtual void CreateRoiBrush() = 0;
    virtual void CreateSelectedRoiBrush() = 0;
    virtual void CreateFillBrush() = 0;
    virtual void InvalidatePlot() = 0;
};

// Writes the plot page's values into the profile, then has the plot make
// again the tools whose values changed and repaint (plot may be null).
void ApplyPlotPaneValues(const CPlotPaneValues& values, CSProfile& profile, IPlotTools* plot);

// ---------------------------------------------------------------------------
// Typed values (the pages' data exchange). Each shows its message and
// returns false when the text is refused.

class CPrefsFields {
public:
    // A whole number, blanks around it allowed.
    static bool ParseInt(const std::string& text, int& value);
    static bool ParseDouble(const std::string& text, double& value);

    static bool GetInt(const std::string& text, int& value);
    static bool GetIntInRange(const std::string& text, int min, int max, int& value);
    static bool GetDouble(const std::string& text, double& value);
    static bool CheckMaxChars(const std::string& text, int maxChars);

    // A double as an edit shows it (up to 15 significant digits).
    static std::string FormatDouble(double value);

    // A profile name must name a section of the settings store.
    static bool CheckProfileName(const std::string& name);
};

// ---------------------------------------------------------------------------
// Folders and files

class CPrefsPaths {
public:
    static constexpr const char* kProbeName = "ovik-temp.tmp";
    static constexpr const char* kAnyTemplate = "*.mca";
    static constexpr const char* kAnyLibrary = "*.lib";

    // The trimmed folder with a trailing '/', or "" for an empty one.
    static std::string Folder(const std::string& folder);
    // The folder a folder setting stands for where the program writes (a
    // blank setting: the spectra folder).
    static std::string FolderInUse(const std::string& setting);
    // The setting to store for a folder typed or shown: the setting itself
    // while the text names the folder it stands for (so a blank setting
    // stays blank), else the text as a folder.
    static std::string SettingFor(const std::string& text, const std::string& setting);
    // A file can be created in the folder (a uniquely named probe, removed
    // again); no message.
    static bool FolderUsable(const std::string& folder);
    // The same name in two folder texts (trimmed, case ignored, a trailing
    // '/' ignored).
    static bool SameFolder(const std::string& a, const std::string& b);
    // A file name that names no file of its own: empty or a pattern.
    static bool IsPattern(const std::string& name);
    // Splits a chosen file's path into its folder (with '/') and its name.
    static void SplitPath(const std::string& path, std::string& folder, std::string& name);

    // The check of OK and Apply: the library folder and file, then the
    // spectra folder and template; the first failure is shown and refuses.
    // Empty folders and the "*.lib" and "*.mca" patterns pass unchecked.
    static bool CheckPaths(CSProfile& profile, const std::string& libraryFolder, const std::string& libraryFile,
                           const std::string& spectraFolder, const std::string& templateFile);
};

// ---------------------------------------------------------------------------
// After the sheet

// The settings whose change asks for work after the sheet closed.
struct CPrefsSnapshot {
    int fwhmNoSmooths = 0;
    int fwhmCalcMethod = 0;
    int centroidCalcMethod = 0;
    int backgroundChannels = 0;
    int loadCalibration = 0;
    int loadRoi = 0;
    int libraryAutoload = 0;
    std::string spectraDirectory;
    std::string templateFile;
    std::string libraryDirectory;
    std::string libraryFile;

    static CPrefsSnapshot Of(const CSProfile& profile);
};

// What the program must do, in this order.
struct CPrefsFollowUps {
    bool loadLibrary = false;
    bool clearLibrary = false;
    bool loadTemplate = false;
    // The template's calibration and ROIs are withdrawn from the live
    // spectrum: the template was loaded before and no longer is.
    bool clearLiveTemplate = false;
    bool recalculateRois = false;

    // applied: OK or Apply wrote the pages' values at least once.
    // libraryLoaded: the line library holds lines now.
    static CPrefsFollowUps Plan(const CPrefsSnapshot& before, const CPrefsSnapshot& after, bool applied,
                                bool libraryLoaded);
    bool operator==(const CPrefsFollowUps&) const = default;
};

// What the follow-ups need of the program.
class IPrefsFollowUpTarget {
public:
    virtual ~IPrefsFollowUpTarget() = default;
    virtual bool LoadLibrary() = 0;
    virtual void ClearLibrary() = 0;
    virtual bool LoadTemplate() = 0;
    // The live spectrum loses its ROIs and its calibration.
    virtual void ClearLiveRoisAndCalibration() = 0;
    // The active spectrum's ROIs, when it has any, are calculated again.
    virtual void RecalculateActiveRois() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
};

void RunPrefsFollowUps(const CPrefsFollowUps& plan, IPrefsFollowUpTarget& target);
