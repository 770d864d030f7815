#pragma once
// A left click on a report list's column header, as the mouse makes it.
#include "ui/lists/HeaderCtrlEx.h"
#include "ui/lists/ListCtrlEx.h"

#include <QApplication>
#include <QMouseEvent>

inline void ClickHeader(CListCtrlEx& list, int col)
{
    CHeaderCtrlEx* h = list.GetHeaderCtrl();
    const QPoint p(h->sectionViewportPosition(col) + 10, h->height() / 2);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(p), QPointF(h->viewport()->mapToGlobal(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &e);
    }
}
