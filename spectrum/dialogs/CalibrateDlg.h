#pragma once
// The modeless "Calibrate" window: the editor of the active spectrum's
// energy calibration (its points, the equation, the fitted coefficients and
// each point's deviation, the plot of the curve) and of the settings of
// "Auto Calibration (Ctrl+F5)". It edits a copy; OK gives the copy to the
// active spectrum. One lives in the data hub; the main window's Calibrate
// command shows it and the plot writes clicked channels into it.
#include "spectrum/dialogs/CalibrateDlgLogic.h"
#include "spectrum/dialogs/ToolDialog.h"
#include "ui/layout/ControlMap.h"

class CSpectrum;
class QComboBox;
class QListWidget;

class CCalibrateDlg : public CToolDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Calibrate";

    explicit CCalibrateDlg(QWidget* parent = nullptr);
    ~CCalibrateDlg() override;

    // The Channel edit shows channel (also for the plot's clicks).
    void SetChannel(double channel);

    // The buttons and lists.
    void OnAdd();
    void OnRemove();
    void OnRemoveAll();
    void OnReplace();
    void OnSelectLine(int row);
    void OnCentroid();
    void OnCursor();
    void OnEquation(int index);
    void OnAutoCalMethod(int index);
    void OnPlot();
    void OnOK();
    void OnCancel();

    ui::CControlMap& Controls() { return m_controls; }
    CCalibrateDlgLogic& Logic() { return m_logic; }

protected:
    // The copy of the active spectrum's calibration and the AutoCal
    // settings of the profile.
    void OnInitDialog() override;
    // The equation goes into the profile, whichever way the window goes.
    void OnDestroy() override;

private:
    void BuildControls();
    // The controls show the logic's state.
    void ShowState();
    std::string Text(int id) const { return m_controls.GetText(id); }

    CCalibrateDlgLogic m_logic;
    ui::CControlMap m_controls;
    QListWidget* m_list = nullptr;
    QComboBox* m_equation = nullptr;
    QComboBox* m_method = nullptr;
};
