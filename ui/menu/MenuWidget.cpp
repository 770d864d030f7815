#include "ui/menu/MenuWidget.h"

#include "ui/menu/CustomODMenu.h"
#include "ui/menu/ODMenuStyle.h"

#include <QKeyEvent>
#include <QStyleOptionMenuItem>

namespace ui {

MenuWidget::MenuWidget()
{
    setStyle(ODMenuStyle::Instance());
}

MenuWidget::~MenuWidget()
{
    // A menu object whose handle goes away must not keep using it.
    if (m_owner && m_owner->m_hMenu == this)
        m_owner->m_hMenu = nullptr;
}

void MenuWidget::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    m_styled = action;
    if (!action)
        return;
    const MenuItemRecord& record = MenuItemRecordOf(action);
    if (record.flags & MF_CHECKED) {
        option->checkType = record.radio ? QStyleOptionMenuItem::Exclusive : QStyleOptionMenuItem::NonExclusive;
        option->checked = true;
    }
}

UINT MenuWidget::MenuCharCode(const QKeyEvent* event)
{
    // These keys carry control characters as their text ("\r", "\t",
    // "\b", ESC) but belong to the menu itself: Enter runs the highlighted
    // item, Escape closes. Only letters typed with Ctrl are Ctrl codes.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1)
        return 0;
    const char16_t c = text.at(0).unicode();
    if (c >= 1 && c <= 26)
        return c; // Ctrl+letter
    if (c <= 0x20 || c == 0x7F)
        return 0;
    return c;
}

void MenuWidget::keyPressEvent(QKeyEvent* event)
{
    const UINT code = MenuCharCode(event);
    if (code == 0 || !CCustomODMenu::IsOwnerDrawMenuHandle(this) ||
        (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
        QMenu::keyPressEvent(event);
        return;
    }
    const LRESULT r = CCustomODMenu::FindMnemonicItem(code, MF_POPUP, CMenu::FromHandle(this));
    event->accept();
    if ((r >> 16) != MNC_EXECUTE)
        return; // no item has that mnemonic: the key does nothing
    const int pos = static_cast<int>(r & 0xFFFF);
    const auto list = actions();
    // A greyed item's key chooses nothing.
    if (pos < 0 || pos >= list.size() || !list[pos]->isEnabled())
        return;
    setActiveAction(list[pos]);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QMenu::keyPressEvent(&enter);
}

} // namespace ui
