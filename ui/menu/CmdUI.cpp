/*
 * Applies command state to one target: a menu item addressed by position in m_pMenu, or otherwise
 * the widget in m_pOther. DoUpdate offers the item to a command target and, when no handler
 * settles it, enables it by whether a command handler exists. UpdateMenuCmdUI walks a whole menu
 * tree with one reused CCmdUI, setting m_nIndex and m_nID per item before each DoUpdate. Enable
 * records that it ran in m_bEnableChanged, which DoUpdate reads.
 */
#include "ui/menu/CmdUI.h"

#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

void CCmdUI::Enable(BOOL on)
{
    // A valid menu handle wins over m_pOther; a marker a bar puts in m_pMenu fails IsMenu and
    // falls through to the widget.
    if (IsMenu(m_pMenu)) {
        ::EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        m_pOther->setEnabled(on != FALSE);
    }
    // Set even when neither target applies, so DoUpdate treats the handler as having decided.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (IsMenu(m_pMenu)) {
        ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
        ::SetMenuItemRadio(m_pMenu, m_nIndex, MF_BYPOSITION, false);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_pOther)) {
        button->setChecked(check != 0);
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    if (IsMenu(m_pMenu)) {
        ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
        ::SetMenuItemRadio(m_pMenu, m_nIndex, MF_BYPOSITION, on != FALSE);
    } else {
        // For widgets a radio state is just a check.
        SetCheck(on ? 1 : 0);
    }
}

void CCmdUI::SetText(const std::string& text)
{
    const QString wide = platform::FromCodePage(text);
    if (IsMenu(m_pMenu)) {
        const UINT state = ::GetMenuState(m_pMenu, m_nIndex, MF_BYPOSITION);
        // GetMenuState returns all bits set when no item is at that position; popups keep their
        // text.
        if (state == 0xFFFFFFFFu || (state & MF_POPUP))
            return;
        // ModifyMenu replaces the item's flags, so the radio look is read first and restored
        // after; grayed, disabled and checked are carried over by the mask.
        const bool radio = ::IsMenuItemRadio(m_pMenu, m_nIndex, MF_BYPOSITION);
        ::ModifyMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)),
                     m_nID, wide);
        ::SetMenuItemRadio(m_pMenu, m_nIndex, MF_BYPOSITION, radio);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_pOther)) {
        button->setText(wide);
    } else if (auto* label = qobject_cast<QLabel*>(m_pOther)) {
        label->setText(wide);
    } else if (auto* edit = qobject_cast<QLineEdit*>(m_pOther)) {
        edit->setText(wide);
    }
}

bool CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    m_bEnableChanged = FALSE;
    m_bContinueRouting = FALSE;
    // A handler that calls ContinueRouting counts as not handled.
    const bool handled = target && target->OnUpdateCmdUI(*this) && !m_bContinueRouting;
    if (!handled && disableIfNoHandler && !m_bEnableChanged)
        Enable(target && target->HasCommandHandler(m_nID));
    return handled;
}

void UpdateMenuCmdUI(HMENU menu, CCmdTarget* target, BOOL disableIfNoHandler)
{
    const int count = GetMenuItemCount(menu);
    CCmdUI state;
    state.m_pMenu = menu;
    // A negative count on failure becomes 0 and the loop does not run.
    state.m_nIndexMax = static_cast<UINT>(count < 0 ? 0 : count);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            // Items of a popup are updated, but the popup item itself is not.
            UpdateMenuCmdUI(sub, target, disableIfNoHandler);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // Items with id 0 and separators get no update.
        if (id == 0 || (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = id;
        state.DoUpdate(target, disableIfNoHandler);
    }
}
