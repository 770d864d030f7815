/*
 * Paints each pane in the colour its callback returns at that moment, or white without a callback,
 * and takes focus on any mouse press.
 */
#include "app/PaneWidget.h"

#include <QMouseEvent>
#include <QPainter>

CPaneWidget::CPaneWidget(QWidget* parent, std::function<COLORREF()> background)
    : QWidget(parent), m_background(std::move(background))
{
    setFocusPolicy(Qt::ClickFocus);
    // The fill over rect() covers every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPaneWidget::paintEvent(QPaintEvent* event)
{
    const COLORREF c = m_background ? m_background() : RGB(255, 255, 255);
    QPainter p(this);
    p.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

void CPaneWidget::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
