#pragma once
// The Shaping page: FPGA clock, peaking time and flat top (each with a
// "Quick Pick" list of the usual values for the clock beside the actual
// value), the fast channel, pile-up rejection, scintillator time constant,
// non-trapezoidal shaping, rise-time discrimination and baseline
// restoration. A clock changed here is only announced: the lists follow it
// once the window is reopened or the configuration reloaded.
#include "dppconfig/PeakingTimeList.h"
#include "dppconfig/pages/ParamPage.h"

class CLabel;
class QComboBox;

class CShapingPage : public CParamPage {
    Q_OBJECT
public:
    explicit CShapingPage(QWidget* parent = nullptr);

    void BuildControls() override;

    void OnClockChanged();
    void OnPeakingQuickPick();
    void OnFlatTopQuickPick();
    void UpdateBlrLabel();
    void SetBlr(const std::string& mode, const std::string& down, const std::string& up);

    const CPeakingTimeList& PeakingTimes() const { return m_peaking; }

protected:
    void OnPageLoaded() override;
    void AfterComboChanged(const std::string& key) override;
    void AddToolTips() override;

private:
    CPeakingTimeList m_peaking;
    QComboBox* m_cboPeaking = nullptr;
    QComboBox* m_cboFlatTop = nullptr;
    CLabel* m_lblClock = nullptr;
    CLabel* m_lblReopen = nullptr;
    CLabel* m_lblReload = nullptr;
    // The clock the quick-pick lists were built for.
    int m_bListsClock80MHz = 0;
};
