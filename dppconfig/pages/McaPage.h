#pragma once
// The MCA page: channels, source, gate, peak detection, offset, thresholds,
// the presets with the preset-count channel window, and the multichannel
// scaler. A pocket MCA (OrvelD) has its own layout: other source and
// peak-detect choices, its input range (kept as GAIA) and second gate (kept
// as PURE), and the live-time preset in place of the acquisition-time one.
// "Cursor" and "Current ROI" take the preset-count window from the plot's
// cursor or the active spectrum's selected region.
#include "dppconfig/pages/CfgDeviceLink.h"
#include "dppconfig/pages/ParamPage.h"

class CSpinButtonCtrl;
class CThresholdCtrlView;
class QComboBox;
class QLineEdit;

class CMcaPage : public CParamPage {
    Q_OBJECT
public:
    explicit CMcaPage(CfgPlotCursor cursor = {}, QWidget* parent = nullptr);

    void BuildControls() override;

    void OnOrvelDComboChanged(const std::string& key);
    void OnPresetChannelsFromCursor();
    void OnPresetChannelsFromRoi();
    // The pocket-MCA layout is shown.
    bool OrvelDLayout() const { return m_bOrvelDLayout; }
    // The slow threshold's control: its percentage is the row's edit, beside
    // it an up-down control and the threshold as a channel of the page's
    // channel count.
    CThresholdCtrlView& Threshold() { return *m_threshold; }
    CSpinButtonCtrl* ThresholdSpin() const { return m_thresholdSpin; }
    QLineEdit* ThresholdChannelEdit() const { return m_thresholdChannel; }

protected:
    void OnPageLoaded() override;
    bool ReloadOnActivate() const override;
    void AddToolTips() override;
    void AfterComboChanged(const std::string& key) override;

private:
    void SetPresetChannels(int low, int high);
    void BuildThreshold();
    // The threshold control follows the page's channel count and threshold.
    void LoadThreshold();

    CfgPlotCursor m_cursor;
    bool m_bOrvelDLayout = false;
    QComboBox* m_cboInputRange = nullptr;
    QComboBox* m_cboSecondGate = nullptr;
    CThresholdCtrlView* m_threshold = nullptr;
    CSpinButtonCtrl* m_thresholdSpin = nullptr;
    QLineEdit* m_thresholdChannel = nullptr;
};
