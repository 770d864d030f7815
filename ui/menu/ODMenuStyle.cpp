/*
 * Routes the measuring and drawing of menu items to menu objects for owner-drawn items and leaves
 * everything else to the application's style. When a MenuWidget builds the style option for an
 * item, it records that action. Find reads it back in the same measure or draw pass, together with
 * the item's MenuItemRecord. If the item is owner-drawn with non-zero data, sizeFromContents fills
 * a MEASUREITEMSTRUCT for the owner's MeasureItem, and drawControl fills a DRAWITEMSTRUCT for
 * DrawItem. The margin, panel and disabled-highlight answers below apply to every menu that uses
 * this style.
 */
#include "ui/menu/ODMenuStyle.h"

#include "ui/menu/CustomODMenu.h"
#include "ui/menu/MenuWidget.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace ui {

namespace {

// Callers test only menu: it is set just when the item is owner-drawn and has data, and in that
// case every other field is filled.
struct OwnerDrawn {
    CMenu* menu = nullptr;
    const QAction* action = nullptr;
    ULONG_PTR data = 0;
    UINT state = 0;
    bool radio = false;
};

// The owner-drawn item the menu widget is styling now, if it is one.
OwnerDrawn Find(const QWidget* widget)
{
    OwnerDrawn od;
    const auto* mw = qobject_cast<const MenuWidget*>(widget);
    // A widget that is no MenuWidget, or that has no styled action or no owning CMenu, yields an
    // empty record, so the base style handles it.
    if (!mw || !mw->StyledAction() || !mw->Owner())
        return od;
    od.action = mw->StyledAction();
    const MenuItemRecord& record = MenuItemRecordOf(od.action);
    od.state = record.flags;
    od.data = record.data;
    od.radio = record.radio;
    // Owner-draw data of 0 counts as not owner-drawn, so such an item is measured and drawn as a
    // plain item.
    if (!(od.state & MF_OWNERDRAW) || od.data == 0)
        return od;
    od.menu = mw->Owner();
    return od;
}

} // namespace

// With a null base, QProxyStyle uses the application's style for everything it is not overriding.
ODMenuStyle::ODMenuStyle() : QProxyStyle(nullptr) {}

ODMenuStyle* ODMenuStyle::Instance()
{
    // A QPointer turns null if the application deletes the style, so the next call makes a new one
    // instead of returning a dead pointer.
    static QPointer<ODMenuStyle> instance;
    if (!instance) {
        instance = new ODMenuStyle;
        instance->setParent(qApp);
    }
    return instance;
}

void ODMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        OwnerDrawn od = Find(widget);
        if (od.menu) {
            DRAWITEMSTRUCT dis;
            dis.dc = painter;
            dis.left = option->rect.left();
            dis.top = option->rect.top();
            // Right and bottom are made exclusive from the width and height: a rect with left 0
            // and width 120 gives right 120, where QRect::right() would give 119.
            dis.right = option->rect.left() + option->rect.width();
            dis.bottom = option->rect.top() + option->rect.height();
            dis.itemID = CommandIdOf(od.action);
            dis.itemData = od.data;
            dis.menu = od.menu->m_hMenu;
            dis.radio = od.radio;
            // Only the highlight comes from Qt's option state; grey, disabled and checked come
            // from the item's own MF_ bits.
            if (option->state & State_Selected)
                dis.itemState |= ODS_SELECTED;
            if (od.state & MF_GRAYED)
                dis.itemState |= ODS_GRAYED;
            if (od.state & MF_DISABLED)
                dis.itemState |= ODS_DISABLED;
            if (od.state & MF_CHECKED)
                dis.itemState |= ODS_CHECKED;
            od.menu->DrawItem(&dis);
            // The submenu arrow belongs to the menu, not to the item.
            if (od.action->menu()) {
                QStyleOption arrow = *option;
                const int dim = option->rect.height() / 2;
                // A square half the item's height, centred vertically near the right edge: an item
                // 20 high at top 0 gets a 10x10 arrow at y 5, ending 2 units inside the right
                // edge.
                arrow.rect = QRect(option->rect.right() - dim - 2, option->rect.top() + dim / 2, dim, dim);
                proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
            }
            // Returning here keeps the base style from painting its own item over the owner's
            // picture.
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize ODMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const
{
    if (type == CT_MenuItem) {
        OwnerDrawn od = Find(widget);
        if (od.menu) {
            MEASUREITEMSTRUCT mis;
            mis.itemID = CommandIdOf(od.action);
            mis.itemData = od.data;
            od.menu->MeasureItem(&mis);
            // The menu widget leaves out items of no width.
            return QSize(std::max<int>(1, static_cast<int>(mis.itemWidth)), static_cast<int>(mis.itemHeight));
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int ODMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Items span the menu from border to border, as the drawing expects.
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin)
        return 0;
    // The frame stays 3 units wide even though the margins inside it are 0.
    if (metric == PM_MenuPanelWidth)
        return 3;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ODMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    // A greyed item is never offered as a choice: the pointer and the
    // arrow keys pass it by, so it is never drawn highlighted.
    if (hint == SH_Menu_AllowActiveAndDisabled)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace ui
