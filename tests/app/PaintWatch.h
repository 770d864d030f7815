#pragma once
// Paints of a widget: how many, the region and the area they covered, and
// the layout requests it had, for the tests of what an update repaints.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace apptest {

class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            const QRegion& painted = static_cast<QPaintEvent*>(e)->region();
            region += painted;
            for (const QRect& r : painted)
                area += static_cast<long>(r.width()) * r.height();
        } else if (e->type() == QEvent::LayoutRequest) {
            ++layouts;
        }
        return false;
    }

    int paints = 0;
    long area = 0;
    int layouts = 0;
    QRegion region;

private:
    QPointer<QWidget> m_widget;
};

} // namespace apptest
