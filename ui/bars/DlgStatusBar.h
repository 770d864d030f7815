#pragma once
// A status bar inside a dialog or property sheet: it updates itself when the
// dialog sends it WM_IDLEUPDATECMDUI.
#include "ui/bars/StatusBar.h"

class CDlgStatusBar : public CStatusBar {
    Q_OBJECT
public:
    explicit CDlgStatusBar(QWidget* parent = nullptr);

    // The dialog whose update handlers drive the panes.
    void SetCommandTarget(CCmdTarget* target) { m_target = target; }

    // WM_IDLEUPDATECMDUI (wParam: disable commands without a handler).
    LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM = 0);

private:
    CCmdTarget* m_target = nullptr;
};
