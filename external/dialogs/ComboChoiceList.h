#pragma once
// A combo box as the production data code's drop-down list. Filling it
// does not count as the operator's choice (the box's activated signal is
// not emitted).
#include "external/ChoiceList.h"

class QComboBox;

class CComboChoiceList : public CChoiceList {
public:
    explicit CComboChoiceList(QComboBox* combo) : m_combo(combo) {}

    void ResetContent() override;
    int AddString(const std::string& text) override;
    int GetCount() const override;
    std::string GetLBText(int index) const override;
    int GetCurSel() const override;
    void SetCurSel(int index) override;

private:
    QComboBox* m_combo;
};
