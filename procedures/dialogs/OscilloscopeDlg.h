#pragma once
// The digital oscilloscope: a frameless instrument panel with rounded
// corners, dragged by its body, showing the device's scope trace and the
// device's scope settings (DAC output and offset, input offset, AUX output,
// trigger edge and position, scope gain), which it edits in the shared
// parameter table and sends one at a time. The same window runs the noise
// test: the window is its host (noise mode, settings) and its collection
// view (polls, figures).
//
// One object lives as long as the program; OpenWindow shows it, closing
// hides it and ends a noise test. It is a message target: the main window
// sends it WM_SCOPE_DATA for each trace; its refresh timer (id 17, 500 ms)
// refills the controls after read-backs it did not cause itself.
#include "dppconfig/DppParamUtil.h"
#include "platform/MsgTarget.h"
#include "procedures/NoiseCalc.h"
#include "procedures/NoiseTest.h"
#include "procedures/ProcedureHost.h"
#include "procedures/ScopeHold.h"
#include "procedures/ScopeSettings.h"
#include "procedures/dialogs/ScopeFrame.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class COscilloscope;
class QComboBox;
class QScrollArea;
class QLineEdit;

class COscilloscopeDlg : public QDialog,
                         public platform::MsgTarget,
                         public INoiseTestHost,
                         public INoiseCollectionView,
                         public IDeviceNewsListener,
                         private IScopeShown {
    Q_OBJECT
public:
    static constexpr UINT kRefreshTimerId = 17;
    static constexpr UINT kRefreshMs = 500;
    static constexpr COLORREF kFwhmColor = RGB(255, 255, 224);
    static constexpr COLORREF kRmsColor = RGB(233, 150, 122);
    static constexpr const char* kCaptureFile = "Ulvem_OSC-tmp.bmp";
    static constexpr const char* kCaptureOkText = "Oscilloscope Window capture successful...";
    static constexpr const char* kCaptureFailedText = "Oscilloscope Window capture failed...";
    static constexpr const char* kArmedText = CScopeHold::kArmedText;
    static constexpr const char* kTraceTakenText = "Trace taken: Arm Trigger waits for the next one";
    static constexpr const char* kNotConnectedText = "Not connected: there is no trigger to arm";
    // The program follows the device no further: Arm Trigger is the
    // operator's to give.
    static constexpr const char* kOtherUnitText = "Another unit answers in the device's place: no trace is taken of it.";
    // The calibration edit for a spectrum without a calibration.
    static constexpr const char* kNoCalibrationCalText = "none";

    COscilloscopeDlg(const CProcedureHost& host, IScopeFrame& frame, IDeviceScope& scope, QWidget* parent = nullptr);
    ~COscilloscopeDlg() override;

    // Shows the window and fills it from the latest read-back; nothing
    // while it is open.
    void OpenWindow();
    bool IsWindowOpen() const { return m_bWindowOpen != 0; }
    // Closes the window: the timer stops, a running collection ends, a
    // noise test ends with the saved settings sent back.
    void DestroyWindow();

    // Ctrl+T: the noise test (opens this window in noise mode).
    void RunNoiseTest();
    // Whether Ctrl+T would start a noise test now, deleting the live counts.
    bool NoiseTestCanStart() { return m_noiseTest.CanStart(); }
    // The device's scope settings the noise test saved at its start.
    const std::string& SavedScopeSettings() const { return m_noiseTest.SavedScopeSettings(); }
    // For the main window's scope-poll timer: whether a noise collection
    // runs (its start time is stamped on the first call).
    bool NoiseRunStarted();

    void SetNoiseMode();
    void ClearNoiseMode();
    void SetNoiseParameters(double evPerChannel, bool calibrationEnabled, double channels, const std::string& unit);

    // ---- INoiseTestHost ----
    bool NoiseTestActive() override;
    void SetNoiseTestActive(bool active) override;
    CNoiseCalibration ActiveCalibration() override;
    void EnterNoiseMode(const CNoiseCalibration& calibration, const std::string& unit) override;
    void LeaveNoiseMode() override;
    void NoiseSettingsSent() override;
    void OpenScopeWindow() override;
    void CloseScopeWindow() override;

    // ---- INoiseCollectionView ----
    void Poll(std::function<void()> then) override;
    void ReadNoiseInputs(double& fano, int& gainIndex) override;
    void ShowFigures(const std::string& result, const std::string& mean, const std::string& stdDev,
                     const std::string& status) override;
    void ShowBusy(bool busy) override;
    void ShowTrace(const std::uint8_t* trace, bool good) override;
    void ShowError(const std::string& text) override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // One tick of the refresh timer.
    void OnRefreshTimer();

    ui::CControlMap& Controls() { return m_controls; }
    COscilloscope& View() { return *m_view; }
    CNoiseCalc& NoiseCalc() { return m_noiseCalc; }
    bool CollectionRunning() const { return m_noiseCalc.running != 0; }
    // The status line under the controls (what the trigger waits for,
    // capture results).
    std::string StatusText() const;
    // Where Capture Trace writes: the spectra folder.
    std::string CapturePath() const;
    // The compact view: the panel alone.
    bool CompactView() const { return m_bCompact; }
    // How much the controls beside the panel are enlarged for their font.
    double Scale() const { return m_scale; }
    // Arm Trigger: the device's trigger is armed and the window waits for
    // the trace, asking for the status that announces it while no
    // acquisition does.
    void OnArmTrigger();
    bool AwaitingTrace() const { return m_bAwaitingTrace; }
    // ---- IDeviceNewsListener ----
    // Heard while traces are awaited outside the noise test (which hears of
    // it as the procedure under way). A restarted device holds its own
    // scope settings again and has lost its armed trigger: the settings
    // shown are sent to it again and the trigger armed. A device that does
    // not answer, another unit in its place or a closed link is sent
    // nothing: the status line says the device does not answer (the
    // trigger is armed again when it does), or that another unit answers
    // (no trace is awaited any more).
    void DeviceLost(DeviceLoss loss) override;
    // Another found the device holding other settings: they are asked now.
    void SettingsChangedElsewhere(const std::string& why) override;

protected:
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One setting row: its parameter entry and controls, and the profile
    // text an edit change is copied to.
    struct Row {
        int entry;
        int combo;
        int edit;
        int units;
        int limits;
        std::string CSProfile::*profileText;
        std::string CDeviceDataRecord::*readback;
    };
    static const std::vector<Row>& Rows();
    static const Row* RowOfEntry(int entry);

    void BuildControls();
    void BuildNoiseControls();
    // Places the controls at the scale their texts need (the window grows
    // with its font).
    void LayOut();
    int Scaled(int length) const;
    QRect ScaledRect(const QRect& design) const;
    CDppParamInfo& Entry(int index);

    // keepNoiseChoices: a refill after a read-back, which leaves the noise
    // test's choices as the operator left them.
    void FillControls(bool keepNoiseChoices = false);
    void LoadItemToControls(const Row& row);
    // Stores the combo's choice; for a combo with an edit, shows the edit
    // exactly while the choice is the typed-number item.
    void ComboChangeStep(const Row& row);
    void ShowRowEdit(const Row& row, bool show);
    void ShowTimebase();
    void HideForModel();

    void OnComboSelected(int entry);
    void OnEditEdited(int entry, const QString& text);
    void OnEditFinished(int entry);
    void OnSpin(int entry, int delta);
    // Sends entry's value ("KEY=value;"); a value typed in an edit is
    // checked first and refused with a message.
    void SendSetting(int entry);

    void OnCapture();
    void SetStatusText(const char* text);
    // The compact view shows the panel alone.
    void SetCompactView(bool compact);
    // The window's size and rounded outline for the view it shows and the
    // screen it is on.
    void SizeWindow();

    // The noise controls.
    void SetNoiseDefaults();
    void OnResultKind(bool rms);
    void OnFanoKind(bool fano);
    void OnNoiseClear();
    void OnContinuous();
    void OnCollect(bool preview);
    void RefreshNoiseControls();
    void ShowCalibrationTexts();
    void SetEditBackground(int id, COLORREF colour);

    CProcedureHost m_host;
    IScopeFrame& m_frame;
    IDeviceScope& m_scope;
    CDppParamUtil m_util;
    CScopeRefresh m_refresh;
    CNoiseCalc m_noiseCalc;
    CNoiseTest m_noiseTest;
    ui::CControlMap m_controls;
    COscilloscope* m_view = nullptr;
    QScrollArea* m_sideArea = nullptr;
    QWidget* m_side = nullptr;
    bool m_bCompact = false;
    // Every control with its place at a scale of 1, and the scale it is at.
    std::vector<std::pair<QPointer<QWidget>, QRect>> m_design;
    double m_scale = 1.0;

    int m_bWindowOpen = 0;
    int m_bInitialising = 0;
    // Edits typed in since their value was last sent or refused.
    std::vector<int> m_dirtyEdits;
    bool m_bChecking = false;

    // The noise controls' choices (the calibration shown is the
    // calculator's).
    BYTE m_bRms = 0;
    BYTE m_bFano = 0;

    bool m_bDragging = false;
    QPoint m_dragOffset;
    // The trigger was armed and its trace has not come yet.
    bool m_bAwaitingTrace = false;
    // The noise collection's poll under way, its number and what runs once
    // it ends.
    bool m_bPollUnderWay = false;
    std::uint64_t m_nPoll = 0;
    std::function<void()> m_pollThen;
    // Ends the poll under way: its trace came, or the time-out passed.
    void EndPoll();
    // Forgets the poll under way (its end is left to the caller).
    void DropPoll();

    // ---- The settings shown, while traces are awaited ----
    // Traces are awaited outside the noise test: the device is to hold the
    // settings shown.
    bool TakingTraces() const;
    // Takes a read-back that has refreshed the display values: refills the
    // controls when it is not the window's own.
    void TakeReadback() override;
    // Posts a configuration of the window's own; the read-back that follows
    // it refills nothing (again: every setting shown, sent again).
    void PostOwn(const std::string& commands, bool again);
    // What follows a send of the window's own (just sent): its read-back is
    // taken as the window's, not another's.
    void OwnSent(bool again);
    // A row's value as the window sends it, had it shown `value` (a read-back
    // brings the firmware's short forms: "FA" is shown as "FALLING").
    std::string AsSent(const Row& row, const std::string& value);
    // What the status line says of the settings sent again stays until the
    // operator's next command in the window.
    void ShowSettingsNote(const char* text);

    // ---- IScopeShown ----
    void SendShown() override;
    bool AreShown(const std::string& settings) override;
    std::string RecordedSettings() override;
    void ArmTrigger() override;
    void Say(const char* text, bool note) override;
    void ClearScreen() override;

    bool m_bSettingsNote = false;
    CScopeHold m_hold;
};
