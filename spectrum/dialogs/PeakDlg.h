#pragma once
// The modal "Peak Search" window over the peak search of the active
// spectrum: the search range, the expected peak width and the sensitivity,
// searches of the whole spectrum or the range (each shows its regions in
// the ROI report), and the results added to or put in place of the
// spectrum's regions. Cancel after a change gives the spectrum its regions
// back.
#include "spectrum/PeakSearch.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

class CPeakDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Peak Search";

    explicit CPeakDlg(QWidget* parent = nullptr);
    ~CPeakDlg() override;

    // The state from the profile and the plot; with modal set the dialog
    // runs until OK or Cancel. IDOK or IDCANCEL (IDCANCEL when not shown).
    int Run(int modal);

    void OnSearchAll();
    void OnSearchRange();
    void OnAddToRoiList();
    void OnReplaceRoiList();
    void OnRoiDetails();
    void OnOK();

    // Shows the ROI report (the report window over this one unless another
    // runner is installed); ROI Details is offered only while one is.
    void SetReportRunner(std::function<void(const CPeakReportRequest&)> run);

    CPeakSearch& Search() { return m_search; }
    ui::CControlMap& Controls() { return m_controls; }

private:
    void BuildControls();
    void OnInitDialog();
    void DestroyWindow();
    // The edits into the search's fields; false after the range message of
    // the first edit that is refused (which gets the focus).
    bool UpdateData();
    void ShowData();
    void ShowButtons();

    CPeakSearch m_search;
    ui::CControlMap m_controls;
    // The range texts as shown: while an edit still holds its text, the
    // search takes the exact value behind it, not the rounded text.
    std::string m_strShownStart;
    std::string m_strShownEnd;
};
