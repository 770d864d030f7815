#pragma once
// The Print and Copy commands that every window with a report list offers
// (its context menu, its keys): the same page set-up, the same messages and
// the same two-item owner-drawn menu. UI thread only.
#include "platform/WinTypes.h"
#include "ui/menu/CmdUI.h"
#include "ui/menu/CustomODMenu.h"

#include <string>

class CListCtrlEx;
class QPoint;
class QWidget;

namespace reportlist {

// Copies the list as tab-separated text when it has rows. A clipboard that
// refuses it is told as "Clipboard Error - iError = %d". 1 when copied.
int Copy(CListCtrlEx& list);

// Prints the list when it has rows: portrait, whole columns with column
// lines, page header and footer, Times New Roman 14 throughout, and the two
// header texts (left-aligned) when they are not empty. The print dialog
// comes first; a cancel is silent, a printer that cannot be used says
// "Failed to set printer settings!", a printout that fails "Failed to print
// list control contents!". 1 when printed, kPrintCancelled when the
// operator cancelled the print dialog, else 0.
inline constexpr int kPrintCancelled = -1;
int Print(CListCtrlEx& list, QWidget* owner, const std::string& title, const std::string& headerTop = {},
          const std::string& headerBottom = {});

} // namespace reportlist

// The Print and Copy commands of a window and its context menu of the two:
// the window says how it prints and copies and when the two are offered.
class CReportCommands : public CCmdTarget {
public:
    CReportCommands(UINT menuId, UINT printId, UINT copyId);

    // Runs the print or copy command of id; other ids do nothing.
    void OnCommand(UINT id);
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(UINT id) const override;
    // Loads the context menu with its pictures and the commands' states;
    // popup 0 is what OnContextMenu shows.
    void BuildContextMenu();
    // The context menu at screen, and the command chosen from it.
    void OnContextMenu(const QPoint& screen);
    CCustomODMenu& Menu() { return m_menu; }

protected:
    virtual int PrintCommand() = 0;
    virtual int CopyCommand() = 0;
    // Whether the two commands are offered now.
    virtual bool CommandsEnabled() const = 0;

private:
    UINT m_menuId;
    UINT m_printId;
    UINT m_copyId;
    CCustomODMenu m_menu;
};
