#pragma once
// The QMenu behind every menu handle. It tells the menu style which item is
// being measured or drawn, shows plain items' check marks from their state
// bits, and hands typed characters of owner-drawn popups to their mnemonic
// search instead of Qt's own.
#include "platform/WinTypes.h"

#include <QMenu>

class CMenu;

namespace ui {

class MenuWidget : public QMenu {
    Q_OBJECT
public:
    MenuWidget();
    ~MenuWidget() override;

    CMenu* Owner() const { return m_owner; }
    void SetOwner(CMenu* owner) { m_owner = owner; }
    // The action whose style option was built last: the item the style is
    // measuring or drawing right now.
    const QAction* StyledAction() const { return m_styled; }

    // The key code that the desktop would report for a typed character, or
    // 0 for keys that are not characters (arrows, Return, Escape...).
    static UINT MenuCharCode(const QKeyEvent* event);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMenu* m_owner = nullptr;
    mutable const QAction* m_styled = nullptr;
};

} // namespace ui
