#pragma once
// Command-state updates: before a menu opens, and when a bar updates itself,
// each command id is offered to a command target, whose update handler
// enables, checks or renames the item through a CCmdUI.
#include "ui/menu/Menu.h"

#include <string>

class QWidget;
class CCmdUI;

// The message a dialog sends its bars so that they update themselves.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs the update handler of cmdUI.m_nID; false when there is none.
    virtual bool OnUpdateCmdUI(CCmdUI& cmdUI) { return false; }
    // Whether a command handler exists for the id.
    virtual bool HasCommandHandler(UINT id) const { return false; }
};

class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    // The menu whose item m_nIndex is updated; bars may put a marker here.
    HMENU m_pMenu = nullptr;
    // The control or bar being updated when it is not a menu.
    QWidget* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    // The text in the program's code page; a menu item becomes a plain
    // string item (an owner-drawn menu takes it back with RefreshMenu).
    virtual void SetText(const std::string& text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the update to target. Unhandled, with disableIfNoHandler, the
    // item is enabled only when the target has a command handler for it.
    // Whether a handler ran.
    bool DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// Updates every item of a menu that has a command id (recursing into
// popups, skipping separators) with target.
void UpdateMenuCmdUI(HMENU menu, CCmdTarget* target, BOOL disableIfNoHandler);
