#pragma once
// The preferences' General page: the profile's name, saving on exit, the
// start dialog, the PA calibration of the OrvelD option, the spectra folder
// and the spectrum template whose calibration and ROIs are loaded at start,
// and "Pivlar Default Colors" for the panes and the plot.
#include "app/prefs/PrefsLogic.h"
#include "app/prefs/PrefsPage.h"

class CPropGen : public CPrefsPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "  &General  ";
    static constexpr int kOrvelDModel = 8;

    CPropGen(CProperties& sheet, QWidget* parent = nullptr);
    ~CPropGen() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void ApplyDefaults() override;

    void OnBrowseSpectraFolder();
    void OnBrowseTemplate();
    void OnLeaveSpectraFolder();
    void OnLeaveTemplate();
    void OnDefaultColors();

    // The values as last taken from the controls.
    const CPropGenValues& Values() const { return m_values; }

private:
    void BuildControls();
    void ShowValues();
    void EnableLoadChecks(bool enable);

    CPropGenValues m_values;
    FolderFile m_spectra;
};
