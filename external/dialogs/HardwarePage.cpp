/*
 * Drives four device rows on a wizard page, each a check box, a model combo, an "SN:" label and a
 * serial edit, registered in m_controls under the IDs of one kSlotIds entry so every other method
 * reaches a row by its slot number. BuildControls must run before OnInitDialog, which fills the
 * model combos and applies the record's enabled flags. Ticks and model choices are written
 * straight to the record. OnWizardNext reads all rows through Selection and, when they pass,
 * stores the serial name and hardware notes.
 */
#include "external/dialogs/HardwarePage.h"

#include "external/AddNoteData.h"
#include "external/dialogs/ComboChoiceList.h"
#include "external/dialogs/WizardControls.h"
#include "external/dialogs/WizardDialog.h"
#include "platform/Prompter.h"
#include "res/resource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

struct SlotIds {
    int check, model, serial, label;
};

constexpr SlotIds kSlotIds[CHardwarePage::kSlots] = {
    {IDC_HW_CHECK1, IDC_HW_MODEL1, IDC_HW_SERIAL1, IDC_HW_SN_LABEL1},
    {IDC_HW_CHECK2, IDC_HW_MODEL2, IDC_HW_SERIAL2, IDC_HW_SN_LABEL2},
    {IDC_HW_CHECK3, IDC_HW_MODEL3, IDC_HW_SERIAL3, IDC_HW_SN_LABEL3},
    {IDC_HW_CHECK4, IDC_HW_MODEL4, IDC_HW_SERIAL4, IDC_HW_SN_LABEL4},
};

// Slots count from 1, so slot 1 reads kSlotIds[0]; there is no range check, so callers must pass
// 1..kSlots.
const SlotIds& Ids(int slot)
{
    return kSlotIds[slot - 1];
}

} // namespace

CHardwarePage::CHardwarePage(QWidget* parent) : CWizardPage(parent) {}

CHardwarePage::~CHardwarePage() = default;

void CHardwarePage::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Select Devices, Enter Serial Numbers"), this);
    m_controls.Add(IDC_HW_GROUP, group);
    top->addWidget(group);
    top->addStretch(1);
    auto* grid = new QGridLayout(group);
    for (int slot = 1; slot <= kSlots; ++slot) {
        const SlotIds& ids = Ids(slot);
        auto* check = new QCheckBox(QStringLiteral("Device %1").arg(slot), group);
        // The combos are also kept in m_models because OnInitDialog wraps them in a
        // CComboChoiceList and OnModelChange needs their current index.
        m_models[slot - 1] = new QComboBox(group);
        m_models[slot - 1]->setMinimumContentsLength(16);
        auto* label = new QLabel(QStringLiteral("SN:"), group);
        auto* serial = new QLineEdit(group);
        m_controls.Add(ids.check, check);
        m_controls.Add(ids.model, m_models[slot - 1]);
        m_controls.Add(ids.label, label);
        m_controls.Add(ids.serial, serial);
        grid->addWidget(check, slot - 1, 0);
        grid->addWidget(m_models[slot - 1], slot - 1, 1);
        grid->addWidget(label, slot - 1, 2);
        grid->addWidget(serial, slot - 1, 3);
        // slot is captured by value so each row's handlers still know their own slot after the
        // loop ends.
        connect(check, &QCheckBox::clicked, this, [this, slot] { OnSlotCheck(slot); });
        // activated fires only on the operator's choice, so filling the list in OnInitDialog does
        // not write an index back to the record.
        connect(m_models[slot - 1], &QComboBox::activated, this, [this, slot] { OnModelChange(slot); });
    }
}

BOOL CHardwarePage::OnInitDialog()
{
    for (int slot = 1; slot <= kSlots; ++slot) {
        CComboChoiceList list(m_models[slot - 1]);
        Record().FillDeviceList(list, slot);
    }
    for (int slot = 1; slot <= kSlots; ++slot)
        EnableSlot(slot, Record().GetDeviceEnabled(slot) ? TRUE : FALSE, TRUE);
    return TRUE;
}

void CHardwarePage::OnSetActive()
{
    m_pWizard->SetTitle(kTitle);
}

void CHardwarePage::EnableSlot(int slot, BOOL on, BOOL setCheck)
{
    const SlotIds& ids = Ids(slot);
    // The check box itself stays enabled so an unticked row can be ticked again.
    for (int id : {ids.model, ids.serial, ids.label})
        m_controls.Enable(id, on != FALSE);
    if (setCheck)
        wizard::SetChecked(m_controls, ids.check, on != FALSE);
}

BOOL CHardwarePage::IsSlotChecked(int slot) const
{
    return wizard::IsChecked(m_controls, Ids(slot).check) ? TRUE : FALSE;
}

std::string CHardwarePage::GetSlotSerial(int slot) const
{
    return m_controls.GetText(Ids(slot).serial);
}

std::string CHardwarePage::GetSlotModel(int slot) const
{
    return m_controls.GetText(Ids(slot).model);
}

void CHardwarePage::OnSlotCheck(int slot)
{
    const BOOL on = IsSlotChecked(slot);
    // FALSE because the check box already shows the click; only the row's other controls follow
    // it.
    EnableSlot(slot, on, FALSE);
    Record().SetDeviceEnabled(slot, on);
}

void CHardwarePage::OnModelChange(int slot)
{
    // The record keeps the model's position in the list, not its text.
    Record().SetDeviceIndex(slot, m_models[slot - 1]->currentIndex());
}

CHardwareSelection CHardwarePage::Selection() const
{
    CHardwareSelection selection;
    for (int slot = 1; slot <= kSlots; ++slot) {
        CHardwareSlot& s = selection.devices[static_cast<std::size_t>(slot - 1)];
        s.checked = IsSlotChecked(slot) != FALSE;
        s.model = GetSlotModel(slot);
        s.serial = GetSlotSerial(slot);
    }
    return selection;
}

int CHardwarePage::OnWizardNext()
{
    const CHardwareSelection selection = Selection();
    std::string list, message;
    // On failure the message from CollectDevices is shown and -1 is returned with the record
    // unchanged.
    if (!selection.CollectDevices(list, message)) {
        AfxMessageBox(message, MB_OK);
        return -1;
    }
    Record().m_strSerialName = selection.BuildSerialName(Record().m_strSerialPrefix);
    // The device list becomes both the text of the wizard's General notes control and the record's
    // hardware notes.
    wizard::SetText(m_pWizard->Controls(), IDC_HUT_GENERAL_NOTES, list);
    Record().m_strHardwareNotes = list;
    return 0;
}
