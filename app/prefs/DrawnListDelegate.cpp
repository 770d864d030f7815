/*
 * Paints each list row through a callback that gets the row rect and row number, with a fixed row
 * height and a highlight frame over selected rows.
 */
#include "app/prefs/DrawnListDelegate.h"

#include <QPainter>

CDrawnListDelegate::CDrawnListDelegate(int rowHeight, Draw draw, QObject* parent)
    : QStyledItemDelegate(parent), m_nRowHeight(rowHeight), m_draw(std::move(draw))
{
}

void CDrawnListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // Clipping and saving keep the callback from drawing into neighbouring rows or leaving painter
    // state behind.
    painter->setClipRect(option.rect);
    m_draw(*painter, option.rect, index.row());
    painter->restore();
    if (option.state & QStyle::State_Selected) {
        painter->save();
        QPen pen(option.palette.color(QPalette::Highlight));
        pen.setWidth(2);
        painter->setPen(pen);
        // The one-pixel inset keeps the 2-pixel pen inside the row.
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

QSize CDrawnListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), m_nRowHeight};
}
