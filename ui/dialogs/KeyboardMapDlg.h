#pragma once
// "Keyboard Accelerators": the program's keyboard shortcuts with what each
// does, in a resizable report list that sorts by a click on a header and
// can be copied to the clipboard and printed (its context menu, or the
// Copy and Print commands). The main window runs it modally from Help,
// Keyboard Map.
#include "ui/lists/ReportListCommands.h"
#include "ui/layout/ResizeDialog.h"

#include <string>
#include <utility>
#include <vector>

class CListCtrlEx;

class CKeyboardMapDlg : public CResizeDialog, public CReportCommands {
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

    CListCtrlEx& List() { return *m_list; }

protected:
    // Copy and Print (the context menu's commands), while there are rows.
    int PrintCommand() override;
    int CopyCommand() override;
    bool CommandsEnabled() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CListCtrlEx* m_list = nullptr;
};
