#pragma once
// "Repeat Measure": the modeless window in which the operator sets up
// repeat runs (folder and prefix of the numbered files, loops, the pause
// between them, the enable switch) and the spectrum resolution test with
// its first peaking time. The values live in the settings profile; the
// window copies them in when it opens and writes them back on OK, and only
// when something was changed. A run under way is its own: it goes on as it
// began, the values written are the next run's, and the window says so.
//
// One object lives as long as the main window; ShowModeless shows it
// unless it is up.
#include "procedures/RepeatMeasureSettings.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <functional>

class CLabel;
class CRunningProcedures;
class CSProfile;

class CRepeatMeasureDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Repeat Measure";
    static constexpr const char* kEnterInteger = "Enter an integer.";
    static constexpr const char* kEnterNumber = "Enter a number.";

    // clock80MHz tells whether the device runs the 80 MHz clock (the
    // peaking-time list follows it); procedures: the owner of the
    // procedures, asked whether a run is under way.
    CRepeatMeasureDlg(CSProfile& profile, std::function<bool()> clock80MHz, const CRunningProcedures& procedures,
                      QWidget* parent = nullptr);
    ~CRepeatMeasureDlg() override;

    // Opens the window; nothing while it is up.
    void ShowModeless();
    bool IsCreated() const { return m_bCreated != 0; }
    bool IsModified() const { return m_bModified != 0; }
    // F1 opens the help topic of a context id.
    void SetHelpHandler(std::function<void(int)> help) { m_help = std::move(help); }

    ui::CControlMap& Controls() { return m_controls; }
    const CRepeatMeasureSettings& Settings() const { return m_settings; }

protected:
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    // Controls to members (save) or members to controls. Taking them in
    // stops at the first box that holds no number, with the message.
    bool UpdateData(bool save);
    void FillPeakingTimes();
    void EnableResolutionGroup(bool on);
    void MarkModified();
    void OnBrowse();
    void OnResolutionOption();
    void OnReset();
    void Close();

    CSProfile& m_profile;
    std::function<bool()> m_clock80MHz;
    const CRunningProcedures& m_procedures;
    std::function<void(int)> m_help;
    CRepeatMeasureSettings m_settings;
    ui::CControlMap m_controls;
    CLabel* m_clockLabel = nullptr;
    int m_bModified = 0;
    int m_bCreated = 0;
};
