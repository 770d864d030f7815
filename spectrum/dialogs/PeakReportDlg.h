#pragma once
// "ROI Details": the sortable report of all regions of interest of one
// spectrum (positions, width, areas, centroid, uncertainty, status and, with
// a line library, the nearest line), over its own copy of the spectrum. The
// peak search shows it as "Peak Search Results", the ROI editor and the main
// window's ROI Details as "Regions of Interest Details", all modally; the
// main window's Print ROI and Copy ROI create it hidden, print or copy it
// and let it go. Its context menu prints and copies the table.
#include "spectrum/dialogs/PeakReportLogic.h"
#include "ui/lists/ReportListCommands.h"
#include "ui/layout/ResizeDialog.h"

#include <QRect>

#include <vector>

class CListCtrlEx;

class CPeakReportDlg : public CResizeDialog, public CReportCommands {
    Q_OBJECT
public:
    // The template's caption, until OnInitDialog gives the report its title.
    static constexpr const char* kCaption = "ROI Details";

    // Over the data hub's line library and the profile's settings.
    explicit CPeakReportDlg(QWidget* parent = nullptr);
    CPeakReportDlg(const CLib& lib, const CPeakReportSettings& settings, QWidget* parent = nullptr);
    ~CPeakReportDlg() override;

    // The report's own copy of source (the caller recalculates its regions
    // first).
    void SetSpectrum(const CSpectrum& source) { m_logic.SetSpectrum(source); }
    // Title, header, library line and spectrum of a request.
    void Take(const CPeakReportRequest& request) { m_logic.Take(request); }

    // Centred over its parent, or at the remembered place when interactive
    // (as it opens, it is moved clear of the window that opened it where
    // that is a dialog, ui/layout/WindowFit.h); the list with its columns,
    // sort types and rows; the title.
    BOOL OnInitDialog() override;
    // OnInitDialog, then modal until closed; the place is remembered.
    int DoModal();
    // Without a modal loop: an interactive report is shown and keeps the
    // other windows from input while it is up; otherwise it stays hidden
    // (printing and copying need no window on the screen).
    void CreateModeless();
    // Puts the report away; an interactive one remembers its place.
    void DestroyWindow();

    // Act only while the list has rows; 1 done, 0 not (after a message when
    // something failed); Print gives reportlist::kPrintCancelled when the
    // operator cancelled it.
    int Print();
    int CopyToClipboard();

    // The title, header, library line and interactive flag are the
    // logic's; set them before OnInitDialog.
    CPeakReportLogic& Logic() { return m_logic; }
    CListCtrlEx& List() { return *m_list; }

public slots:
    void done(int result) override;

protected:
    // The context menu's Print and Copy, while the list has rows.
    int PrintCommand() override { return Print(); }
    int CopyCommand() override { return CopyToClipboard(); }
    bool CommandsEnabled() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FillList();

    CPeakReportLogic m_logic;
    CListCtrlEx* m_list = nullptr;
    bool m_bUp = false;
};

// Shows the report of request modally over parent: what the Details
// buttons of the peak search and the ROI editor, and the main window's ROI
// Details, run.
void RunPeakReport(const CPeakReportRequest& request, QWidget* parent);
