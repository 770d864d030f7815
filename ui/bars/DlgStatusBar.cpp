/*
 * Updates the panes from the command target at each idle update, only while visible, parented and
 * given a target.
 */
#include "ui/bars/DlgStatusBar.h"

CDlgStatusBar::CDlgStatusBar(QWidget* parent) : CStatusBar(parent) {}

LRESULT CDlgStatusBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM)
{
    if (isVisible() && parentWidget() && m_target)
        OnUpdateCmdUI(m_target, static_cast<BOOL>(disableIfNoHandler != 0));
    return 0;
}
