/*
 * A horizontal header that handles presses, clicks and column drags itself and leaves only divider
 * resizing to QHeaderView. mousePressEvent decides whether a press hits a divider (handed to the
 * base until release) or an item; a left press on an item arms m_bPressed and m_nDragItem.
 * mouseMoveEvent turns that press into a drag once it passes the drag distance, keeping m_nDropPos
 * and m_rcDropMarker current for paintEvent to draw. mouseReleaseEvent then either hands from/to
 * to the drop callback or emits ItemClicked. Items whose format carries HDF_OWNERDRAW, set by
 * SetSortArrow, are painted by DrawItem instead of the style.
 */
#include "ui/lists/HeaderCtrlEx.h"

#include "ui/lists/ReportListModel.h"
#include "ui/draw/SysColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Clicks, presses and drags are ours; dividers stay the base's.
    setSectionsClickable(false);
    // Sections are never moved by the base, so logical and visual indices stay equal;
    // DropPosition, MarkerRect and the list's tool-tip rectangles all treat a logical index as a
    // position.
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of zero lets a column be shrunk to nothing by width calls or by dragging its
    // divider.
    setMinimumSectionSize(0);
    setHighlightSections(false);
}

// Delegates first, so every setting of the plain constructor applies before the callback is
// stored.
CHeaderCtrlEx::CHeaderCtrlEx(DropCallback drop, QWidget* parent) : CHeaderCtrlEx(parent)
{
    m_pfnDrop = std::move(drop);
}

CHeaderCtrlEx::~CHeaderCtrlEx() = default;

// The owner-draw bit is only ORed in, never cleared, so a previously sorted column keeps being
// drawn by DrawItem, just without an arrow. A column outside the model (for example -1) is still
// stored, which shows no arrow at all.
int CHeaderCtrlEx::SetSortArrow(int column, BOOL ascending)
{
    const int previous = m_nSortCol;
    m_nSortCol = column;
    m_bSortAsc = ascending;
    if (QAbstractItemModel* m = model(); m && column >= 0 && column < m->columnCount()) {
        const int format = m->headerData(column, Qt::Horizontal, CReportListModel::kFormatRole).toInt();
        m->setHeaderData(column, Qt::Horizontal, format | HDF_OWNERDRAW, CReportListModel::kFormatRole);
    }
    viewport()->update();
    return previous;
}

// Within section s, the left half gives s and the right half gives s + 1. Example: section 2 at x
// 100, width 80: x = 130 gives 2, x = 140 gives 3 (140 < 100 + 40 is false). An empty header gives
// 0.
int CHeaderCtrlEx::DropPosition(int x) const
{
    const int n = count();
    if (n == 0)
        return 0;
    const int s = logicalIndexAt(x);
    // logicalIndexAt gives -1 off the sections: left of the first one means 0, anything else is
    // past the last and means n.
    if (s < 0)
        return x < sectionViewportPosition(0) ? 0 : n;
    return x < sectionViewportPosition(s) + sectionSize(s) / 2 ? s : s + 1;
}

QRect CHeaderCtrlEx::MarkerRect(int pos) const
{
    const int n = count();
    if (n == 0)
        return {};
    // Position n, after the last item, puts the marker on the right edge of the last section.
    const int x = pos < n ? sectionViewportPosition(pos) : sectionViewportPosition(n - 1) + sectionSize(n - 1);
    constexpr int kHalf = 4;
    // A 9-pixel-wide, 6-pixel-tall box centred on boundary x whose bottom row is the viewport's
    // last row; paintEvent draws an upward triangle in it.
    return QRect(x - kHalf, viewport()->height() - kHalf - 2, 2 * kHalf + 1, kHalf + 2);
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QAbstractItemModel* m = model();
    const int format = m ? m->headerData(logicalIndex, Qt::Horizontal, CReportListModel::kFormatRole).toInt() : 0;
    // The format is read again per paint, so setting or clearing HDF_OWNERDRAW in the model
    // switches drawing at the next repaint.
    if (!(format & HDF_OWNERDRAW)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    DrawItem(*painter, rect, logicalIndex);
}

void CHeaderCtrlEx::DrawItem(QPainter& dc, const QRect& rect, int item) const
{
    dc.save();
    dc.setClipRect(rect);
    dc.fillRect(rect, ui::GetSysColor(ui::COLOR_3DFACE));
    // The divider the style would have drawn.
    dc.setPen(ui::GetSysColor(ui::COLOR_3DSHADOW));
    dc.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    dc.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());

    const QFontMetrics fm(font());
    // o, two blank widths, is the padding unit that TitleFitWidth in the list control also uses,
    // so fit widths match what is drawn here.
    const int o = 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const QAbstractItemModel* m = model();
    const QString title = m ? m->headerData(item, Qt::Horizontal, Qt::DisplayRole).toString().left(255) : QString();
    const int format = m ? m->headerData(item, Qt::Horizontal, CReportListModel::kFormatRole).toInt() : 0;
    Qt::Alignment align = Qt::AlignLeft;
    if ((format & HDF_JUSTIFYMASK) == HDF_CENTER)
        align = Qt::AlignHCenter;
    else if ((format & HDF_JUSTIFYMASK) == HDF_RIGHT)
        align = Qt::AlignRight;

    // Right and bottom as exclusive edges.
    const int R = rect.x() + rect.width();
    const int B = rect.y() + rect.height();
    const int T = rect.y();
    int left = rect.x();
    int top = rect.y();
    int right = R;
    // A pressed item that is not being dragged shifts its text 1 right and 2 down. right moves
    // with left, so the text width stays the same, and R is untouched, so the arrow stays put.
    if (m_nPressedItem == item && m_bPressed && !m_bDragging) {
        left += 1;
        top += 2;
        right += 1;
    }
    const bool sorted = item == m_nSortCol;
    // The sorted item gives up 3o at its right for the arrow, which spans roughly R - 5o/2 to R -
    // 3o/2.
    if (sorted)
        right -= 3 * o;
    left += o;
    right -= o;
    // A column narrower than its padding draws no title at all.
    if (left < right) {
        const QRect text(left, top, right - left, B - top);
        dc.setPen(ui::GetSysColor(ui::COLOR_BTNTEXT));
        dc.setFont(font());
        dc.drawText(text, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                    fm.elidedText(title, Qt::ElideRight, text.width()));
    }

    if (sorted) {
        const QColor light = ui::GetSysColor(ui::COLOR_3DHILIGHT);
        const QColor shadow = ui::GetSysColor(ui::COLOR_3DSHADOW);
        const auto line = [&dc](const QColor& c, std::initializer_list<QPoint> points) {
            dc.setPen(QPen(c, 1));
            const QPoint* prev = nullptr;
            for (const QPoint& p : points) {
                if (prev)
                    dc.drawLine(*prev, p);
                prev = &p;
            }
        };
        // Ascending draws an apex-up triangle lit on its right side and base and shaded on its
        // left. Descending draws it apex-down. Example: o = 8, R = 200 puts the ascending apex at
        // x 184 and its base from 178 to 188.
        if (m_bSortAsc) {
            line(light, {QPoint(R - 2 * o, T + o - 1), QPoint(R - 3 * o / 2, B - o), QPoint(R - 5 * o / 2 - 2, B - o)});
            line(shadow, {QPoint(R - 5 * o / 2 - 1, B - o - 1), QPoint(R - 2 * o, T + o - 2)});
        } else {
            line(light, {QPoint(R - 3 * o / 2, T + o - 1), QPoint(R - 2 * o - 1, B - o + 1)});
            line(shadow, {QPoint(R - 2 * o - 1, B - o), QPoint(R - 5 * o / 2 - 1, T + o - 1),
                          QPoint(R - 3 * o / 2, T + o - 1)});
        }
    }
    dc.restore();
}

void CHeaderCtrlEx::paintEvent(QPaintEvent* event)
{
    // The base paints the sections first, so the marker lies on top of them; it shows only while a
    // drag is in progress.
    QHeaderView::paintEvent(event);
    if (!m_bDragging || m_rcDropMarker.isNull())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::GetSysColor(ui::COLOR_BTNTEXT));
    const QRect& r = m_rcDropMarker;
    p.drawPolygon(QPolygon({QPoint(r.center().x(), r.top()), QPoint(r.right(), r.bottom()), QPoint(r.left(), r.bottom())}));
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int s = logicalIndexAt(pos);
    // A press within the grip margin of a section's right edge, or of its left edge except for the
    // first section, counts as a divider press. A press right of the last section counts too,
    // since it lies within that section's divider reach.
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    bool onDivider = false;
    if (s >= 0) {
        const int left = sectionViewportPosition(s);
        const int right = left + sectionSize(s);
        onDivider = pos.x() >= right - grip || (s > 0 && pos.x() <= left + grip);
    } else if (count() > 0) {
        onDivider = true; // right of the last item: its divider's reach
    }
    // Only the left button resizes. m_bResizing routes the moves and the release to the base until
    // the button goes up; other buttons on a divider fall through as item presses, possibly with s
    // = -1.
    if (onDivider && event->button() == Qt::LeftButton) {
        m_bResizing = true;
        QHeaderView::mousePressEvent(event);
        return;
    }
    m_nPressedItem = s;
    m_pressButton = event->button();
    m_pressPos = pos;
    // Right and middle presses only record the item and button for the click on release; only a
    // left press on an item can start a drag or show as pressed.
    if (event->button() == Qt::LeftButton && s >= 0) {
        m_bPressed = TRUE;
        m_nDragItem = s;
        viewport()->update();
    }
    event->accept();
}

void CHeaderCtrlEx::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bResizing || !m_bPressed) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!m_bDragging) {
        // Until the press moves the system drag distance, and only if dragging is enabled, nothing
        // happens, and the press can still end as a click.
        if (!m_bDragEnabled || (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_bDragging = TRUE;
    }
    m_nDropPos = DropPosition(pos.x());
    m_rcDropMarker = MarkerRect(m_nDropPos);
    viewport()->update();
}

void CHeaderCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bResizing) {
        m_bResizing = false;
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int item = m_nPressedItem;
    const bool wasDragging = m_bDragging;
    // State is cleared and a repaint is queued before the callback runs, so a callback that
    // rebuilds the columns finds no stale press or marker.
    m_bPressed = FALSE;
    m_bDragging = FALSE;
    m_nPressedItem = -1;
    m_rcDropMarker = QRect();
    viewport()->update();
    if (wasDragging) {
        const int from = m_nDragItem;
        const int to = m_nDropPos;
        // A drop at from or from + 1 would leave the column where it is, so it is not reported. A
        // drag never also emits a click.
        if (m_pfnDrop && from >= 0 && to != from && to != from + 1)
            m_pfnDrop(from, to);
        return;
    }
    // A click needs the release over the same item as the press and the same button. Right maps to
    // 1 and every other non-left button to 2.
    if (item >= 0 && item == logicalIndexAt(pos) && event->button() == m_pressButton) {
        int button = 0;
        if (event->button() == Qt::RightButton)
            button = 1;
        else if (event->button() != Qt::LeftButton)
            button = 2;
        emit ItemClicked(item, button);
    }
}
