#pragma once
// The first page of the hardware-under-test wizard: up to four devices that
// took part in the test, each ticked, with its model chosen from the
// designator file's list and its serial number typed. "Next >" turns them
// into the "General" notes, the serial-number prefix and the serial name.
// The ticked slots and chosen models are remembered between runs.
#include "external/HardwareSelection.h"
#include "external/dialogs/WizardPage.h"

class CAddNoteData;
class QComboBox;

class CHardwarePage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Hardware Under Test";
    static constexpr int kSlots = CHardwareSelection::kSlots;

    explicit CHardwarePage(QWidget* parent = nullptr);
    ~CHardwarePage() override;

    void BuildControls() override;
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    // Slots are 1..4.
    void EnableSlot(int slot, BOOL on, BOOL setCheck);
    BOOL IsSlotChecked(int slot) const;
    std::string GetSlotSerial(int slot) const;
    std::string GetSlotModel(int slot) const;
    void OnSlotCheck(int slot);
    void OnModelChange(int slot);
    // The four slots as the controls show them.
    CHardwareSelection Selection() const;

private:
    CAddNoteData& Record() const { return *Data<CAddNoteData>(); }

    QComboBox* m_models[kSlots] = {};
};
