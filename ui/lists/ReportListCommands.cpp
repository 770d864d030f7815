/*
 * Connects a report list's Print and Copy commands to the list. reportlist::Copy and
 * reportlist::Print wrap the list's clipboard copy and printing, applying fixed print settings and
 * showing a message box on failure. CReportCommands sends its print and copy ids to PrintCommand
 * and CopyCommand, and enables them through OnUpdateCmdUI. For each context menu it loads the menu
 * from its resource, lets the update pass enable the items, tracks the menu, and dispatches the
 * chosen id only after the menu is destroyed.
 */
#include "ui/lists/ReportListCommands.h"

#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/lists/ListCtrlEx.h"

#include <QPoint>

#include <cstdio>

namespace reportlist {

namespace {

constexpr const char* kPrintFont = "Times New Roman";
constexpr int kPrintFontSize = 14;

} // namespace

int Copy(CListCtrlEx& list)
{
    // An empty list returns 0 with no message. CopyToClipboard's -1 and -2 are shown as "Clipboard
    // Error" along with the code.
    if (list.GetItemCount() == 0)
        return 0;
    const int error = list.CopyToClipboard();
    if (error < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Clipboard Error - iError = %d", error);
        AfxMessageBox(text, MB_OK | MB_TOPMOST);
        return 0;
    }
    return 1;
}

int Print(CListCtrlEx& list, QWidget* owner, const std::string& title, const std::string& headerTop,
          const std::string& headerBottom)
{
    if (list.GetItemCount() == 0)
        return 0;
    // The list prints itself with fixed settings: portrait, 14-point Times New Roman for header,
    // footer and body, whole columns only, and column lines without row lines.
    list.SetPrintListWindow(&list);
    list.SetPrintAutoSizeColumns(FALSE);
    list.SetPrintWholeColumnsOnly(TRUE);
    list.SetPrintColumnLines(TRUE);
    list.SetPrintRowLines(FALSE);
    list.SetPrintHeader(TRUE);
    list.SetPrintFooter(TRUE);
    list.SetPrintHeaderFont(kPrintFont, kPrintFontSize);
    list.SetPrintFooterFont(kPrintFont, kPrintFontSize);
    list.SetPrintBodyFont(kPrintFont, kPrintFontSize);
    list.SetPrintOrientation(FALSE);
    // An empty header text leaves the list's previous header line unchanged rather than clearing
    // it.
    if (!headerTop.empty())
        list.SetPrintHeaderTopText(headerTop.c_str(), DT_LEFT);
    if (!headerBottom.empty())
        list.SetPrintHeaderBottomText(headerBottom.c_str(), DT_LEFT);
    // The dialog always appears here. Print then reuses the chosen printer, because m_hPrinterDC
    // is already set, so no second dialog appears.
    const int setup = list.PrintSetup(owner, FALSE);
    if (setup == -2) {
        AfxMessageBox(res::LoadString(IDS_PRINTER_SETUP_FAILED), MB_OK | MB_TOPMOST);
        return 0;
    }
    // Cancelling returns kPrintCancelled with no message, so callers can tell it apart from a
    // failure.
    if (setup == -1)
        return kPrintCancelled;
    // A result of 0 (no printer) returns 0 with no message.
    if (setup != 1)
        return 0;
    if (list.Print(owner, title, TRUE) == 0) {
        AfxMessageBox(res::LoadString(IDS_PRINT_LIST_FAILED), MB_OK | MB_TOPMOST);
        return 0;
    }
    return 1;
}

} // namespace reportlist

CReportCommands::CReportCommands(UINT menuId, UINT printId, UINT copyId)
    : m_menuId(menuId), m_printId(printId), m_copyId(copyId)
{
}

void CReportCommands::OnCommand(UINT id)
{
    // An id of 0 is what TrackPopupMenu returns when the menu is dismissed without a choice.
    if (id == 0)
        return;
    if (id == m_printId)
        PrintCommand();
    else if (id == m_copyId)
        CopyCommand();
}

bool CReportCommands::OnUpdateCmdUI(CCmdUI& cmdUI)
{
    // Only the print and copy ids are claimed; any other id returns false.
    if (!HasCommandHandler(cmdUI.m_nID))
        return false;
    cmdUI.Enable(CommandsEnabled());
    return true;
}

bool CReportCommands::HasCommandHandler(UINT id) const
{
    return id == m_printId || id == m_copyId;
}

void CReportCommands::BuildContextMenu()
{
    // The old menu is destroyed before the load, so repeated openings do not build up menus.
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenuById(m_menuId))
        return;
    m_menu.ModifyODMenuA(nullptr, m_printId, IDB_PRINT);
    m_menu.ModifyODMenuA(nullptr, m_copyId, IDB_COPY);
    // Runs the update pass over the popup, so its items are enabled by OnUpdateCmdUI before the
    // menu is shown.
    if (HMENU popup = m_menu.GetSubMenu(0))
        UpdateMenuCmdUI(popup, this, FALSE);
}

void CReportCommands::OnContextMenu(const QPoint& screen)
{
    BuildContextMenu();
    UINT id = 0;
    if (HMENU popup = m_menu.GetSubMenu(0))
        id = ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x(), screen.y(), nullptr);
    // The menu is destroyed before the chosen command runs.
    m_menu.DestroyMenu();
    OnCommand(id);
}
