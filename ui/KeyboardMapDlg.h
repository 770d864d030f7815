#pragma once
// "Keyboard Accelerators": the program's keyboard shortcuts with what each
// does, in a resizable report list that sorts by a click on a header and
// can be copied to the clipboard and printed (its context menu, or the
// Copy and Print commands). The main window runs it modally from Help,
// Keyboard Map.
#include "ui/CmdUI.h"
#include "ui/CustomODMenu.h"
#include "ui/ResizeDialog.h"

#include <string>
#include <utility>
#include <vector>

class CListCtrlEx;

class CKeyboardMapDlg : public CResizeDialog, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Keyboard Accelerators";
    static constexpr const char* kPrintTitle = "Keyboard Shortcuts";

    explicit CKeyboardMapDlg(QWidget* parent = nullptr);
    ~CKeyboardMapDlg() override;

    BOOL OnInitDialog() override;

    // The shortcut table in display order: (shortcut, what it does).
    static std::vector<std::pair<std::string, std::string>> Shortcuts();
    void FillList();
    void FillShortcuts();

    // The commands of the context menu.
    void OnCommand(UINT id);
    void OnCopy();
    void OnPrint();
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(UINT id) const override;

    // Loads the context menu with its icons and its commands' states;
    // popup 0 is what OnContextMenu shows.
    void BuildContextMenu();
    void OnContextMenu(const QPoint& screen);

    CListCtrlEx& List() { return *m_list; }
    CCustomODMenu& Menu() { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CListCtrlEx* m_list = nullptr;
    CCustomODMenu m_menu;
};
