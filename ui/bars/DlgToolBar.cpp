/*
 * Keeps the ids of buttons disabled through EnableButton in a map; at each idle update while
 * visible, the target's handlers drive the buttons only when none is pinned, and every pinned
 * button is disabled again.
 */
#include "ui/bars/DlgToolBar.h"

CDlgToolBar::CDlgToolBar(QWidget* parent) : CToolBar(parent)
{
    m_disabledButtons.reserve(10);
}

BOOL CDlgToolBar::EnableButton(UINT id, BOOL enable)
{
    if (enable)
        m_disabledButtons.erase(id);
    else
        m_disabledButtons[id] = 0;
    return CToolBar::EnableButton(id, enable);
}

LRESULT CDlgToolBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM)
{
    if (!isVisible())
        return 0;
    // While a button is pinned, the handlers do not drive the others either.
    if (m_disabledButtons.empty())
        OnUpdateCmdUI(m_target, static_cast<BOOL>(disableIfNoHandler != 0));
    for (const auto& [id, state] : m_disabledButtons)
        CToolBar::EnableButton(id, state);
    return 0;
}
