#pragma once
// The main window: toolbar, owner-drawn menu bar, six-pane status bar and two
// splitters holding the panes (the info pane on the right; the plot above the
// select pane on the left). It is also the switchboard of the program: every
// command, internal message, timer and outside request reaches WindowProc,
// which routes it to its handler.
//
// Outside programs find the window by its class name "OvikWindow" (the local
// message endpoint, which accepts only the messages outside programs may
// send).
//
// The handlers are grouped by where their work lies; the switchboard's
// command table names the handler of every command and, where a command's
// state follows the program's, the handler that updates it.
//
// The members live in files that call one way only. MainFrame.cpp is the
// base: the pane layout and least size, the message, connection and link
// panes, the two-state buttons, the idle update, the timers and the
// endpoint; every part may call it and it calls no part. MainFrameCreate.cpp
// makes, shows, closes and takes down the window and calls the parts; no
// part calls it. Between them, a part calls the base and, where another
// part's work is what it needs, that part, never back up the line.
//
// UI thread only.
#include "core/AppMessages.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "external/FPCmdInterface.h"
#include "external/GammaW.h"
#include "external/Selka.h"
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"
#include "ui/menu/CmdUI.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/bars/StatusBarEx.h"
#include "ui/bars/ToolBar.h"

#include <QMainWindow>
#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QScrollArea;
class QSplitter;
class QStatusBar;
class CFrameSeam;
class IFrameApp;
class CContextHelp;
class CFrameProcedures;
class IRunningProcedure;
enum class DeviceLoss;
class CInfo;
class CNavWin;
class CPlotWin;
struct CPlotHost;
class CSpectrum;

// WM_SIZE types.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// Show states of the window placement.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

// A two-state toolbar button and the companion button that lends it its
// second picture.
struct CToolbarButtonState {
    UINT command = 0;
    UINT companion = 0;
    int button = -1;
    int companionButton = -1;
    int ownImage = -1;
    int companionImage = -1;
};

class CMainFrame : public QMainWindow, public platform::MsgTarget, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr const char* kWindowClass = "OvikWindow";
    static constexpr int kMinPane = 80;
    // Rows of the two-state button table.
    static constexpr int kRowConnect = 0;
    static constexpr int kRowStartStop = 1;
    static constexpr int kRowCalibration = 2;

    // app: what the window needs of the application (null: nothing, as for
    // a window of its own in a test); it outlives the window.
    explicit CMainFrame(IFrameApp* app = nullptr);
    ~CMainFrame() override;

    // ---- creation, layout and shut-down ----

    // Creates the window with the class "OvikWindow", the title and the
    // rectangle (right and bottom exclusive): the client first (splitters,
    // panes, live spectrum), then the bars. FALSE when creation failed.
    BOOL Create(const std::string& title, int left, int top, int right, int bottom);
    // Shows the window with the profile's show state.
    void ShowMainWindow();
    // The frame's own menu: the owner-drawn main menu, whose commands of
    // outside programs that are not installed are left out.
    HMENU BuildOwnerDrawMenu();
    // Makes menu the menu bar (the frame keeps it until it is destroyed).
    void SetMenu(HMENU menu);
    HMENU GetMenu() const { return m_hMenu; }

    void SaveSplitterSizes();
    void SetPaneSizes(int leftWidth, int plotHeight);
    // The window's least size: the tracking size, or more when the bars and
    // the panes in their fonts need more to stay legible. Again after a
    // pane's font changed.
    void UpdateMinimumSize();
    QScrollArea* InfoScroll() const { return m_pInfoScroll; }

    // The size handler's arithmetic: a new client size moves all growth and
    // shrinkage to the plot (left column, upper row). Pure, for the handler
    // and its tests.
    struct SplitState {
        int leftSplit = 0;
        int topSplit = 0;
        int clientWidth = 0;
        int clientHeight = 0;
    };
    // Which splitter layouts the change calls for.
    struct SplitChange {
        bool width = false;
        bool height = false;
    };
    static SplitChange ApplySizeChange(SplitState& state, bool shown, UINT type, int width, int height);

    // Starts listening for outside programs as "OvikWindow"; the result of
    // taking the name (a live program keeps it).
    platform::LocalEndpoint::ListenResult ListenForOutsidePrograms();
    platform::LocalEndpoint* Endpoint() const { return m_endpoint.get(); }
    // What outside programs may send the main window.
    static bool AcceptFromOutside(UINT msg, WPARAM wParam);

    // ---- the title ----

    // The title for s shown: the program, the file and the description. A
    // file is named only while the counts shown are that file's (the live
    // spectrum's file while it holds the live counts, as a printout's
    // header names it); "(not saved)" otherwise.
    static std::string TitleOf(const CSpectrum& s);
    // The title of the active spectrum, the one File/Save writes. The live
    // counts and the file may change without a command (an acquisition,
    // an outside program's Delete Data, another program writing the file):
    // the idle update keeps it in step.
    void UpdateTitle();

    // ---- menus, toolbar and status bar ----

    void SetToolbarButtonImage(int row, BOOL own);
    void SetAcquireButtonState(BOOL acquiring);
    void SetConnectButtonState(BOOL connected);
    // The start/stop item's text and image: what it does next.
    void SetStartItem(bool acquiring);
    void ShowDppToolbarButtons(BOOL show);
    // Selector 0: the message pane's text; 1: the connection pane follows
    // the hub's connection state (text unused).
    void SetStatusText(int selector, const std::string& text);
    // Status pane 0 back to "Ready" when it still shows text.
    void ClearStatusText(const std::string& text);
    // The popup rules of the menu bar's popup at position pos (View 1, MCA
    // 2, Display 3, Analyze 4), after the command update.
    void OnInitMenuPopup(HMENU popup, UINT pos, BOOL systemMenu);
    // The update pass of the bars (the idle update).
    void OnIdleUpdateCmdUI();
    // What the thread does about the toolbar and status bar when it is about
    // to wait, sinceMs after their last update: update them now, set a timer
    // for the rest of the throttle's interval, or, when the device is polled
    // (pollPeriodMs, 0 when not) and the operator used neither keyboard nor
    // mouse since, leave them to the next poll's pass.
    enum class IdleStep { UpdateNow, Timer, NextPoll };
    static IdleStep NextIdleStep(qint64 sinceMs, UINT pollPeriodMs, bool inputSeen);
    // Before the thread waits: the idle update when it is due.
    void OnAboutToWait();

    CToolBar& ToolBar() { return m_wndToolBar; }
    CStatusBarEx& StatusBar() { return m_wndStatusBar; }
    QStatusBar* StatusBarHost() const { return m_statusHost; }
    QSplitter* OuterSplitter() const { return m_wndSplitter; }
    QSplitter* InnerSplitter() const { return m_wndSplitter2; }
    const CToolbarButtonState& ButtonState(int row) const { return m_buttonStates[row]; }

    // ---- the switchboard ----

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(UINT id) const override;
    // The name of the handler the switchboard ran last, and a sink that is
    // told "handler arguments" for every message and command routed
    // (diagnostics; the environment variable PIVLAR_MESSAGE_LOG names a file
    // that receives the same lines).
    const std::string& LastHandler() const { return m_lastHandler; }
    void SetTraceSink(std::function<void(const std::string&)> sink) { m_traceSink = std::move(sink); }

    // ---- handlers of this window's own work ----

    void OnTimer(UINT id);
    LRESULT OnTimeQueueDue(WPARAM id, LPARAM value);
    LRESULT OnOpenSpectrumFile(const std::string& path);
    LRESULT OnSetStatusText(WPARAM selector, const std::string& text);
    LRESULT OnSetButtonState(WPARAM which, LPARAM state);
    LRESULT OnRefreshSpectraList(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartAutoConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetDeviceSpectrumText(WPARAM selector, const std::string& text);
    void OnAppExit();
    void OnBarCheck(UINT id);
    void OnHelpFinder();
    void OnUpdateBarCheck(CCmdUI& cmdUI);
    void OnUpdateHelpFinder(CCmdUI& cmdUI);
    void OnUpdateConnectionPane(CCmdUI& cmdUI);
    // Start Acquisition, Update Data From MCA, Delete Data and Reset Time and
    // Repeat Measure Test: enabled while connected (menu and toolbar).
    void OnUpdateDeviceCommand(CCmdUI& cmdUI);
    // A command that a procedure under way refuses: disabled while one
    // runs that refuses it (and, for a device command, while no device is
    // connected); another procedure, while any runs.
    void OnUpdateRuledCommand(CCmdUI& cmdUI);
    void OnUpdateRuledDeviceCommand(CCmdUI& cmdUI);
    void OnUpdateRuledProcedure(CCmdUI& cmdUI);
    // The procedure under way refuses the command now, or it is a device
    // command and no device is connected: its key is told why, not ignored
    // as a disabled one is.
    bool RuledCommandRefusedNow(UINT id) const;

    // ---- device handling (device link and acquisition) ----
    // MainFrameDevice.cpp and MainFrameConnect.cpp (what the session shows
    // through this window is the base's). The device is the hub's
    // acquisition session, which owns the links and handles their messages.
    // This window holds all of it (Device() and DeviceConnection(),
    // app/frame/DeviceDoor.h); every window it makes is handed only the
    // narrow door of what that window uses (device/IDeviceSession.h): the
    // info pane and the preferences IDeviceState, the plot IDeviceOperator,
    // the about box IDeviceNotes, the configuration window IDeviceSetup and
    // IDeviceConfiguration, the measurement procedures IDeviceRuns (their
    // oscilloscope window IDeviceScope), the Gamma-W runner IDeviceFiles.
    // They call the session through it and send this window no device
    // request. The frame turns its own device commands into session calls,
    // runs the connect sequence with the connection dialog and the busy
    // indicator, and shows what the session announces (FrameSeam).

    // Commands and timers.
    void OnConnect();
    void OnOpenStartDialog();
    void OnStartAcquisition();
    void OnUpdateDataFromMca();
    void OnDeleteDataResetTime();
    void OnRepeatMeasureTest();
    void OnDppSetup();
    void OnDeltaMode();
    void OnAutoConnectTimer();

    void CopyTextToClipboard(const std::string& text);
    // Closes every link, runs the connection dialog and has the session
    // reopen the chosen link (MainFrameConnect.cpp).
    void SelectCommunications();
    // Status pane 2: the link text.
    void SetLinkPaneText(const std::string& text);
    // A message the session handled, in this window's trace (with its
    // numbers when they say something, formatted only for a trace that
    // takes them).
    void TraceSessionMessage(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam);

    // ---- measurement procedures ----

    void OnDigitalOscilloscope();
    void OnTuneThresholds();
    void OnAdvancedTuneThresholds();
    // Ctrl+T in the plot: the noise test in the oscilloscope window, asked
    // first when it would delete counts that are kept nowhere else.
    void RunNoiseTest();
    // Before the operator's Start: `then` hears false when that start would
    // begin a repeat run the device cannot make as it answers now (or that
    // it does not answer about), or that deletes the live counts and the
    // operator, asked, kept them.
    void DecideRepeatRunThen(std::function<void(bool begin)> then);
    // The operator's Start once a repeat run is decided on.
    void StartAsDecided();
    // Why a step that ends the live counts would lose some, as the question
    // to the operator ("Their counts are lost " + loss, then ask); "" when
    // nothing would be lost.
    static std::string LostCountsQuestion(const std::string& loss, const std::string& ask);
    // The loss a connect brings when the device it reaches does not hold the
    // live counts.
    static constexpr const char* kConnectLosesCountsText =
        "when the device connected to does not hold them (another unit, or one restarted since it counted them)";
    // Asks that question when there is one (Cancel the default): true when
    // nothing would be lost or the operator chose OK.
    static bool MayLoseLiveCounts(const std::string& loss, const std::string& ask);
    // The same for a step that is taken once the operator has answered. The
    // program goes on while the question is up: an outside program's Delete
    // Data may remove the counts asked about, and an acquisition bring
    // others. An OK is for the counts asked about: when others are there by
    // then, the question is asked again about those (true when nothing
    // would be lost then, or OK was chosen for what is there).
    static bool MayLoseLiveCountsWhenAnswered(const std::string& loss, const std::string& ask);
    // What the procedures are given and the objects that live as long as
    // this window (made with it, when a profile is in use: the repeat run
    // hears the session from then on).
    CFrameProcedures& Procedures();
    // The procedure under way (null: none).
    IRunningProcedure* RunningProcedure() const;
    // True, with the operator told why, when a procedure under way refuses
    // the command to the device (Delete Data, a configuration send), or
    // another procedure.
    bool ProcedureRefuses(const std::string& command);
    bool ProcedureRefusesAnother(const std::string& procedure);
    // Whether the procedure under way refuses Delete Data and the
    // configuration sends.
    bool ProcedureRefusesDeviceCommands() const;
    // F3 while a procedure runs ends it: false when none runs.
    bool EndRunningProcedure();

    // ---- outside programs ----

    LRESULT OnFpQuery(WPARAM query, LPARAM option);
    LRESULT OnCopyData(WPARAM sender, const COPYDATASTRUCT* data);
    void OnFundamentalParameters();
    void OnSelkaController();
    void OnGammaW();
    // Each is enabled while its program lies beside this one.
    void OnUpdateOutsideProgram(CCmdUI& cmdUI);
    // The analysis program's interface, made once the settings profile
    // exists (nullptr before).
    CFPCmdInterface* FpInterface();

    // ---- DPP menu ----

    void OnDisplaySettings();
    void OnMultiplyDelta();
    void OnDivideDelta();
    void OnIncrementGain();
    void OnDecrementGain();
    // The gain steps act on a connected device's gain once it is known.
    void OnUpdateGainStep(CCmdUI& cmdUI);
    // One gain step up or down by the delta, shown and sent to the device as
    // a part of a configuration.
    void StepGain(bool increment);
    // The DPP configuration window, run modally by DPP Setup.
    void RunDppConfigWindow();
    // What the DPP menu gives the program while this window lives: the
    // configuration box that a read-back asked for it opens, and the
    // configuration window.
    void InstallDppMenu();
    void RemoveDppMenu();

    // ---- files, library and spectra ----

    void OnFileOpen();
    void OnFileCloseAll();
    void OnFileModify();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFilePrintSpectrum();
    void OnFileCopySpectrum();
    void OnOpenRecentFile(UINT id);
    void OnViewSpectraList();
    void OnAcquisitionSetup();
    void OnAnalyzeCalibrate();
    void OnPeakSearch();
    void OnExpression();
    void OnSmooth();
    void OnLoadLibrary();
    void OnShowLibrary();
    void OnSlistHide();
    void OnSlistSave();
    void OnSlistSaveAs();
    void OnSlistModify();
    void OnSlistClose();
    void OnSlistRevert();
    void OnUpdateRecentFile(CCmdUI& cmdUI);
    // Copies the calibration and/or the regions of the profile's template
    // file into the active spectrum; FALSE when the profile asks for none
    // or the file is missing or unreadable (told in a message box).
    BOOL LoadSpectrumTemplate();
    // Loads the line library the profile names when it asks for it; FALSE
    // otherwise or after a message.
    BOOL LoadLibraryFromProfile();
    // Reads s's file again over s (data, header, calibration, regions); a
    // bare name is looked for in the spectra folder, else in the current one.
    void RevertSpectrum(CSpectrum* s);
    // Save without a dialog (File/Save, Slist/Save): the live spectrum asks
    // for a name first, proposing its own, when its file holds other counts.
    void SaveSpectrum(CSpectrum& s);
    // The spectrum of the spectra-list window's highlighted row, or nullptr.
    CSpectrum* SelectedSpectrum() const;

    // ---- view, ROIs, panes, capture and help ----

    void OnCenter();
    void OnFullHorizontalRange();
    void OnAutoscaleVertical();
    void OnPreviousView();
    void OnSelectView();
    void OnEditRoi();
    void OnScale(UINT id);
    void OnDisplayCalibration();
    void OnUpdateDisplayCalibration(CCmdUI& cmdUI);
    void OnDefineRoi();
    void OnRoiDetails();
    void OnNextRoi();
    void OnPreviousRoi();
    void OnShowRoi();
    void OnShowAllRoi();
    void OnClearAllRois();
    void OnClearCursorRoi();
    void OnRoiPrint();
    void OnRoiCopy();
    void OnPrintRoi();
    void OnCopyRoi();
    void OnInfoPaneFont();
    void OnInfoPaneBackground();
    void OnSelectPaneFont();
    void OnSelectPaneBackground();
    void OnPlotPane();
    void OnAllPanes();
    void OnAllWindows();
    void OnPreferences();
    // The preferences sheet on firstPage (0 general, 1 analysis, 2 plot),
    // then what its changes ask of the window.
    void OpenPreferences(int firstPage);
    void OnCapture();
    void OnCapturePreview();
    void OnContextHelp();
    void OnKeyboardMap();
    void OnAppAbout();
    void OnUpdateRoiDetails(CCmdUI& cmdUI);
    void OnUpdateShowLibrary(CCmdUI& cmdUI);
    // ROI Print and Copy of the floating ROI table, while it shows regions.
    void OnUpdateRoiListCommand(CCmdUI& cmdUI);
    // The plot's keys that no menu item carries (MainFramePanes.cpp): a
    // fine zoom step (Up, Down, M, N), the scale toggled (L), Space's start
    // or stop, and the production tools (Ctrl+B, Ctrl+W, Z), enabled while
    // their station files are there.
    void OnFineStep(UINT id);
    void OnToggleScale();
    void OnStartStopKey();
    void OnBackgroundTest();
    void OnPartNumberTable();
    void OnAddNoteWizard();
    void OnUpdateProductionTool(CCmdUI& cmdUI);
    // Ctrl+F5 in the plot: the active spectrum calibrated from the AutoCal
    // settings of the calibrate window.
    void OnAutoCalibrate();
    // The spectrum tool windows, made once the window exists and let go
    // while it is destroyed (MainFrameWindows.cpp).
    void CreateToolWindows();
    void DestroyToolWindows();
    // The spectra-list window, shown unless it is up.
    void ShowSpectraList();
    // Context help: the help id of a point on the screen (the info pane,
    // the select pane and the plot, in this order; -1 elsewhere), and the
    // topic of an id, or "Help is not installed." in a message box as in
    // every dialog.
    static int HelpIdAt(const QPoint& screen);
    void ShowHelpTopic(int helpId);

    // ---- members ----

    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    int m_bShown = 0;
    int m_bHelpMode = 0;
    BYTE m_bDestroying = 0;
    std::string m_strClassName;
    CCustomODMenu m_menu;
    int m_nConnIcon = 0;
    std::string m_strConnText = "MCA not connected";
    int m_bConnIconChanged = 1;
    QSplitter* m_wndSplitter = nullptr;
    QSplitter* m_wndSplitter2 = nullptr;
    CStatusBarEx m_wndStatusBar;
    CToolBar m_wndToolBar;
    QSize m_sizeMinTrack{600, 400};
    QSize m_sizeMaxTrack{1920, 1030};
    CTimerRecord m_timerSpare{0, TIMER_SPARE, TIMER_SPARE_MS};
    CTimerRecord m_timerAutoConnect{0, TIMER_AUTO_CONNECT, TIMER_AUTO_CONNECT_MS};
    BYTE m_bAutoConnectDone = 0;
    // A connect sequence is running (its waits let other commands in).
    BYTE m_bConnecting = 0;
    // The DPP configuration window, run modally by DPP Setup; installed by
    // the configuration window's subsystem.
    std::function<void()> m_runDppConfigWindow;
    // The spectra-list window installs these while it exists: the index of
    // its highlighted row (-1 none), whose spectrum the row menu's commands
    // act on, and the clearing of that highlight.
    std::function<int()> m_spectraListHighlight;
    std::function<void()> m_clearSpectraListHighlight;
    // The help mode of Context Help, made on its first use (a child of
    // this window).
    CContextHelp* m_pContextHelp = nullptr;
    // The outside programs: what the analysis program's interface asks of
    // this window, the interface itself, and the launchers of the tube
    // controller and of Gamma-W/Sodigam.
    std::unique_ptr<IFpHost> m_fpHost;
    std::unique_ptr<CFPCmdInterface> m_fpInterface;
    CSelka m_tubeCtrl;
    CGammaW m_gammaW;
    // The measurement procedures' objects (Procedures()); deleted where
    // their type is known.
    struct ProceduresDeleter {
        void operator()(CFrameProcedures* procedures) const;
    };
    std::unique_ptr<CFrameProcedures, ProceduresDeleter> m_procedures;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int OnCreate();
    BOOL OnCreateClient();
    void OnSize(UINT type, int width, int height);
    void OnActivate(bool active);
    void OnDestroy();
    LRESULT OnCommand(UINT id);
    void Trace(const char* handler, const std::string& args = {});
    // A message's two numbers as the trace writes them.
    static std::string MessageNumbers(WPARAM wParam, LPARAM lParam);
    void StartTimer(CTimerRecord& timer);
    void StopTimer(CTimerRecord& timer);
    void LayoutSplitters();
    // The live spectrum in slot 0 of the spectra list, made active.
    void CreateLiveSpectrum();
    // What the spectrum model asks of the window.
    void InstallSpectrumHooks();
    void RemoveSpectrumHooks();
    // What the model and the display update thread ask of the plot and the
    // panes.
    void InstallPaneHooks();
    void RemovePaneHooks();
    // What the plot asks of this window and of the panes beside it (given
    // once both panes are made and the pane hooks are in place).
    CPlotHost PlotHost();
    // The plot's scale type set and shown.
    void SetScaleType(int scale);
    // Stops and deletes the display update thread.
    void DeleteUpdateThread();
    // The lines of the loaded library (0: none loaded).
    int LibraryLineCount() const;
    void LoadAccelerators();
    void OnAccelerator(UINT id);
    void WireMenuBar();
    void ApplyMenuPrompts(HMENU menu);
    void UpdateRecentFileMenu(HMENU popup);
    void SetMessageText(const QString& text);
    // A text pane's whole text as its tooltip where the pane cuts it short.
    void ShowWholePaneTexts();
    // Status pane 0's text, unless it is the acquisition's state said again
    // while the pane holds a message that came after it.
    void ShowMessagePaneText(const std::string& text);
    void RemoveOutsideProgramButtons();
    void TidyToolbarSeparators();
    // The owner-drawn menu object that holds a command, or nullptr.
    CCustomODMenu* MenuOwnerOf(UINT id, int& pos) const;

    HMENU m_hMenu = nullptr;
    QStatusBar* m_statusHost = nullptr;
    CInfo* m_pInfo = nullptr;
    IFrameApp* const m_pApp;
    CNavWin* m_pNavWin = nullptr;
    CPlotWin* m_pPlotWin = nullptr;
    CToolbarButtonState m_buttonStates[3];
    std::unique_ptr<platform::LocalEndpoint> m_endpoint;
    // What the device session tells this window.
    std::unique_ptr<CFrameSeam> m_seam;
    QTimer m_idleTimer;
    QString m_strIdleMessage;
    // The pane shows a message (not the acquisition's state), and the state
    // text last announced: said again, it is no news.
    bool m_bMessageHeld = false;
    std::string m_strLastStateText;
    bool m_bDestroyed = false;
    bool m_bMinMaxSet = false;
    std::string m_lastHandler;
    std::function<void(const std::string&)> m_traceSink;
    std::FILE* m_traceFile = nullptr;
    // The popups that held commands when last looked for, in menu `menu`.
    struct MenuOwners {
        HMENU menu = nullptr;
        std::map<UINT, HMENU> popups;
    };
    mutable MenuOwners m_menuOwners;
    // The idle updates run once the window is made, at most this often.
    bool m_bIdleUpdates = false;
    static constexpr qint64 kIdleUpdateMs = 200;
    // The operator has used the keyboard or the mouse since the last idle
    // update.
    bool m_bInputSinceIdle = false;
    QObject* m_pInputWatch = nullptr;
    // While the device is polled at least this often, a held-back idle
    // update waits for the next poll.
    static constexpr UINT kIdleFollowsPollMs = 1000;
    QElapsedTimer m_idleClock;
    // The info pane's scrolling container in the outer splitter.
    QScrollArea* m_pInfoScroll = nullptr;
    QScrollArea* m_pNavScroll = nullptr;
    bool m_bScreenFollowed = false;
};
