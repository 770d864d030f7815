#pragma once
// A toolbar inside a dialog or property sheet, where the frame's idle update
// does not reach: it updates itself when the dialog sends it
// WM_IDLEUPDATECMDUI, and buttons disabled through EnableButton stay
// disabled whatever the update handlers say.
#include "ui/bars/ToolBar.h"

#include <unordered_map>

class CDlgToolBar : public CToolBar {
    Q_OBJECT
public:
    explicit CDlgToolBar(QWidget* parent = nullptr);

    // The dialog whose update handlers drive the buttons.
    void SetCommandTarget(CCmdTarget* target) { m_target = target; }

    // Enabling releases a button; disabling pins it disabled.
    BOOL EnableButton(UINT id, BOOL enable) override;

    // WM_IDLEUPDATECMDUI (wParam: disable commands without a handler).
    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM = 0);

private:
    CCmdTarget* m_target = nullptr;
    std::unordered_map<UINT, int> m_disabledButtons;
};
