#pragma once
// "Specify Contour and Tag": one default spectrum style's line width (1 to
// 4), colour and tag (at most 10 characters). The caller fills the values,
// runs the dialog and, after OK, takes them back.
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <string>

class CColorButton;

class CPropDefaultDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Specify Contour and Tag";
    static constexpr int kMaxTag = 10;
    static constexpr int kMaxWidthText = 1;

    explicit CPropDefaultDlg(QWidget* parent = nullptr);
    ~CPropDefaultDlg() override;

    // Shows the values and runs the dialog; IDOK or IDCANCEL.
    int DoModal();
    BOOL OnInitDialog();
    // The colour button: the colour dialog on the chosen colour.
    void OnColor();
    // OK: takes the tag and the width; refused (after a message) when
    // either is too long.
    void accept() override;

    ui::CControlMap& Controls() { return m_controls; }

    int m_nSlot = 0;
    COLORREF m_crColor = 0;
    std::string m_strTag;
    std::string m_strWidth;

private:
    ui::CControlMap m_controls;
    CColorButton* m_color = nullptr;
};
