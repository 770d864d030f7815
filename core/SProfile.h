#pragma once
// The settings profile: every operator setting of the running program, read
// from the settings store when the program starts and written when it ends
// (when "save_on_exit" is set), under a named profile (a section of the
// store; the current name is kept in section "Config", value "Profile").
// Also the run-time fields the measurement procedures share, the two pane
// fonts, and the folder and file checks of the preferences.
//
// The stored members are named after their stored values; the table of
// those values, with their kinds and defaults, is in core/SettingsTable.h.
// Window positions are held in pixels and stored in 1/10000 of the screen.
// UI thread only, except that the display update thread reads scale_type.
#include "core/PaneFont.h"
#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ProfileStore;
}

// The main window's placement as Save stores it.
struct CWindowPlacement {
    int flags = 0;
    int showCmd = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CSProfile {
public:
    static constexpr const char* kMakerKey = "Velmor";
    static constexpr const char* kApplicationName = "Pivlar";
    static constexpr const char* kDefaultProfileName = "Standard";

    // Opens the store under the registry key in use and reads the profile
    // name; Load must follow.
    CSProfile();
    virtual ~CSProfile();
    CSProfile(const CSProfile&) = delete;
    CSProfile& operator=(const CSProfile&) = delete;

    // The store's organisation: the maker's key, or the maker's key, "_" and
    // the unit number on a test unit. A unit text that is not all digits is
    // ignored.
    static std::string MakeRegistryKey(const std::string& maker, const std::string& testUnit);
    static void SetRegistryKey(const std::string& key);
    static std::string GetRegistryKey();

    // Where Save takes the main window's placement from (the main frame
    // installs it); without one the placement members are saved as they are.
    static void SetPlacementSource(std::function<bool(CWindowPlacement&)> source);
    // Where Load and Save take the screen size that stored positions are
    // fractions of (the data hub installs its recorded metrics); without one
    // the screen is asked.
    static void SetScreenSource(std::function<void(int& width, int& height)> source);

    // Reads every stored value (defaults for missing ones) and both pane
    // fonts; does not make the fonts.
    void Load();
    // Writes the profile name and every value; false when the profile name
    // is not usable as a section or the store refused or failed the write
    // (a write-protected file is refused); SaveError() then says why.
    bool Save();
    // Why the last Save failed, in words ("" after a good one).
    const std::string& SaveError() const { return m_strSaveError; }
    // Every default, under the name "Standard"; nothing is written.
    void LoadDefaults();

    // Values of the current profile's section.
    int GetInt(const std::string& name, int def) const;
    std::string GetString(const std::string& name, const std::string& def) const;
    bool WriteInt(const std::string& name, int value);
    bool WriteString(const std::string& name, const std::string& value);

    // Removes a named profile from the store. Refuses an empty name and one
    // with '/' or '\\'.
    static bool DeleteProfileKey(const std::string& profileName);

    // A folder in which a file can be created; FALSE without a message for
    // an empty folder, else with message 4236 naming the kind of files.
    BOOL CheckDirectory(bool isLibrary, const std::string& folder);
    // A file (a pattern with '*' and '?' is allowed) exists; messages 4249
    // for an empty path and 4235 for a miss.
    BOOL CheckFileExists(const std::string& path);
    // Whether a 40000-byte file can be created in the folder of path. The
    // probe is a new file of a unique name, created exclusively and removed
    // again: nothing that exists is touched. No message.
    static BOOL CanCreateFile(const std::string& path);
    // The same, also FALSE when the 40000 bytes cannot be written (disk or
    // folder full).
    static BOOL TestFileWrite(const std::string& path);

    // ---- members in declaration order ----
    std::string m_strProfileName;
    std::string spectra_directory;
    std::string library_directory;
    std::string library_file;
    std::string m_strSpectrumTemplateFile;
    int library_autoload = 0;
    int library_show = 0;
    int save_on_exit = 0;
    int load_calibration = 0;
    int load_roi = 0;
    int auto_connect = 0;
    int auto_update = 0;
    int calibrate_enable = 0;
    int show_roi = 0;
    int show_all_roi = 0;
    int start_dlg_show = 0;
    int use_orveld_pa_cal = 0;
    int ShowGpCounter = 0;
    int dpp_update_dlg_show = 0;
    double library_sens = 0.0;
    double peak_search_sens = 0.0;
    int placement_flags = 0;
    int placement_show = 0;
    int placement_left = 0;
    int placement_top = 0;
    int placement_right = 0;
    int placement_bottom = 0;
    int spectra_list_vpos = 0;
    int spectra_list_hpos = 0;
    int roi_list_vpos = 0;
    int roi_list_hpos = 0;
    int roi_dlg_vpos = 0;
    int roi_dlg_hpos = 0;
    int calibrate_dlg_vpos = 0;
    int calibrate_dlg_hpos = 0;
    int acq_setup_dlg_vpos = 0;
    int acq_setup_dlg_hpos = 0;
    int com_dlg_vpos = 0;
    int com_dlg_hpos = 0;
    int lib_list_vpos = 0;
    int lib_list_hpos = 0;
    int lib_list_width = 0;
    int lib_list_height = 0;
    int expression_dlg_vpos = 0;
    int expression_dlg_hpos = 0;
    int peak_search_dlg_vpos = 0;
    int peak_search_dlg_hpos = 0;
    int notes_dlg_vpos = 0;
    int notes_dlg_hpos = 0;
    int view_spectra_dlg_vpos = 0;
    int view_spectra_dlg_hpos = 0;
    int user_prefs_dlg_vpos = 0;
    int user_prefs_dlg_hpos = 0;
    int left_split = 0;
    int top_split = 0;
    int update_interval = 0;
    int com_port = 0;
    int baud_rate = 0;
    int background_channels = 0;
    int group = 0;
    int gain_index = 0;
    int threshold = 0;
    int live_mode = 0;
    int absolute_peak = 0;
    int good_peak_level = 0;
    int peak_width = 0;
    int scale_type = 0;
    int smooth_kind = 0;
    int m_nCalibEquationType = 0;
    int m_nFWHMCalcMethod = 0;
    int m_nFWHMNoSmooths = 0;
    int m_nAcquireMode = 0;
    int m_nPresetMode = 0;
    int m_nSpTotalCts = 0;
    int m_nSpChanCts = 0;
    int m_nSpChanPosition = 0;
    int m_nCentroidCalcMethod = 0;
    int device_type = 0;
    int data_refresh = 0;
    // The connected model's name (not stored).
    std::string strDeviceModelName;
    int SendCoarseFineGain = 0;
    std::string AutoCalUnits;
    std::string AutoCalValue;
    std::string AutoCalValue2;
    int AutoCalMethod = 0;
    BYTE RepeatMeasEnable = 0;
    int RepeatMeasLoops = 0;
    int SpectrumResStartInt = 0;
    double RepeatMeasDelay = 0.0;
    std::string RepeatMeasDirectory;
    std::string RepeatMeasFilename;
    // Run-time fields (not stored). Whether the next repeat run is a
    // resolution test, as the repeat-measure window left it; a run's own
    // state is the run's.
    int m_nRoiCalcNesting = 0;
    BYTE m_bResolutionTest = 0;
    int MaxSlowThreshVal = 0;
    BYTE SlowThreshUseUpperCountFilter = 0;
    double LowGain = 0.0;
    double HighGain = 0.0;
    double FastThreshMult = 0.0;
    double FastThreshDeltaMult = 0.0;
    double SlowThreshMult = 0.0;
    double SlowThreshDeltaMult = 0.0;
    BYTE UseAutoThreshScaling = 0;
    BYTE AutoThreshScaleDataOK = 0;
    BYTE ScopeAutoReArm = 0;
    BYTE DppPrintConfig = 0;
    BYTE DppForceHwCfgByFile = 0;
    std::string strAnalogOutTxt;
    std::string strInputOffsetTxt;
    std::string strOutputOffsetTxt;
    std::string strTriggerSourceTxt;
    int SCAEnabled = 0;
    int SockAddr = 0;
    int ComPort = 0;
    // Link type 0 RS-232, 1 USB, 2 Ethernet; only the low byte of the stored
    // value counts. Index per-link values through LinkIndex().
    BYTE CurrentInterface = 0;
    CPaneFont infoFont{"info"};
    CPaneFont selectFont{"select"};
    int plot_grid_style = 0;
    int plot_grid_color = 0;
    int plot_horz_cells = 0;
    int plot_vert_cells = 0;
    int plot_grid_enable = 0;
    int plot_ticks_enable = 0;
    int plot_background_color = 0;
    int plot_fill_color = 0;
    int plot_fill_enable = 0;
    int plot_roi_color = 0;
    int plot_roi_select_color = 0;
    int plot_autoscale = 0;

private:
    std::unique_ptr<platform::ProfileStore> m_store;
    std::string m_strSaveError;
};

// A link type made safe for indexing the three per-link values: values
// outside 0..2 become the nearest of them.
inline int LinkIndex(int linkType)
{
    return linkType < 0 ? 0 : linkType > 2 ? 2 : linkType;
}
