#pragma once
// The modeless "Define Regions of Interest" window: the editor of the
// active spectrum's regions, typed as start and end energies or picked by
// clicking the plot. It edits a copy; OK gives the copy to the active
// spectrum. One lives in the data hub; the main window's Define ROI command
// shows it.
#include "spectrum/dialogs/RoiDlgLogic.h"
#include "spectrum/dialogs/ToolDialog.h"
#include "ui/layout/ControlMap.h"

#include <functional>

class CSpectrum;
class QListWidget;

class CRoiDlg : public CToolDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Define Regions of Interest";

    explicit CRoiDlg(QWidget* parent = nullptr);
    ~CRoiDlg() override;

    // A plot click on channel while the window is up: the armed edit gets
    // the channel's energy and the focus goes to the other edit.
    void SetPositionFromPlot(int channel);

    void OnAdd();
    void OnRemove();
    void OnRemoveAll();
    void OnReplace();
    void OnSelectLine(int row);
    void OnDetails();
    void OnOK();
    void OnCancel();

    // Shows the ROI report (the report window over this one unless another
    // runner is installed); Details is offered only while one is.
    std::function<void(const CPeakReportRequest&)> runReport;

    ui::CControlMap& Controls() { return m_controls; }
    CRoiDlgLogic& Logic() { return m_logic; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The copy of the active spectrum's regions.
    void OnInitDialog() override;

private:
    void BuildControls();
    void ShowState();
    void FocusEdit(int id);
    std::string Text(int id) const { return m_controls.GetText(id); }

    CRoiDlgLogic m_logic;
    ui::CControlMap m_controls;
    QListWidget* m_list = nullptr;
};
