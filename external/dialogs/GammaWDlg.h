#pragma once
// The dialog "Run Gamma-W/Sodigam Spectrum Processing Program": its settings
// (the program, the file-name root, the optional date-time stamp, the
// extension, the command-line mode with extra arguments or a procedure of
// the program, a spectrum file chosen for processing), and the run, which
// writes the spectrum for the program and waits until the program has
// ended. "Done" keeps the settings in "GammaW_Pivlar.ini", "Cancel" keeps
// nothing. UI thread.
#include "external/GammaW.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <string>

class IProcedureList;
class QComboBox;

class CGammaWDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Run Gamma-W/Sodigam Spectrum Processing Program";

    // procedures (not owned) keeps the ".prc" list; without one the
    // procedure list stays empty. seams save the device spectrum (the
    // program's waiting for the program is replaced by the waiting window).
    CGammaWDlg(QWidget* parent, IProcedureList* procedures, CGammaWRun::Seams seams);
    ~CGammaWDlg() override;

    int DoModal();
    BOOL OnInitDialog();

    // Command handlers.
    void OnRunProgram();
    void OnExampleDts();
    void OnBrowseProgram();
    void OnBrowseSpectrum();
    void OnSelectSpectrumCheck();
    void OnNoArguments();
    void OnAttachArguments();
    void OnRunProcedureMode();
    void OnCreateProcedureList();
    void OnClearProcedureList();
    void UpdateMruFromSelection();
    void OnDefaults();
    void OnOK();
    void OnCancel();

    void LoadSettings();
    void SaveSettings();
    void ControlsToSettings();
    void SettingsToControls();
    // The command-line text of the selected mode (which it also stores).
    std::string GetArgumentText();
    void ShowGroups(bool arguments, bool procedures);
    void ShowSelectSpectrum(bool show);
    void FillProcedureCombo();

    // Where the settings file is (IniPath unless set).
    void SetIniPath(const std::string& path) { m_iniPath = path; }

    const CGammaWSettings& Settings() const { return m_settings; }
    const ui::CControlMap& Controls() const { return m_controls; }
    bool SelectSpectrumFlag() const { return m_bSelectSpectrum; }

    void done(int result) override;

private:
    void BuildControls();
    void FillComboFromList();

    ui::CControlMap m_controls;
    QComboBox* m_procedureCombo = nullptr;
    IProcedureList* m_procedures;
    CGammaWSettings m_settings;
    bool m_bSelectSpectrum = false;
    std::string m_iniPath;
    CGammaWRun::Seams m_seams;
};
