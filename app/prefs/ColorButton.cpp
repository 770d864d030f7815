/*
 * Implements a button whose whole face comes from the owner's draw callback, framed in the
 * palette's dark colour, with a style focus frame while it has focus; the stock push-button look
 * is not painted.
 */
#include "app/prefs/ColorButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    // Focus alone does not make it a dialog's default button.
    setAutoDefault(false);
}

void CColorButton::SetDraw(Draw draw)
{
    m_draw = std::move(draw);
    update();
}

void CColorButton::SetColor(const QColor& color)
{
    SetDraw([color](QPainter& p, const QRect& r) { p.fillRect(r, color); });
}

QSize CColorButton::sizeHint() const
{
    const int h = fontMetrics().height() + 8;
    return {3 * h, h};
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The face is inset one pixel so that the frame drawn afterwards around the edge stays
    // visible.
    const QRect face = rect().adjusted(1, 1, -1, -1);
    if (m_draw)
        m_draw(p, face);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
