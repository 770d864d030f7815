#pragma once
// The Gain/PZ page: total gain, coarse gain (a step of the model's gain
// type) and fine gain, reset lockout, input polarity and offset, pole-zero.
// The page converts a total gain into a coarse step and a fine gain and
// back, shows their product, and warns when the input and high-voltage
// polarities do not suit the detectors.
//
// The gains are checked against the ranges of the model edited for: a
// coarse step, fine or total gain outside them is shown as it is and
// reported beside the gains, never replaced behind the operator's back nor
// made into a product.
#include "dppconfig/pages/ParamPage.h"

class CLabel;
class QComboBox;

class CGainPzPage : public CParamPage {
    Q_OBJECT
public:
    explicit CGainPzPage(QWidget* parent = nullptr);

    void BuildControls() override;

    // ---- the page's own operations ----
    void OnCoarseGainChanged();
    void UpdateTotalGainText();
    // "Enter": an empty fine gain becomes 1.000; one outside the model's
    // range is reported.
    void OnFineGainEnter();
    void OnTotalFromCoarseFine();   // "<--"
    void OnCoarseFineFromTotal();   // "-->"
    void OnCoarseValueChanged();
    void SyncCoarseValueCombo();
    void OnSendModeChanged();
    void OnResetLockoutListChanged();

protected:
    void OnPageLoaded() override;
    void OnActivated() override;
    void AfterComboChanged(const std::string& key) override;
    void OnEditChanged(int index) override;
    void AddToolTips() override;

private:
    void ShowGainWarning();

    CLabel* m_lblGainWarning = nullptr;
    QComboBox* m_cboCoarseValue = nullptr;
    QComboBox* m_cboResetList = nullptr;
    QComboBox* m_cboSendMode = nullptr;
};
