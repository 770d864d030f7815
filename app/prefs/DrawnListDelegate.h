#pragma once
// A list whose items the owner draws: each row is painted by a function of
// the row, at a fixed row height. The current row gets a frame, so that the
// choice can be seen whatever the owner draws.
#include <QStyledItemDelegate>

#include <functional>

class CDrawnListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Draw = std::function<void(QPainter&, const QRect&, int row)>;

    CDrawnListDelegate(int rowHeight, Draw draw, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_nRowHeight;
    Draw m_draw;
};
