#pragma once
// The "Show Library" window: the lines of the loaded line library that lie
// near the energy under the plot cursor (within the profile's library
// sensitivity), in a report list that sorts by a click on a header and can
// be printed and copied from its context menu. Modeless; the main window's
// Show Library command creates it, the plot refreshes it as the cursor
// moves. Its place and size are remembered.
#include "spectrum/dialogs/LibListLogic.h"
#include "ui/lists/ReportListCommands.h"

#include <QDialog>

class CLib;
class CListCtrlEx;

class CLibListDlg : public QDialog, public CReportCommands {
    Q_OBJECT
public:
    explicit CLibListDlg(CLib& lib, QWidget* parent = nullptr);
    ~CLibListDlg() override;

    // Creates the window when it is not up.
    void CreateIfNeeded();
    bool IsUp() const;
    // Refills the list around the plot cursor's energy in the active
    // spectrum.
    void UpdateList();
    // Refills the list with the lines from energy - width to energy + width.
    void UpdateList(double energy, double width);
    // Puts the window away; its place and size are remembered.
    void DestroyWindow();

    // Act only while the list has rows; 1 done (Print: see reportlist::Print).
    int Print();
    int Copy();

    CListCtrlEx& List() { return *m_list; }

protected:
    // The context menu's Print and Copy, while the list has rows.
    int PrintCommand() override { return Print(); }
    int CopyCommand() override { return Copy(); }
    bool CommandsEnabled() const override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void reject() override;

private:
    // Title, place and size, columns, the list.
    void OnInitDialog();
    void PlaceList();

    CLib& m_lib;
    CLibListLogic m_logic;
    CListCtrlEx* m_list = nullptr;
    // The labels' column is never narrower than its widest label.
    int m_nElementWidth = 0;
};
