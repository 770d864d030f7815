/*
 * Keeps line-edit panel drawings as pixmaps, keyed by size, state, frame widths, features,
 * palette, direction and pixel ratio. A panel seen for the first time is drawn once into a
 * transparent pixmap at the origin, and every paint copies it to the option's rect. Other
 * elements, non-frame options, empty rects and scaled or rotated painters go straight to the base
 * style.
 */
#include "ui/draw/KeptPanelStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace ui {

CKeptPanelStyle::CKeptPanelStyle() : QProxyStyle(nullptr) {}

CKeptPanelStyle* CKeptPanelStyle::Instance()
{
    static QPointer<CKeptPanelStyle> instance;
    if (!instance) {
        instance = new CKeptPanelStyle;
        // Parented to qApp so the application deletes it; the QPointer then reads null and a later
        // call makes a new one.
        instance->setParent(qApp);
    }
    return instance;
}

void CKeptPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || !frame || option->rect.isEmpty() ||
        painter->deviceTransform().type() > QTransform::TxTranslate) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const Key key{option->rect.size(), static_cast<int>(option->state), frame->lineWidth, frame->midLineWidth,
                  static_cast<int>(frame->features), option->palette.cacheKey(), option->direction, ratio};
    auto it = m_kept.find(key);
    if (it == m_kept.end()) {
        // A few sizes and states are in use at a time.
        if (m_kept.size() >= 16)
            m_kept.clear();
        QPixmap drawn(option->rect.size() * ratio);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QStyleOptionFrame at(*frame);
        at.rect.moveTopLeft(QPoint(0, 0));
        QPainter dc(&drawn);
        QProxyStyle::drawPrimitive(element, &at, &dc, widget);
        dc.end();
        it = m_kept.insert(key, drawn);
    }
    painter->drawPixmap(option->rect.topLeft(), it.value());
}

} // namespace ui
