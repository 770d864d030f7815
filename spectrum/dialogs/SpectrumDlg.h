#pragma once
// The modal spectrum properties window: defines a new expression spectrum
// ("Define Expression") or modifies a listed spectrum ("Modify Expression",
// "Modify Spectrum Properties"): tag, file name, description, expression,
// the plot line's width and colour, the channel count of a new spectrum
// and, through "Additional Notes...", its notes. Refused input brings the
// window back with what was entered.
#include "spectrum/dialogs/SpectrumDlgLogic.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QPushButton>

class QComboBox;

// The "Contour Color:" button: a line of the chosen width and colour.
class CContourButton : public QPushButton {
    Q_OBJECT
public:
    explicit CContourButton(QWidget* parent = nullptr);
    void SetLine(int width, COLORREF color);
    int LineWidth() const { return m_nWidth; }
    COLORREF Color() const { return m_crColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nWidth = 1;
    COLORREF m_crColor = 0;
};

class CSpectrumDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSpectrumDlg(QWidget* parent = nullptr);
    ~CSpectrumDlg() override;

    // spectrum null: defines a new expression spectrum; otherwise modifies
    // spectrum. TRUE when applied.
    BOOL Edit(CSpectrum* spectrum);

    void OnWidth(int index);
    void OnExpressionEdited(const std::string& text);
    void OnColor();
    void OnNotes();

    // Runs the notes window on the header copy's notes; a test may answer
    // in its place.
    std::function<bool(CNotesLogic&)> runNotes;

    ui::CControlMap& Controls() { return m_controls; }
    CSpectrumDlgLogic& Logic() { return m_logic; }
    CContourButton* ColorButton() const { return m_color; }

private:
    void BuildControls();
    // One showing of the window on the logic's header copy; true for OK
    // (the copy then holds what was entered).
    bool RunOnce();
    void ShowHeader();
    void ReadHeader();
    void RefreshWidthItems();

    CSpectrumDlgLogic m_logic;
    ui::CControlMap m_controls;
    QComboBox* m_width = nullptr;
    QComboBox* m_channels = nullptr;
    CContourButton* m_color = nullptr;
    // The operator picked the channel count: typing no longer changes it.
    bool m_bChannelsChosen = false;
};
