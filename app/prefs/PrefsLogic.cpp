/*
 * Moves each preferences page's values between the settings profile and plain structs, and works
 * out what a change requires. FromProfile and ToProfile copy field by field; folder texts are
 * normalised by CPrefsPaths on the way into the profile, and plot cell counts are clamped both
 * ways. ApplyPlotPaneValues compares the profile's current plot values with the new ones before
 * overwriting them. The CPrefsFields helpers parse typed text and show a message box on refusal.
 * After the sheet closes, snapshots taken before and after feed CPrefsFollowUps::Plan, and
 * RunPrefsFollowUps turns its flags into calls on the program in a fixed order.
 */
#include "app/prefs/PrefsLogic.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "platform/Paths.h"
#include "platform/ProfileStore.h"
#include "platform/Prompter.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------
// General page

CPropGenValues CPropGenValues::FromProfile(const CSProfile& p)
{
    CPropGenValues v;
    v.profileName = p.m_strProfileName;
    v.saveOnExit = p.save_on_exit;
    v.showStartDialog = p.start_dlg_show;
    v.paCalibration = p.use_orveld_pa_cal;
    v.spectraSetting = p.spectra_directory;
    // The page shows the folder the setting resolves to, while spectraSetting keeps the raw
    // setting so ToProfile can write it back unchanged when the shown folder is left alone.
    v.spectraFolder = CPrefsPaths::FolderInUse(p.spectra_directory);
    v.loadCalibration = p.load_calibration;
    v.loadRoi = p.load_roi;
    v.templateFile = p.m_strSpectrumTemplateFile;
    return v;
}

CPropGenValues CPropGenValues::Defaults()
{
    CPropGenValues v;
    v.profileName = CSProfile::kDefaultProfileName;
    v.paCalibration = 1;
    // The struct leaves spectraSetting blank, so the default page shows the folder that
    // FolderInUse gives for a blank setting.
    v.spectraFolder = CPrefsPaths::FolderInUse(v.spectraSetting);
    v.templateFile = CPrefsPaths::kAnyTemplate;
    return v;
}

void CPropGenValues::ToProfile(CSProfile& p) const
{
    p.m_strProfileName = profileName;
    p.save_on_exit = saveOnExit;
    p.start_dlg_show = showStartDialog;
    p.use_orveld_pa_cal = paCalibration;
    // SettingFor keeps the old setting only while the shown text still names its folder in use.
    // For example, a blank setting displayed as its resolved folder is stored blank again, while a
    // typed "/data" is stored as "/data/".
    p.spectra_directory = CPrefsPaths::SettingFor(spectraFolder, spectraSetting);
    p.load_calibration = loadCalibration;
    p.load_roi = loadRoi;
    p.m_strSpectrumTemplateFile = templateFile;
}

// ---------------------------------------------------------------------------
// Analysis page

CPropAnalysisValues CPropAnalysisValues::FromProfile(const CSProfile& p)
{
    CPropAnalysisValues v;
    v.gpCounter = p.ShowGpCounter;
    v.goodPeakLevel = p.good_peak_level;
    v.libraryAutoload = p.library_autoload;
    v.libraryFolder = p.library_directory;
    v.libraryFile = p.library_file;
    v.librarySens = p.library_sens;
    v.backgroundChannels = p.background_channels;
    v.peakSearchSens = p.peak_search_sens;
    v.peakWidth = p.peak_width;
    v.fwhmMethod = p.m_nFWHMCalcMethod;
    v.fwhmSmooths = p.m_nFWHMNoSmooths;
    v.centroidMethod = p.m_nCentroidCalcMethod;
    v.smoothKind = p.smooth_kind;
    return v;
}

CPropAnalysisValues CPropAnalysisValues::Defaults(int smoothKind)
{
    CPropAnalysisValues v;
    v.goodPeakLevel = 100;
    v.peakSearchSens = 5.0;
    v.backgroundChannels = 1;
    v.peakWidth = 20;
    v.libraryFile = CPrefsPaths::kAnyLibrary;
    v.librarySens = 5.0;
    v.smoothKind = smoothKind;
    return v;
}

void CPropAnalysisValues::ToProfile(CSProfile& p) const
{
    p.ShowGpCounter = gpCounter;
    p.good_peak_level = goodPeakLevel;
    p.library_autoload = libraryAutoload;
    // A non-empty library folder is stored with a trailing separator; blank text is stored as an
    // empty string.
    p.library_directory = CPrefsPaths::Folder(libraryFolder);
    p.library_file = libraryFile;
    p.library_sens = librarySens;
    p.background_channels = backgroundChannels;
    p.peak_search_sens = peakSearchSens;
    p.peak_width = peakWidth;
    p.m_nFWHMCalcMethod = fwhmMethod;
    p.m_nFWHMNoSmooths = fwhmSmooths;
    p.m_nCentroidCalcMethod = centroidMethod;
    p.smooth_kind = smoothKind;
}

// ---------------------------------------------------------------------------
// Plot page

CPlotPaneValues CPlotPaneValues::FromProfile(const CSProfile& p)
{
    CPlotPaneValues v;
    v.grid = p.plot_grid_enable;
    v.ticks = p.plot_ticks_enable;
    v.showRoi = p.show_roi;
    v.showAllRoi = p.show_all_roi;
    v.fill = p.plot_fill_enable;
    v.gridStyle = p.plot_grid_style;
    // The page offers 1 to 100 cells; a count outside that (a settings file
    // edited by hand) is shown, and stored again, as the nearest of them.
    v.horzCells = CPlotTicks::Cells(p.plot_horz_cells);
    v.vertCells = CPlotTicks::Cells(p.plot_vert_cells);
    // Colours are kept as int in the profile and cast back on write, so a value round-trips
    // through the two casts.
    v.background = static_cast<COLORREF>(p.plot_background_color);
    v.gridColor = static_cast<COLORREF>(p.plot_grid_color);
    v.roiColor = static_cast<COLORREF>(p.plot_roi_color);
    v.roiSelectColor = static_cast<COLORREF>(p.plot_roi_select_color);
    v.fillColor = static_cast<COLORREF>(p.plot_fill_color);
    v.autoscale = p.plot_autoscale;
    return v;
}

CPlotPaneValues CPlotPaneValues::Defaults()
{
    CPlotPaneValues v;
    v.grid = 0;
    v.ticks = 1;
    v.showRoi = 1;
    v.showAllRoi = 1;
    v.fill = 1;
    v.autoscale = 0;
    v.gridStyle = 2;
    v.horzCells = 10;
    v.vertCells = 8;
    v.background = RGB(255, 255, 255);
    v.gridColor = RGB(0, 0, 0);
    v.roiColor = RGB(0, 0, 255);
    v.roiSelectColor = RGB(0, 255, 255);
    v.fillColor = RGB(255, 0, 0);
    return v;
}

void CPlotPaneValues::ToProfile(CSProfile& p) const
{
    p.plot_grid_enable = grid;
    p.plot_ticks_enable = ticks;
    p.show_roi = showRoi;
    p.show_all_roi = showAllRoi;
    p.plot_fill_enable = fill;
    p.plot_grid_style = gridStyle;
    // The counts are clamped again on write, so a value set directly on the struct also reaches
    // the profile within the page's range.
    p.plot_horz_cells = CPlotTicks::Cells(horzCells);
    p.plot_vert_cells = CPlotTicks::Cells(vertCells);
    p.plot_background_color = static_cast<int>(background);
    p.plot_grid_color = static_cast<int>(gridColor);
    p.plot_roi_color = static_cast<int>(roiColor);
    p.plot_roi_select_color = static_cast<int>(roiSelectColor);
    p.plot_fill_color = static_cast<int>(fillColor);
    p.plot_autoscale = autoscale;
}

CPlotToolChanges CPlotToolChanges::Between(const CPlotPaneValues& before, const CPlotPaneValues& after)
{
    CPlotToolChanges c;
    // The grid pen depends on both the grid style and the grid colour. Background colour and cell
    // counts need no new tool; they only need the repaint.
    c.gridPen = before.gridStyle != after.gridStyle || before.gridColor != after.gridColor;
    c.roiBrush = before.roiColor != after.roiColor;
    c.selectedRoiBrush = before.roiSelectColor != after.roiSelectColor;
    c.fillBrush = before.fillColor != after.fillColor;
    return c;
}

void ApplyPlotPaneValues(const CPlotPaneValues& values, CSProfile& profile, IPlotTools* plot)
{
    // The comparison must read the profile before ToProfile overwrites it; with the steps
    // reversed, no tool would ever be marked as changed.
    const CPlotToolChanges changes = CPlotToolChanges::Between(CPlotPaneValues::FromProfile(profile), values);
    values.ToProfile(profile);
    // With no plot, the profile is still updated; only the tool rebuilding and repaint are
    // skipped.
    if (!plot)
        return;
    if (changes.gridPen)
        plot->CreateGridPen();
    if (changes.roiBrush)
        plot->CreateRoiBrush();
    if (changes.selectedRoiBrush)
        plot->CreateSelectedRoiBrush();
    if (changes.fillBrush)
        plot->CreateFillBrush();
    // The repaint happens whenever a plot is given, even if nothing changed.
    plot->InvalidatePlot();
}

// ---------------------------------------------------------------------------
// Typed values

bool CPrefsFields::ParseInt(const std::string& text, int& value)
{
    const std::string t = TrimWhite(text);
    if (t.empty())
        return false;
    // errno is cleared so an ERANGE from strtol is detected. A trailing character, as in "12a",
    // leaves end off the terminator and is refused. The int bounds matter where long is wider than
    // int. On any failure, value is left untouched.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool CPrefsFields::ParseDouble(const std::string& text, double& value)
{
    const std::string t = TrimWhite(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // No errno check is made; isfinite refuses "inf", "nan" and results that overflowed to
    // infinity.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool CPrefsFields::GetInt(const std::string& text, int& value)
{
    if (ParseInt(text, value))
        return true;
    AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CPrefsFields::GetIntInRange(const std::string& text, int min, int max, int& value)
{
    // Parsing into a local leaves value unchanged when the number is out of range. Both bounds are
    // inclusive, so min=1 and max=1024 accept 1 and 1024.
    int v = 0;
    if (ParseInt(text, v) && v >= min && v <= max) {
        value = v;
        return true;
    }
    AfxMessageBox(CStringFormatter::Format("Please enter an integer between %d and %d.", min, max),
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CPrefsFields::GetDouble(const std::string& text, double& value)
{
    if (ParseDouble(text, value))
        return true;
    AfxMessageBox("Please enter a number.", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CPrefsFields::CheckMaxChars(const std::string& text, int maxChars)
{
    // This compares the string's byte count, not its count of displayed characters.
    if (static_cast<int>(text.size()) <= maxChars)
        return true;
    AfxMessageBox(CStringFormatter::Format("Please enter no more than %d characters.", maxChars),
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
}

std::string CPrefsFields::FormatDouble(double value)
{
    // With %g, trailing zeros are dropped, so 5.0 shows as "5" and 0.25 as "0.25".
    return CStringFormatter::Format("%.15g", value);
}

bool CPrefsFields::CheckProfileName(const std::string& name)
{
    if (platform::ProfileStore::IsValidSectionName(name))
        return true;
    // The name becomes a section of the settings store, which cannot hold
    // an empty name or a path separator.
    AfxMessageBox("Please enter a profile name without '/' or '\\'.", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// ---------------------------------------------------------------------------
// Folders and files

std::string CPrefsPaths::Folder(const std::string& folder)
{
    const std::string t = TrimWhite(folder);
    // Whitespace-only text becomes empty, and an empty folder gets no separator added.
    return t.empty() ? t : CStrPath().AddBackslash(t);
}

std::string CPrefsPaths::FolderInUse(const std::string& setting)
{
    return platform::FolderSetting(TrimWhite(setting));
}

std::string CPrefsPaths::SettingFor(const std::string& text, const std::string& setting)
{
    const std::string folder = Folder(text);
    return !folder.empty() && folder == FolderInUse(setting) ? setting : folder;
}

bool CPrefsPaths::FolderUsable(const std::string& folder)
{
    const std::string f = Folder(folder);
    // An empty folder counts as usable. Otherwise, a probe file named kProbeName must be creatable
    // inside the folder.
    return f.empty() || CSProfile::CanCreateFile(f + kProbeName);
}

bool CPrefsPaths::SameFolder(const std::string& a, const std::string& b)
{
    // Both sides are normalised first, so "/Data" and "/data/" compare equal.
    return ::strcasecmp(Folder(a).c_str(), Folder(b).c_str()) == 0;
}

bool CPrefsPaths::IsPattern(const std::string& name)
{
    // An empty name also counts as a pattern, so it is never treated as a file to load.
    return name.empty() || name.find('*') != std::string::npos;
}

void CPrefsPaths::SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    // The split is at the last '/'. For example, "/d/x.mca" gives folder "/d/" and name "x.mca"; a
    // path with no '/' gives an empty folder and the whole path as the name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

bool CPrefsPaths::CheckPaths(CSProfile& profile, const std::string& libraryFolder, const std::string& libraryFile,
                             const std::string& spectraFolder, const std::string& templateFile)
{
    const std::string library = Folder(libraryFolder);
    // The library is checked before the spectra folder, and the first failing check returns at
    // once, so later checks are never made. Only the exact kAnyLibrary and kAnyTemplate texts skip
    // the file check; any other name is looked up in the folder.
    if (!library.empty()) {
        if (!profile.CheckDirectory(true, library))
            return false;
        if (libraryFile != kAnyLibrary && !profile.CheckFileExists(library + libraryFile))
            return false;
    }
    const std::string spectra = Folder(spectraFolder);
    if (!spectra.empty()) {
        if (!profile.CheckDirectory(false, spectra))
            return false;
        if (templateFile != kAnyTemplate && !profile.CheckFileExists(spectra + templateFile))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// After the sheet

CPrefsSnapshot CPrefsSnapshot::Of(const CSProfile& p)
{
    CPrefsSnapshot s;
    s.fwhmNoSmooths = p.m_nFWHMNoSmooths;
    s.fwhmCalcMethod = p.m_nFWHMCalcMethod;
    s.centroidCalcMethod = p.m_nCentroidCalcMethod;
    s.backgroundChannels = p.background_channels;
    s.loadCalibration = p.load_calibration;
    s.loadRoi = p.load_roi;
    s.libraryAutoload = p.library_autoload;
    s.spectraDirectory = p.spectra_directory;
    s.templateFile = p.m_strSpectrumTemplateFile;
    s.libraryDirectory = p.library_directory;
    s.libraryFile = p.library_file;
    return s;
}

CPrefsFollowUps CPrefsFollowUps::Plan(const CPrefsSnapshot& before, const CPrefsSnapshot& after, bool applied,
                                      bool libraryLoaded)
{
    CPrefsFollowUps f;
    // With autoload on, the library is reloaded when its folder or file changed, or when autoload
    // was just switched on.
    if (after.libraryAutoload) {
        f.loadLibrary = before.libraryDirectory != after.libraryDirectory || before.libraryFile != after.libraryFile ||
                        before.libraryAutoload != after.libraryAutoload;
    } else {
        // Only a library the settings loaded goes with them: one the
        // operator loaded by hand stays.
        f.clearLibrary = applied && libraryLoaded && before.libraryAutoload;
    }

    // The template matters only while it supplies a calibration or ROIs.
    const bool templateNow = after.loadCalibration || after.loadRoi;
    if (templateNow) {
        // A pattern such as the "*.mca" of a new profile names no template:
        // there is none to load, and nothing failed.
        f.loadTemplate = !CPrefsPaths::IsPattern(after.templateFile) &&
                         (before.spectraDirectory != after.spectraDirectory || before.templateFile != after.templateFile ||
                          before.loadCalibration != after.loadCalibration || before.loadRoi != after.loadRoi);
    } else {
        // Only what the template brought is withdrawn: ROIs and a
        // calibration the operator made survive unrelated settings.
        f.clearLiveTemplate = applied && (before.loadCalibration || before.loadRoi);
    }

    // ROIs are recalculated when any setting that affects their calculation changed, whether or
    // not the sheet applied anything.
    f.recalculateRois = before.fwhmNoSmooths != after.fwhmNoSmooths || before.fwhmCalcMethod != after.fwhmCalcMethod ||
                        before.centroidCalcMethod != after.centroidCalcMethod ||
                        before.backgroundChannels != after.backgroundChannels;
    return f;
}

void RunPrefsFollowUps(const CPrefsFollowUps& plan, IPrefsFollowUpTarget& target)
{
    // The library step runs first, then the template, then the ROI recalculation. Each load
    // reports its result in the status text; the clears set no text.
    if (plan.loadLibrary)
        target.SetStatusText(target.LoadLibrary() ? "Library Load Successful..." : "Library Load Failed...");
    else if (plan.clearLibrary)
        target.ClearLibrary();
    if (plan.loadTemplate)
        target.SetStatusText(target.LoadTemplate() ? "Spectrum Template Load Successful..."
                                                   : "Spectrum Template Load Failed...");
    else if (plan.clearLiveTemplate)
        target.ClearLiveRoisAndCalibration();
    if (plan.recalculateRois)
        target.RecalculateActiveRois();
}
