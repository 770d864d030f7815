#pragma once
// The Misc page: the analog output DAC and its offset, the two auxiliary
// logic outputs (their choices follow the firmware), the oscilloscope
// trigger, the test pulser, the general-purpose counter, the speaker and the
// connector routing; three "Quickset" buttons set the DAC, the outputs and
// the connectors together. It also holds the editor of the eight
// single-channel analysers, which works on the hub's SCA settings.
#include "dppconfig/PageModel.h"
#include "dppconfig/pages/ParamPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CMiscPage : public CParamPage {
    Q_OBJECT
public:
    explicit CMiscPage(QWidget* parent = nullptr);

    void BuildControls() override;
    BOOL OnSetActive() override;

    void ApplyQuickset(const PageRules::Quickset& set);

    // ---- the SCA editor ----
    void OnScaEnable();
    void OnScaIndexChanged();
    void OnScaLowChanged();
    void OnScaHighChanged();
    void OnScaOutputChanged();
    void OnScaWidthChanged();
    void OnScaDefaults();
    void OnPreviewScaSettings();
    void EnableScaControls(bool enable);
    // The editor shows the selected SCA.
    void ShowSelectedSca();

protected:
    void OnPageLoaded() override;
    void AddToolTips() override;

private:
    void ShowSca(const CScaView& view);
    // The selected SCA's slot (0..7); a selection outside 1..8 becomes SCA 1.
    std::size_t SelectedSca();

    QCheckBox* m_chkSca = nullptr;
    QComboBox* m_cboScaIndex = nullptr;
    QComboBox* m_cboScaOutput = nullptr;
    QComboBox* m_cboScaWidth = nullptr;
    QLineEdit* m_editScaLow = nullptr;
    QLineEdit* m_editScaHigh = nullptr;
    // Set while the editor puts texts into its controls.
    bool m_bShowingSca = false;
};
