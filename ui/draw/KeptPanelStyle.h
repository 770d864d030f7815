#pragma once
// A style for line edits that are repainted often with a new text: the
// application style draws an edit's panel (an antialiased rounded frame in
// most styles, costing more than the text in it) once for each size, state
// and palette, and every later paint is given a copy of that drawing.
// Everything else is drawn by the application style.
#include <QHash>
#include <QPixmap>
#include <QProxyStyle>

namespace ui {

class CKeptPanelStyle : public QProxyStyle {
public:
    // The one instance, owned by the application object.
    static CKeptPanelStyle* Instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    CKeptPanelStyle();

    struct Key {
        QSize size;
        int state = 0;
        int lineWidth = 0, midLineWidth = 0, features = 0;
        qint64 palette = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal ratio = 1.0;
        bool operator==(const Key& o) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed = 0)
    {
        return qHashMulti(seed, k.size.width(), k.size.height(), k.state, k.palette, k.lineWidth);
    }
    mutable QHash<Key, QPixmap> m_kept;
};

} // namespace ui
