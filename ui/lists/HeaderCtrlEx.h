#pragma once
// The header of a report list: it draws the sort arrow in the sorted
// column, reports clicks on its items with the mouse button, and lets the
// user drag an item to another place (when enabled), marking the drop
// boundary with a small triangle at its lower edge and handing the move to
// a drop callback.
//
// Items whose format has HDF_OWNERDRAW (the sorted column's, once a sort
// arrow was set on it) are drawn here: 3-D face, the title with the item's
// alignment and an end ellipsis, and the arrow in the 3-D highlight and
// shadow colours. Other items are drawn by the style. Dividers resize
// columns as usual. UI thread only.
#include "platform/WinTypes.h"

#include <QHeaderView>

#include <functional>

class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    // Called after a drop: move column from before column to.
    using DropCallback = std::function<void(int from, int to)>;

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);
    CHeaderCtrlEx(DropCallback drop, QWidget* parent = nullptr);
    ~CHeaderCtrlEx() override;

    // Stores the sorted column and direction, marks that item owner-drawn
    // and repaints; the previous sorted column.
    int SetSortArrow(int column, BOOL ascending);
    int GetSortColumn() const { return m_nSortCol; }
    BOOL IsSortAscending() const { return m_bSortAsc; }

    void SetDropCallback(DropCallback drop) { m_pfnDrop = std::move(drop); }

    // Where the drop marker of x would go: the item index before which a
    // dragged column would be put.
    int DropPosition(int x) const;

    // ---- fields ----
    bool m_bDragEnabled = false;
    BOOL m_bPressed = FALSE;
    BOOL m_bDragging = FALSE;
    int m_nDragItem = -1;
    int m_nDropPos = -1;
    QRect m_rcDropMarker;
    DropCallback m_pfnDrop;
    int m_nSortCol = -1;
    BOOL m_bSortAsc = TRUE;

signals:
    // A click on an item: 0 left, 1 right, 2 middle button.
    void ItemClicked(int column, int button);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Owner drawing of one item.
    void DrawItem(QPainter& dc, const QRect& rect, int item) const;
    QRect MarkerRect(int pos) const;

    bool m_bResizing = false;
    int m_nPressedItem = -1;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPoint m_pressPos;
};
