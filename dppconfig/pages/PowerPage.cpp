/*
 * Builds the Power page and ties the high-voltage entry to a pair of polarity radio buttons.
 * BuildControls lays out four rows in two columns, adds the buttons and their sign labels to the
 * HVSE row's line, and puts the high-voltage warning below. A button click and an HVSE edit both
 * end in SetHvPolarity, which checks the buttons, records the polarity on the device and rechecks
 * the warning. OnEditChanged handles only HVSE itself and hands every other entry to the base
 * class.
 */
#include "dppconfig/pages/PowerPage.h"

#include "core/DeviceDataRecord.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const CParamPage::Headings kPowerHeadings = {IDC_POWER_TITLE, "Power", IDC_POWER_ADVANCED, 0xF1F5F6, IDC_POWER_STANDARD,
                                        "Standard"};

} // namespace

CPowerPage::CPowerPage(QWidget* parent) : CParamPage(PAGE_POWER, kPowerHeadings, HIDD_POWER_PAGE, parent) {}

void CPowerPage::BuildControls()
{
    // Column 1 is the advanced column, so PAPS and BOOT sit under the "Advanced" heading and HVSE
    // and TECS under "Standard".
    const std::vector<QVBoxLayout*> columns = BuildFrame(2, 1);
    PlaceRows(columns[0],
              {{"HVSE", IDC_HVSE_BOX, "High Voltage Bias", IDC_HVSE_LIMITS, IDC_HVSE_UNITS},
               {"TECS", IDC_TECS_BOX, "Cooler Temperature", IDC_TECS_LIMITS, IDC_TECS_UNITS}});
    PlaceRows(columns[1],
              {{"PAPS", IDC_PAPS_BOX, "Preamp Voltage", 0, IDC_PAPS_UNITS},
               {"BOOT", IDC_BOOT_BOX, "KB7 On At StartUp", 0, 0}});

    // The polarity of the high voltage: two buttons labelled by the signs.
    auto* group = new QButtonGroup(this);
    // Each button and its sign label are appended to the HVSE row's line, so they follow that
    // row's enabling. Both buttons join one exclusive group, so checking one unchecks the other.
    auto sign = [&](int buttonId, int labelId, const char* text, COLORREF colour) {
        auto* button = new QRadioButton(this);
        m_controls.Add(buttonId, button);
        group->addButton(button);
        CLabel* label = MakeLabel(labelId, text);
        label->SetFontName("Arial").SetFontSize(24).SetFontBold(true).SetTextColor(colour).SetBkColor(kStandardBack);
        AddToRow("HVSE", button);
        AddToRow("HVSE", label);
        return button;
    };
    m_radioPositive = sign(IDC_POWER_HV_POSITIVE, IDC_POWER_PLUS_SIGN, "+", 0xFF0000);
    m_radioNegative = sign(IDC_POWER_HV_NEGATIVE, IDC_POWER_MINUS_SIGN, "-", 0x0000FF);
    // clicked is emitted only for operator clicks and not for setChecked, so the loading in
    // OnPageLoaded and SetHvPolarity never re-enters OnPolarityButton.
    connect(m_radioPositive, &QRadioButton::clicked, this, [this] { OnPolarityButton(true); });
    connect(m_radioNegative, &QRadioButton::clicked, this, [this] { OnPolarityButton(false); });

    // CheckPolarity fills or hides this label.
    AddBelowColumns(MakeHvWarningLabel());
}

void CPowerPage::AddToolTips()
{
    SetRowTip("BOOT", IDS_TIP_ADVANCED);
    SetRowTip("HVSE", IDS_TIP_HVSE);
    SetRowTip("PAPS", IDS_TIP_ADVANCED);
    SetRowTip("TECS", IDS_TIP_TECS);
    SetTip({IDC_POWER_HV_POSITIVE, IDC_POWER_HV_NEGATIVE, IDC_POWER_PLUS_SIGN, IDC_POWER_MINUS_SIGN},
           IDS_TIP_HV_POLARITY);
}

void CPowerPage::OnPageLoaded()
{
    // The row's enabling covers the polarity buttons and signs too.
    const bool positive = m_view.bHvPositive;
    m_radioPositive->setChecked(positive);
    m_radioNegative->setChecked(!positive);
}

void CPowerPage::OnActivated()
{
    // The controls are not reloaded here, but the warning is recomputed from the device's current
    // state on each activation.
    CheckPolarity();
}

// The device is updated before CheckPolarity because the warning is computed from the device.
void CPowerPage::SetHvPolarity(bool positive)
{
    m_radioPositive->setChecked(positive);
    m_radioNegative->setChecked(!positive);
    cfghub::Parts().device.SetHvPolarity(positive);
    CheckPolarity();
}

void CPowerPage::OnPolarityButton(bool positive)
{
    SetHvPolarity(positive);
    // This reruns the HVSE store after the device holds the new sign. StoreHighVoltage then
    // receives that sign as the current polarity and rebuilds the entry's signed value from the
    // edit's magnitude.
    OnEditChanged(FindDppParamIndex("HVSE"));
}

void CPowerPage::OnEditChanged(int index)
{
    // Every entry other than HVSE takes the shared path unchanged.
    if (index != FindDppParamIndex("HVSE")) {
        CParamPage::OnEditChanged(index);
        return;
    }
    QLineEdit* edit = Edit("HVSE");
    const std::string text = platform::ToCodePage(edit->text());
    // The polarity before this edit is read from the device data, not from the buttons.
    const bool wasPositive = cfghub::Parts().device.DeviceData().bHvPositive != 0;
    const PageRules::HighVoltage hv = PageModel::StoreHighVoltage(Entry("HVSE"), text, wasPositive);
    // Every change of the high voltage shows the polarity warning anew.
    if (wasPositive != hv.bPositive)
        SetHvPolarity(hv.bPositive);
    else
        CheckPolarity();
    if (hv.strEdit != text) {
        // The edit keeps the magnitude; the entry already holds the signed
        // value.
        const bool loading = m_bLoading;
        m_bLoading = true;
        edit->setText(platform::FromCodePage(hv.strEdit));
        m_bLoading = loading;
    }
    SetModified();
}
