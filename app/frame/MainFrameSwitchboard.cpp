// The main window as the program's switchboard: which handler each window
// message and command reaches, and the small handlers that only route.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "res/resource.h"

#include <QStatusBar>

#include <iterator>

namespace {

using CommandFn = void (*)(CMainFrame&, UINT);
using UpdateFn = void (*)(CMainFrame&, CCmdUI&);

struct CommandEntry {
    UINT first;
    UINT last;
    const char* name;
    CommandFn run;
    UpdateFn update;
};

#define ON_COMMAND(id, handler) {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); }, nullptr}
// A command whose state follows the connection, in the menu and on the
// toolbar alike.
void UpdateDevice(CMainFrame& f, CCmdUI& u)
{
    f.OnUpdateDeviceCommand(u);
}
#define ON_DEVICE_COMMAND(id, handler)                                                                            \
    {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); }, &UpdateDevice}
// A command that a procedure under way refuses (ProcedureRule.h): disabled
// while one runs; a device command also while no device is connected.
void UpdateRuled(CMainFrame& f, CCmdUI& u)
{
    f.OnUpdateRuledCommand(u);
}
void UpdateRuledDevice(CMainFrame& f, CCmdUI& u)
{
    f.OnUpdateRuledDeviceCommand(u);
}
void UpdateRuledProcedure(CMainFrame& f, CCmdUI& u)
{
    f.OnUpdateRuledProcedure(u);
}
#define ON_RULED_COMMAND(id, handler)                                                                             \
    {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); }, &UpdateRuled}
#define ON_RULED_DEVICE_COMMAND(id, handler)                                                                      \
    {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); }, &UpdateRuledDevice}
#define ON_RULED_PROCEDURE(id, handler)                                                                           \
    {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); }, &UpdateRuledProcedure}
#define ON_COMMAND_RANGE(first, last, handler)                                                                   \
    {first, last, #handler, [](CMainFrame& f, UINT c) { f.handler(c); }, nullptr}
// A production tool of the plot's keys: enabled while its station file is
// there.
#define ON_PRODUCTION_TOOL(id, handler)                                                                           \
    {id, id, #handler, [](CMainFrame& f, UINT) { f.handler(); },                                                 \
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateProductionTool(u); }}

// Every command of the main menu, the toolbar, the accelerators and the
// context menus of the plot, the spectra list and the ROI list.
const CommandEntry kCommands[] = {
    // The window itself.
    {ID_APP_EXIT, ID_APP_EXIT, "OnAppExit", [](CMainFrame& f, UINT) { f.OnAppExit(); }, nullptr},
    {ID_VIEW_TOOLBAR, ID_VIEW_TOOLBAR, "OnBarCheck", [](CMainFrame& f, UINT c) { f.OnBarCheck(c); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateBarCheck(u); }},
    {ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, "OnBarCheck", [](CMainFrame& f, UINT c) { f.OnBarCheck(c); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateBarCheck(u); }},
    {ID_HELP_FINDER, ID_HELP_FINDER, "OnHelpFinder", [](CMainFrame& f, UINT) { f.OnHelpFinder(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateHelpFinder(u); }},
    {ID_DEFAULT_HELP, ID_DEFAULT_HELP, "OnHelpFinder", [](CMainFrame& f, UINT) { f.OnHelpFinder(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateHelpFinder(u); }},

    // Files, library and spectra.
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen),
    ON_COMMAND(ID_FILE_CLOSE_ALL, OnFileCloseAll),
    ON_COMMAND(ID_FILE_MODIFY, OnFileModify),
    ON_COMMAND(ID_FILE_SAVE, OnFileSave),
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs),
    ON_COMMAND(ID_FILE_PRINT_SPECTRUM, OnFilePrintSpectrum),
    ON_COMMAND(ID_FILE_COPY_SPECTRUM, OnFileCopySpectrum),
    {ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, "OnOpenRecentFile", [](CMainFrame& f, UINT c) { f.OnOpenRecentFile(c); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateRecentFile(u); }},
    ON_COMMAND(ID_VIEW_SPECTRA_LIST, OnViewSpectraList),
    ON_RULED_COMMAND(ID_MCA_ACQ_SETUP, OnAcquisitionSetup),
    ON_COMMAND(ID_ANALYZE_CALIBRATE, OnAnalyzeCalibrate),
    ON_COMMAND(ID_ANALYZE_PEAK_SEARCH, OnPeakSearch),
    ON_COMMAND(ID_ANALYZE_EXPRESSION, OnExpression),
    ON_COMMAND(ID_ANALYZE_SMOOTH, OnSmooth),
    ON_COMMAND(ID_ANALYZE_LOAD_LIBRARY, OnLoadLibrary),
    {ID_ANALYZE_SHOW_LIBRARY, ID_ANALYZE_SHOW_LIBRARY, "OnShowLibrary", [](CMainFrame& f, UINT) { f.OnShowLibrary(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateShowLibrary(u); }},
    // The row menu of the spectra-list window: they act on its highlighted
    // row.
    ON_COMMAND(ID_SLIST_HIDE, OnSlistHide),
    ON_COMMAND(ID_SLIST_SAVE, OnSlistSave),
    ON_COMMAND(ID_SLIST_SAVE_AS, OnSlistSaveAs),
    ON_COMMAND(ID_SLIST_MODIFY, OnSlistModify),
    ON_COMMAND(ID_SLIST_CLOSE, OnSlistClose),
    ON_COMMAND(ID_SLIST_REVERT, OnSlistRevert),

    // View, ROIs, panes, capture, outside programs and help.
    ON_COMMAND(ID_FILE_CAPTURE_PLOT, OnCapture),
    ON_COMMAND(ID_CAPTURE_WINDOW, OnCapture),
    ON_COMMAND(ID_FILE_CAPTURE_PREVIEW, OnCapturePreview),
    ON_COMMAND(ID_VIEW_PREFERENCES, OnPreferences),
    ON_COMMAND(ID_INFO_PANE_FONT, OnInfoPaneFont),
    ON_COMMAND(ID_INFO_PANE_BACKGROUND, OnInfoPaneBackground),
    ON_COMMAND(ID_SELECT_PANE_FONT, OnSelectPaneFont),
    ON_COMMAND(ID_SELECT_PANE_BACKGROUND, OnSelectPaneBackground),
    ON_COMMAND(ID_DISPLAY_PLOT_PANE, OnPlotPane),
    ON_COMMAND(ID_DISPLAY_ALL_PANES, OnAllPanes),
    ON_COMMAND(ID_DISPLAY_ALL_WINDOWS, OnAllWindows),
    ON_COMMAND_RANGE(ID_SCALE_LIN, ID_SCALE_SQRT, OnScale),
    {ID_DISPLAY_CALIBRATION, ID_DISPLAY_CALIBRATION, "OnDisplayCalibration",
     [](CMainFrame& f, UINT) { f.OnDisplayCalibration(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateDisplayCalibration(u); }},
    ON_COMMAND(ID_ANALYZE_DEFINE_ROI, OnDefineRoi),
    ON_COMMAND(ID_DEFINE_ROI_KEY, OnDefineRoi),
    {ID_ANALYZE_ROI_DETAILS, ID_ANALYZE_ROI_DETAILS, "OnRoiDetails", [](CMainFrame& f, UINT) { f.OnRoiDetails(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateRoiDetails(u); }},
    {ID_ANALYZE_FP, ID_ANALYZE_FP, "OnFundamentalParameters", [](CMainFrame& f, UINT) { f.OnFundamentalParameters(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateOutsideProgram(u); }},
    {ID_ANALYZE_SELKA, ID_ANALYZE_SELKA, "OnSelkaController", [](CMainFrame& f, UINT) { f.OnSelkaController(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateOutsideProgram(u); }},
    {ID_ANALYZE_GAMMAW, ID_ANALYZE_GAMMAW, "OnGammaW", [](CMainFrame& f, UINT) { f.OnGammaW(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateOutsideProgram(u); }},
    ON_COMMAND(ID_HELP_KEYBOARD_MAP, OnKeyboardMap),
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout),
    ON_COMMAND(ID_CONTEXT_HELP_TOOL, OnContextHelp),
    ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp),
    ON_COMMAND(ID_VIEW_CENTER, OnCenter),
    ON_COMMAND(ID_VIEW_FULL_RANGE, OnFullHorizontalRange),
    ON_COMMAND(ID_VIEW_AUTOSCALE, OnAutoscaleVertical),
    ON_COMMAND(ID_SELECT_PREVIOUS_VIEW, OnPreviousView),
    ON_COMMAND(ID_SELECT_VIEW, OnSelectView),
    ON_COMMAND(ID_SELECT_EDIT_ROI, OnEditRoi),
    ON_COMMAND(ID_PLOT_NEXT_ROI, OnNextRoi),
    ON_COMMAND(ID_PLOT_PREVIOUS_ROI, OnPreviousRoi),
    ON_COMMAND(ID_PLOT_SHOW_ROI, OnShowRoi),
    ON_COMMAND(ID_PLOT_SHOW_ALL_ROI, OnShowAllRoi),
    ON_COMMAND(ID_SELECT_CLEAR_ALL_ROIS, OnClearAllRois),
    ON_COMMAND(ID_SELECT_CLEAR_CURSOR_ROI, OnClearCursorRoi),
    {ID_ROI_PRINT, ID_ROI_PRINT, "OnRoiPrint", [](CMainFrame& f, UINT) { f.OnRoiPrint(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateRoiListCommand(u); }},
    {ID_ROI_COPY, ID_ROI_COPY, "OnRoiCopy", [](CMainFrame& f, UINT) { f.OnRoiCopy(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateRoiListCommand(u); }},
    ON_COMMAND(ID_PRINT_ROI, OnPrintRoi),
    ON_COMMAND(ID_COPY_ROI, OnCopyRoi),

    // The plot's keys that no menu item carries.
    ON_DEVICE_COMMAND(ID_PLOT_KEY_START_STOP, OnStartStopKey),
    ON_COMMAND_RANGE(ID_PLOT_KEY_VERT_SHRINK, ID_PLOT_KEY_HORZ_SHRINK, OnFineStep),
    ON_COMMAND(ID_PLOT_KEY_TOGGLE_SCALE, OnToggleScale),
    ON_RULED_PROCEDURE(ID_PLOT_KEY_NOISE_TEST, RunNoiseTest),
    ON_COMMAND(ID_PLOT_KEY_AUTO_CALIBRATE, OnAutoCalibrate),
    ON_PRODUCTION_TOOL(ID_PLOT_KEY_BACKGROUND_TEST, OnBackgroundTest),
    ON_PRODUCTION_TOOL(ID_PLOT_KEY_PART_TABLE, OnPartNumberTable),
    ON_PRODUCTION_TOOL(ID_PLOT_KEY_ADD_NOTE_WIZARD, OnAddNoteWizard),

    // Device handling.
    ON_DEVICE_COMMAND(ID_MCA_START, OnStartAcquisition),
    ON_DEVICE_COMMAND(ID_MCA_UPDATE, OnUpdateDataFromMca),
    ON_DEVICE_COMMAND(ID_MCA_REPEAT_TEST, OnRepeatMeasureTest),
    ON_RULED_DEVICE_COMMAND(ID_MCA_DELETE_RESET, OnDeleteDataResetTime),
    ON_COMMAND(ID_MCA_CONNECT, OnConnect),
    ON_COMMAND(ID_DPP_OPEN_START_DIALOG, OnOpenStartDialog),
    ON_RULED_COMMAND(ID_DPP_SETUP, OnDppSetup),
    ON_RULED_COMMAND(ID_DPP_DELTA_MODE, OnDeltaMode),

    // Measurement procedures.
    ON_COMMAND(ID_DPP_OSCILLOSCOPE, OnDigitalOscilloscope),
    ON_RULED_PROCEDURE(ID_DPP_TUNE_THRESHOLDS, OnTuneThresholds),
    ON_RULED_PROCEDURE(ID_DPP_ADVANCED_TUNE, OnAdvancedTuneThresholds),

    // DPP menu.
    ON_COMMAND(ID_DPP_DISPLAY_SETTINGS, OnDisplaySettings),
    ON_COMMAND(ID_DPP_MULTIPLY_DELTA, OnMultiplyDelta),
    ON_COMMAND(ID_DPP_DIVIDE_DELTA, OnDivideDelta),
    {ID_DPP_INCREMENT_GAIN, ID_DPP_INCREMENT_GAIN, "OnIncrementGain", [](CMainFrame& f, UINT) { f.OnIncrementGain(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateGainStep(u); }},
    {ID_DPP_DECREMENT_GAIN, ID_DPP_DECREMENT_GAIN, "OnDecrementGain", [](CMainFrame& f, UINT) { f.OnDecrementGain(); },
     [](CMainFrame& f, CCmdUI& u) { f.OnUpdateGainStep(u); }},
};

#undef ON_COMMAND
#undef ON_DEVICE_COMMAND
#undef ON_COMMAND_RANGE
#undef ON_RULED_COMMAND
#undef ON_RULED_DEVICE_COMMAND
#undef ON_RULED_PROCEDURE
#undef ON_PRODUCTION_TOOL

const CommandEntry* FindCommand(UINT id)
{
    for (const CommandEntry& e : kCommands)
        if (id >= e.first && id <= e.last)
            return &e;
    return nullptr;
}

// A text that came with a message: by value when it was posted with one,
// else (messages sent within the program) the sender's text behind lParam,
// which stays valid while the handler runs.
std::string MessageText(LPARAM lParam)
{
    if (const std::string* text = platform::MsgTarget::CurrentMessageText())
        return *text;
    return lParam ? std::string(reinterpret_cast<const char*>(lParam)) : std::string();
}

} // namespace

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        return OnCommand(static_cast<UINT>(wParam & 0xFFFF));
    case WM_TIMER:
        Trace("OnTimer", std::to_string(wParam));
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    case WM_COPYDATA:
        Trace("OnCopyData", std::to_string(wParam));
        return OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIME_QUEUE_DUE:
        Trace("OnTimeQueueDue", MessageNumbers(wParam, lParam));
        return OnTimeQueueDue(wParam, lParam);
    case WM_FP_QUERY:
        Trace("OnFpQuery", MessageNumbers(wParam, lParam));
        return OnFpQuery(wParam, lParam);
    case WM_OPEN_SPECTRUM_FILE: {
        const std::string path = MessageText(lParam);
        Trace("OnOpenSpectrumFile", path);
        return OnOpenSpectrumFile(path);
    }
    case WM_SET_STATUS_TEXT: {
        const std::string text = MessageText(lParam);
        Trace("OnSetStatusText", std::to_string(wParam) + " " + text);
        return OnSetStatusText(wParam, text);
    }
    case WM_SET_BUTTON_STATE:
        Trace("OnSetButtonState", MessageNumbers(wParam, lParam));
        return OnSetButtonState(wParam, lParam);
    case WM_REFRESH_SPECTRA_LIST:
        Trace("OnRefreshSpectraList");
        return OnRefreshSpectraList(wParam, lParam);
    case WM_START_AUTO_CONNECT:
        Trace("OnStartAutoConnect");
        return OnStartAutoConnect(wParam, lParam);
    case WM_SET_DEVICE_SPECTRUM_TEXT: {
        const std::string text = MessageText(lParam);
        Trace("OnSetDeviceSpectrumText", std::to_string(wParam) + " " + text);
        return OnSetDeviceSpectrumText(wParam, text);
    }
    // The commands of outside programs.
    case WM_EXT_DELETE_DATA:
        Trace("OnDeleteDataResetTime");
        OnDeleteDataResetTime();
        return 0;
    case WM_EXT_START_STOP:
        Trace("OnStartAcquisition");
        OnStartAcquisition();
        return 0;
    default:
        return 0;
    }
}

LRESULT CMainFrame::OnCommand(UINT id)
{
    const CommandEntry* e = FindCommand(id);
    if (!e)
        return 0; // no handler: nothing happens, as for a disabled item
    Trace(e->name, std::to_string(id));
    e->run(*this, id);
    // A command may have changed what the bars show.
    QTimer::singleShot(0, this, [this] { OnIdleUpdateCmdUI(); });
    return 0;
}

bool CMainFrame::OnUpdateCmdUI(CCmdUI& cmdUI)
{
    if (cmdUI.m_nID == ID_INDICATOR_CONN) {
        // Only the status bar's own update shows the connection state; any
        // other request for the pane goes the default way.
        if (!CStatusBarCmdUIEx::IsFromStatusBarEx(cmdUI))
            return false;
        OnUpdateConnectionPane(cmdUI);
        return true;
    }
    const CommandEntry* e = FindCommand(cmdUI.m_nID);
    if (!e)
        return false;
    if (e->update) {
        e->update(*this, cmdUI);
        return true;
    }
    return false;
}

bool CMainFrame::HasCommandHandler(UINT id) const
{
    return FindCommand(id) != nullptr;
}

bool CMainFrame::RuledCommandRefusedNow(UINT id) const
{
    const CommandEntry* e = FindCommand(id);
    if (!e)
        return false;
    if (e->update == &UpdateRuledProcedure)
        return RunningProcedure() != nullptr;
    // The session refuses a device command with a word while no device is
    // connected.
    if ((e->update == &UpdateDevice || e->update == &UpdateRuledDevice) && !Device().IsConnected())
        return true;
    return (e->update == &UpdateRuled || e->update == &UpdateRuledDevice) && ProcedureRefusesDeviceCommands();
}

// ---------------------------------------------------------------------------
// Handlers that only route

void CMainFrame::OnTimer(UINT id)
{
    // The data, scope-poll, watchdog and acknowledge timers are the
    // acquisition session's own.
    if (id == m_timerAutoConnect.id && m_timerAutoConnect.running) {
        // One shot: the timer goes before the connection, which may wait.
        StopTimer(m_timerAutoConnect);
        OnAutoConnectTimer();
    }
}

void CMainFrame::OnAutoConnectTimer()
{
    // Connects once, while the profile still asks for it.
    if (m_bAutoConnectDone || !g_Data.pProfile || !g_Data.pProfile->start_dlg_show)
        return;
    m_bAutoConnectDone = 1;
    Trace("OnConnect", "auto");
    OnConnect();
}

LRESULT CMainFrame::OnTimeQueueDue(WPARAM, LPARAM)
{
    // The time queue hands each due request to the window that queued it;
    // nothing reaches an auto-repeat button through this window, and a
    // number in a message is never taken for an object.
    return 0;
}

LRESULT CMainFrame::OnStartAutoConnect(WPARAM, LPARAM)
{
    StartTimer(m_timerAutoConnect);
    return 0;
}

LRESULT CMainFrame::OnSetStatusText(WPARAM selector, const std::string& text)
{
    SetStatusText(static_cast<int>(selector), text);
    return 0;
}

LRESULT CMainFrame::OnSetButtonState(WPARAM which, LPARAM state)
{
    if (which == 0)
        SetAcquireButtonState(state != 0);
    else if (which == 1)
        SetConnectButtonState(state != 0);
    return 0;
}

void CMainFrame::OnAppExit()
{
    close();
}

void CMainFrame::OnBarCheck(UINT id)
{
    QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(&m_wndToolBar) : m_statusHost;
    if (bar)
        bar->setVisible(!bar->isVisible());
}

void CMainFrame::OnUpdateBarCheck(CCmdUI& cmdUI)
{
    const QWidget* bar = cmdUI.m_nID == ID_VIEW_TOOLBAR ? static_cast<const QWidget*>(&m_wndToolBar) : m_statusHost;
    cmdUI.Enable(TRUE);
    cmdUI.SetCheck(bar && bar->isVisibleTo(this) ? 1 : 0);
}

void CMainFrame::OnUpdateHelpFinder(CCmdUI& cmdUI)
{
    // Always offered, so that F1 and Help Topics say, as every dialog's Help
    // does, when the help pages are not there.
    cmdUI.Enable(TRUE);
}
