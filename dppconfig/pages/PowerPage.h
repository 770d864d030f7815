#pragma once
// The Power page: detector high voltage, cooler temperature, preamplifier
// supply and whether the supplies come on at power-up. The high voltage is
// edited as a magnitude with its polarity on two buttons; the entry holds
// the signed value that is sent. The same polarity warning as the Gain/PZ
// page's is shown here.
#include "dppconfig/pages/ParamPage.h"

class CLabel;
class QRadioButton;

class CPowerPage : public CParamPage {
    Q_OBJECT
public:
    explicit CPowerPage(QWidget* parent = nullptr);

    void BuildControls() override;

    void SetHvPolarity(bool positive);
    // The high-voltage edit keeps the magnitude, the buttons the sign.
    void OnEditChanged(int index) override;

protected:
    void OnPageLoaded() override;
    void OnActivated() override;
    void AddToolTips() override;

private:
    void OnPolarityButton(bool positive);

    QRadioButton* m_radioPositive = nullptr;
    QRadioButton* m_radioNegative = nullptr;
};
