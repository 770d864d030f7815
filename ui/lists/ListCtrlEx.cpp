/*
 * A flat, multi-column report list built on QTreeView, driven by item and column indices and
 * LVS/LVIS/LVCFMT flags. Texts, formats, per-row data, own state bits and images live in a
 * CReportListModel. Selection and focus live in the selection model and are merged into the state
 * bits on read. Header clicks sort the rows by column type and reference time, and header drops
 * move a column together with its widths, type, tool tip and sort mark. drawRow paints each row
 * itself, with images, elided texts, a highlight whose extent follows the highlight type, and the
 * focus rectangle. Header tool tips are rectangles recomputed on resize and scroll and shown from
 * an event filter on the header viewport.
 */
#include "ui/lists/ListCtrlEx.h"

#include "platform/CodePage.h"
#include "ui/draw/ColorRef.h"
#include "ui/lists/HeaderCtrlEx.h"
#include "ui/bitmap/ImageList.h"
#include "ui/draw/SysColors.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <cmath>

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTreeView(parent),
      m_clrText(ui::GetSysColorRef(ui::COLOR_WINDOWTEXT)),
      m_clrTextBk(ui::GetSysColorRef(ui::COLOR_WINDOW)),
      m_clrBk(ui::GetSysColorRef(ui::COLOR_WINDOW))
{
    m_model = new CReportListModel(this);
    // The header's drops are routed to MoveColumn, so every per-column table is remapped along
    // with the model.
    m_header = new CHeaderCtrlEx([this](int from, int to) { MoveColumn(from, to); }, this);
    setHeader(m_header);
    setModel(m_model);
    // The filter on the header viewport is what serves the header tool tips in eventFilter.
    m_header->viewport()->installEventFilter(this);
    connect(m_header, &CHeaderCtrlEx::ItemClicked, this, &CListCtrlEx::OnHeaderItemClick);
    // Tool-tip rectangles depend on section widths and the horizontal scroll offset, so both
    // changes recompute them.
    connect(m_header, &QHeaderView::sectionResized, this, [this] { UpdateHeaderToolTips(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateHeaderToolTips(); });

    // No root decoration, indentation or expansion makes the tree behave as a flat list; rows are
    // selected whole and never edited in place.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIndentation(0);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::StyledPanel);
    ApplySelectionMode();
    ApplyColours();
}

CListCtrlEx::~CListCtrlEx() = default;

// ---------------------------------------------------------------------------
// The list control

void CListCtrlEx::ModifyStyle(DWORD remove, DWORD add)
{
    // Only the selection mode is derived from the style here; the other bits are read when they
    // are used (for example LVS_SHOWSELALWAYS in drawRow and LVS_REPORT in SetHeaderToolTip).
    m_dwStyle = (m_dwStyle & ~remove) | add;
    ApplySelectionMode();
    viewport()->update();
}

void CListCtrlEx::ApplySelectionMode()
{
    setSelectionMode((m_dwStyle & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                  : QAbstractItemView::ExtendedSelection);
}

// Only the background and text colours go into the palette. The text background colour is applied
// by drawRow, which is why SetTextBkColor only repaints.
void CListCtrlEx::ApplyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ui::ToQColor(m_clrBk));
    pal.setColor(QPalette::Text, ui::ToQColor(m_clrText));
    setPalette(pal);
    viewport()->update();
}

int CListCtrlEx::InsertColumn(int col, const std::string& title, int format, int width)
{
    // HDF_OWNERDRAW is stripped, so a new column is drawn by the style until a sort arrow is set
    // on it. A negative width falls back to the header's default section size.
    const int pos = m_model->InsertColumn(col, title, format & ~HDF_OWNERDRAW);
    m_header->resizeSection(pos, width >= 0 ? width : m_header->defaultSectionSize());
    UpdateHeaderToolTips();
    return pos;
}

BOOL CListCtrlEx::DeleteColumn(int col)
{
    if (!m_model->DeleteColumn(col))
        return FALSE;
    // The types table may be shorter than the column list; it is only trimmed when it covers the
    // deleted column. Tool tips of later columns shift down one place to stay with their columns.
    if (col < static_cast<int>(m_pColumnTypes.size()))
        m_pColumnTypes.erase(m_pColumnTypes.begin() + col);
    std::erase_if(m_toolTips, [col](const HeaderTool& t) { return t.column == col; });
    for (HeaderTool& t : m_toolTips)
        if (t.column > col)
            --t.column;
    UpdateHeaderToolTips();
    return TRUE;
}

int CListCtrlEx::GetColumnWidth(int col) const
{
    return col >= 0 && col < GetColumnCount() ? m_header->sectionSize(col) : 0;
}

namespace {

// A text's width in whole pixels, rounded up: the drawing elides a text
// that is a fraction of a pixel wider than its room.
int WholeWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

// Converts and measures every row's text, so the cost grows with the item count. The padding
// mirrors drawRow: with o = 8 and no images, other columns add 16 and column 0 adds 12. Column 0
// also adds the widths of both image lists, so with two 16-pixel lists it adds 44.
int CListCtrlEx::TextsFitWidth(int col) const
{
    const QFontMetrics fm(font());
    const int o = 2 * fm.horizontalAdvance(QLatin1Char(' '));
    int widest = 0;
    for (int i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, WholeWidth(font(), platform::FromCodePage(GetItemText(i, col))));
    // Texts are drawn narrowed by o on each side; the first column's by
    // o/2 and o, after its images.
    int pad = 2 * o;
    if (col == 0) {
        pad = o + o / 2;
        if (m_pStateImages)
            pad += m_pStateImages->Width();
        if (m_pSmallImages)
            pad += m_pSmallImages->Width();
    }
    return widest + pad;
}

// Uses the header's own font, since titles are drawn in it. Example: a 50-pixel title with ho = 8
// needs 66, or 90 with arrow room.
int CListCtrlEx::TitleFitWidth(int col, bool withSortArrow) const
{
    // A title is drawn narrowed by o on each side, the sorted column's by
    // 3o more for its arrow.
    const QFont font = m_header->font();
    const int ho = 2 * QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
    const int sortRoom = withSortArrow ? 3 * ho : 0;
    return WholeWidth(font, platform::FromCodePage(GetColumnTitle(col))) + 2 * ho + sortRoom;
}

BOOL CListCtrlEx::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= GetColumnCount())
        return FALSE;
    // The two special values are tested before the clamp to zero below, so they are not taken as
    // widths. USEHEADER counts arrow room only for the column that currently shows the arrow.
    if (width == LVSCW_AUTOSIZE)
        width = TextsFitWidth(col);
    else if (width == LVSCW_AUTOSIZE_USEHEADER)
        width = std::max(TextsFitWidth(col), TitleFitWidth(col, col == m_header->GetSortColumn()));
    m_header->resizeSection(col, std::max(0, width));
    return TRUE;
}

void CListCtrlEx::FitColumnsToTexts()
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        // Arrow room is reserved on every column when sorting is on, since any column can become
        // the sorted one. Columns only ever grow here, never shrink.
        const int fit = std::max(TextsFitWidth(c), TitleFitWidth(c, m_bSortEnabled));
        if (fit > GetColumnWidth(c))
            m_header->resizeSection(c, fit);
    }
    UpdateHeaderToolTips();
}

int CListCtrlEx::ColumnsWidth() const
{
    int width = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        width += GetColumnWidth(c);
    return width;
}

// Estimates the width the columns can use without horizontal scrolling. If all rows, at the larger
// of row 0's hint and the font height, plus the header are taller than the inner height, a
// vertical scroll bar is assumed and its width is taken off.
int CListCtrlEx::ColumnsRoom() const
{
    const int frame = 2 * frameWidth();
    const int rowHeight = std::max(sizeHintForRow(0), fontMetrics().height());
    const int rows = GetItemCount() * rowHeight + m_header->sizeHint().height();
    int room = width() - frame;
    if (rows > height() - frame)
        room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return room;
}

std::string CListCtrlEx::GetColumnTitle(int col) const
{
    return col >= 0 && col < GetColumnCount() ? m_model->Title(col) : std::string();
}

int CListCtrlEx::GetColumnFormat(int col) const
{
    return col >= 0 && col < GetColumnCount() ? m_model->Format(col) : 0;
}

int CListCtrlEx::GetItemCount() const
{
    return m_model->rowCount();
}

int CListCtrlEx::InsertItem(int item, const std::string& text)
{
    // Rows cannot exist without a column to hold their first text, so this returns -1 when there
    // are no columns.
    if (GetColumnCount() == 0)
        return -1;
    return m_model->InsertRow(item, text);
}

BOOL CListCtrlEx::DeleteItem(int item)
{
    return m_model->DeleteRow(item) ? TRUE : FALSE;
}

BOOL CListCtrlEx::DeleteAllItems()
{
    m_model->DeleteAllRows();
    return TRUE;
}

BOOL CListCtrlEx::SetItemText(int item, int subItem, const std::string& text)
{
    return m_model->SetText(item, subItem, text) ? TRUE : FALSE;
}

std::string CListCtrlEx::GetItemText(int item, int subItem) const
{
    return m_model->Text(item, subItem);
}

BOOL CListCtrlEx::SetItemData(int item, std::int64_t data)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    m_model->SetData(item, data);
    return TRUE;
}

std::int64_t CListCtrlEx::GetItemData(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_model->Data(item) : 0;
}

BOOL CListCtrlEx::SetItemState(int item, UINT state, UINT mask)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    const QModelIndex index = m_model->index(item, 0);
    // Selection is applied to the whole row through the selection model; focus is moved with
    // NoUpdate, so it never changes the selection.
    if (mask & LVIS_SELECTED) {
        const auto how = (state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
        selectionModel()->select(index, how | QItemSelectionModel::Rows);
    }
    if (mask & LVIS_FOCUSED) {
        // Clearing focus only takes effect when this item is the current row; focus on another row
        // is left alone.
        if (state & LVIS_FOCUSED)
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (selectionModel()->currentIndex().row() == item)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    // Any remaining mask bits are stored in the model, where drawRow and StateImageRect read them.
    const UINT own = mask & ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (own)
        m_model->SetState(item, state, own);
    viewport()->update();
    return TRUE;
}

UINT CListCtrlEx::GetItemState(int item, UINT mask) const
{
    if (item < 0 || item >= GetItemCount())
        return 0;
    UINT state = m_model->State(item);
    if (selectionModel()->isRowSelected(item, QModelIndex()))
        state |= LVIS_SELECTED;
    if (selectionModel()->currentIndex().isValid() && selectionModel()->currentIndex().row() == item)
        state |= LVIS_FOCUSED;
    return state & mask;
}

BOOL CListCtrlEx::SetItemImage(int item, int image)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    m_model->SetImage(item, image);
    return TRUE;
}

int CListCtrlEx::GetNextItem(int start, int flags) const
{
    // Searches forward only, starting after start, so -1 or lower starts at row 0; it never wraps.
    // With both flags set an item must have both; with neither, the next item is returned.
    for (int i = std::max(-1, start) + 1; i < GetItemCount(); ++i) {
        if ((flags & LVNI_SELECTED) && !GetItemState(i, LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !GetItemState(i, LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

UINT CListCtrlEx::GetSelectedCount() const
{
    return static_cast<UINT>(selectionModel()->selectedRows().size());
}

BOOL CListCtrlEx::EnsureVisible(int item)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    scrollTo(m_model->index(item, 0));
    return TRUE;
}

// The rectangle spans from the first section's left edge to the last section's right edge in
// viewport coordinates, at the row's height and top.
QRect CListCtrlEx::GetItemRect(int item) const
{
    if (item < 0 || item >= GetItemCount() || GetColumnCount() == 0)
        return {};
    const QRect first = visualRect(m_model->index(item, 0));
    const int last = GetColumnCount() - 1;
    const int left = m_header->sectionViewportPosition(0);
    const int right = m_header->sectionViewportPosition(last) + m_header->sectionSize(last);
    return QRect(left, first.top(), right - left, first.height());
}

int CListCtrlEx::HitTest(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

CImageList* CListCtrlEx::SetImageList(CImageList* list, int kind)
{
    CImageList* previous = GetImageList(kind);
    // Kinds other than small and state are not stored, and their previous value is always null.
    if (kind == LVSIL_SMALL)
        m_pSmallImages = list;
    else if (kind == LVSIL_STATE)
        m_pStateImages = list;
    viewport()->update();
    return previous;
}

CImageList* CListCtrlEx::GetImageList(int kind) const
{
    if (kind == LVSIL_SMALL)
        return m_pSmallImages;
    if (kind == LVSIL_STATE)
        return m_pStateImages;
    return nullptr;
}

void CListCtrlEx::SetTextColor(COLORREF colour)
{
    m_clrText = colour;
    ApplyColours();
}

void CListCtrlEx::SetTextBkColor(COLORREF colour)
{
    m_clrTextBk = colour;
    viewport()->update();
}

void CListCtrlEx::SetBkColor(COLORREF colour)
{
    m_clrBk = colour;
    ApplyColours();
}

// ---------------------------------------------------------------------------
// The report list

int CListCtrlEx::SetHighlightType(int mode)
{
    // A mode above full row is refused and the current mode is returned. Any mode above label sets
    // LVS_OWNERDRAWFIXED, which is never cleared here.
    if (mode > HIGHLIGHT_FULL_ROW)
        return m_nHighlightType;
    const int previous = m_nHighlightType;
    m_nHighlightType = mode;
    if (mode > HIGHLIGHT_LABEL)
        m_dwStyle |= LVS_OWNERDRAWFIXED;
    viewport()->update();
    return previous;
}

bool CListCtrlEx::EnableSort(bool enable)
{
    const bool previous = m_bSortEnabled;
    m_bSortEnabled = enable;
    return previous;
}

bool CListCtrlEx::SetColumnTypes(const BYTE* types, unsigned count)
{
    m_pColumnTypes.clear();
    // The table is cleared first, so a rejected table leaves no column sortable. A count of zero
    // just clears it.
    if (count > 0 && (!types || !ValidColumnTypes(types, count)))
        return false;
    if (count > 0)
        m_pColumnTypes.assign(types, types + count);
    return true;
}

bool CListCtrlEx::SetSortReferenceTime(const std::string& text)
{
    COleDateTime t;
    // A text that does not parse keeps the previous reference time.
    if (!t.ParseDateTime(text))
        return false;
    m_sortReference = t;
    return true;
}

int CListCtrlEx::SetHeaderToolTip(int column, const char* text)
{
    // Only report-style lists and existing columns take a tip; 0 means refused and 1 means set.
    if ((m_dwStyle & LVS_TYPEMASK) != LVS_REPORT || column < 0 || column >= GetColumnCount())
        return 0;
    HeaderTool tool;
    tool.column = column;
    // Without a text the tip is the column title cut to 80 characters. A column's earlier tip is
    // replaced, never duplicated.
    tool.text = text ? std::string(text) : GetColumnTitle(column).substr(0, 80);
    std::erase_if(m_toolTips, [column](const HeaderTool& t) { return t.column == column; });
    m_toolTips.push_back(std::move(tool));
    UpdateHeaderToolTips();
    return 1;
}

void CListCtrlEx::UpdateHeaderToolTips()
{
    const int scroll = horizontalScrollBar()->value();
    for (HeaderTool& t : m_toolTips) {
        // Each rectangle starts at the sum of the widths of the columns before it, less the scroll
        // offset; this holds because header sections are never reordered visually. Example: widths
        // 100 and 80 with a scroll of 30 put column 2 at x 150.
        int x = -scroll;
        for (int c = 0; c < t.column; ++c)
            x += m_header->sectionSize(c);
        t.rect = QRect(x, 0, m_header->sectionSize(t.column), m_header->height());
    }
}

QRect CListCtrlEx::HeaderToolTipRect(int column) const
{
    for (const HeaderTool& t : m_toolTips)
        if (t.column == column)
            return t.rect;
    return {};
}

std::string CListCtrlEx::HeaderToolTipText(int column) const
{
    for (const HeaderTool& t : m_toolTips)
        if (t.column == column)
            return t.text;
    return {};
}

void CListCtrlEx::AddColumn(const std::string& title, int width, int format)
{
    const int n = GetColumnCount();
    // A width of -1 copies the last column's width, or uses the header default for the first
    // column.
    if (width == -1)
        width = n > 0 ? GetColumnWidth(n - 1) : m_header->defaultSectionSize();
    InsertColumn(n, title, format, width);
}

int CListCtrlEx::GetColumnCount() const
{
    return m_model->columnCount();
}

void CListCtrlEx::AutoSizeColumns()
{
    LockRedraw();
    for (int c = 0; c < GetColumnCount(); ++c)
        SetColumnWidth(c, LVSCW_AUTOSIZE);
    UpdateHeaderToolTips();
    LockRedraw(true);
}

// Locks nest through a counter: lock, lock, unlock leaves drawing off, and only the last unlock
// turns it back on and repaints the list and header. A surplus unlock clamps the counter to zero
// and still re-enables.
void CListCtrlEx::LockRedraw(bool unlock)
{
    if (!unlock) {
        if (m_nRedrawLock++ <= 0)
            setUpdatesEnabled(false);
        return;
    }
    if (--m_nRedrawLock <= 0) {
        m_nRedrawLock = 0;
        setUpdatesEnabled(true);
        viewport()->update();
        m_header->viewport()->update();
    }
}

bool CListCtrlEx::EnableHeaderDrag(bool enable)
{
    const bool previous = m_header->m_bDragEnabled;
    m_header->m_bDragEnabled = enable;
    return previous;
}

void CListCtrlEx::MoveColumn(int from, int to)
{
    const int n = GetColumnCount();
    // to is the index before which the column goes, as DropPosition gives it; to == from or from +
    // 1 is no move.
    if (from < 0 || from >= n || to < 0 || to > n || to == from || to == from + 1)
        return;
    // Widths are saved before the model move, rotated like the columns and reapplied afterwards,
    // so each width ends up with its column.
    std::vector<int> widths;
    for (int c = 0; c < n; ++c)
        widths.push_back(GetColumnWidth(c));
    // Every per-column table follows its column.
    const auto move = [from, to](auto& v) {
        // A table shorter than the move range, such as a partial types table, is left as it is.
        if (from >= static_cast<int>(v.size()) || to > static_cast<int>(v.size()))
            return;
        if (to > from)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    move(widths);
    move(m_pColumnTypes);
    const int dest = to > from ? to - 1 : to;
    // Remaps an old index to its new one. Example: from 1, to 4 gives dest 3; column 1 becomes 3,
    // columns 2 and 3 become 1 and 2, and 4 stays. From 3, to 0 sends 3 to 0 and shifts 0 to 2 up
    // by one.
    const auto moved = [&](int c) {
        if (c == from)
            return dest;
        if (from < to && c > from && c < to)
            return c - 1;
        if (to < from && c >= to && c < from)
            return c + 1;
        return c;
    };
    for (HeaderTool& t : m_toolTips)
        t.column = moved(t.column);
    if (m_nSortColumn >= 0)
        m_nSortColumn = moved(m_nSortColumn);
    if (m_header->m_nSortCol >= 0)
        m_header->m_nSortCol = moved(m_header->m_nSortCol);
    if (!m_model->MoveColumn(from, to))
        return;
    for (int c = 0; c < n; ++c)
        m_header->resizeSection(c, widths[c]);
    UpdateHeaderToolTips();
    viewport()->update();
}

void CListCtrlEx::OnHeaderItemClick(int column, int button)
{
    // Only a left click (button 0) sorts, and only when sorting is enabled.
    if (button != 0 || !m_bSortEnabled || column < 0 || column >= GetColumnCount())
        return;
    // A column without a type is not sorted.
    if (column >= GetColumnTypeCount())
        return;
    // Clicking the sorted column again flips the direction; a new column always starts ascending.
    m_bSortAscending = column == m_nSortColumn ? !m_bSortAscending : TRUE;
    m_nSortColumn = column;
    const int type = m_pColumnTypes[column];
    std::vector<ListSortRecord> records;
    records.reserve(GetItemCount());
    // Each record carries the row's data, its text in the column, the column type and the
    // reference time. The model is reordered by what SortRecords returns, and the header arrow
    // follows afterwards.
    for (int i = 0; i < GetItemCount(); ++i)
        records.emplace_back(GetItemData(i), GetItemText(i, column), type, m_sortReference);
    m_model->Reorder(SortRecords(records, SortParam(type, m_bSortAscending != FALSE)));
    m_header->SetSortArrow(column, m_bSortAscending);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Drawing

QRect CListCtrlEx::StateImageRect(int item) const
{
    // Empty when there is no state list or the item has no state image. Otherwise it is the
    // image's size at the left of the first column, the area mousePressEvent toggles on.
    if (!m_pStateImages || GetColumnCount() == 0 || !(m_model->State(item) & LVIS_STATEIMAGEMASK))
        return {};
    const QRect row = visualRect(m_model->index(item, 0));
    return QRect(m_header->sectionViewportPosition(0), row.top(), m_pStateImages->Width(), m_pStateImages->Height());
}

void CListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int item = index.row();
    if (item < 0 || item >= GetItemCount() || GetColumnCount() == 0)
        return;
    QPainter& dc = *painter;
    dc.save();

    // 1. Whether the row shows highlighted.
    const UINT state = m_model->State(item);
    const bool selected = selectionModel()->isRowSelected(item, QModelIndex());
    const bool focusHere = hasFocus();
    // A row shows highlighted when it is drop-highlighted, or selected while the list has focus or
    // LVS_SHOWSELALWAYS is set.
    const bool highlighted = (state & LVIS_DROPHILITED) || (selected && (focusHere || (m_dwStyle & LVS_SHOWSELALWAYS)));

    // 2. Bounds, label and icon rectangles; o is twice a blank.
    const QFontMetrics fm(font());
    const int o = 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const int top = option.rect.top();
    const int height = option.rect.height();
    const int x0 = m_header->sectionViewportPosition(0);
    const int w0 = m_header->sectionSize(0);
    const int last = GetColumnCount() - 1;
    int boundsRight = m_header->sectionViewportPosition(last) + m_header->sectionSize(last);
    // The state image reserves room only on rows that have one, so on other rows the small image
    // moves left to x0.
    const int stateWidth = (m_pStateImages && (state & LVIS_STATEIMAGEMASK)) ? m_pStateImages->Width() : 0;
    const int iconLeft = x0 + stateWidth;
    const int iconWidth = m_pSmallImages ? m_pSmallImages->Width() : 0;
    int labelLeft = iconLeft + iconWidth;
    int labelRight = x0 + w0;
    const QString text0 = platform::FromCodePage(m_model->Text(item, 0));

    // 3. The highlight rectangle.
    QRect hl;
    switch (m_nHighlightType) {
    case HIGHLIGHT_COLUMNS:
        hl = QRect(QPoint(labelLeft, top), QPoint(boundsRight - 1, top + height - 1));
        break;
    case HIGHLIGHT_FULL_ROW:
        // Full-row highlighting reaches the viewport's right edge when that lies past the last
        // column.
        hl = QRect(QPoint(labelLeft, top), QPoint(std::max(boundsRight, viewport()->width()) - 1, top + height - 1));
        break;
    default: {
        int right = labelRight;
        // Label highlighting covers the text plus o, capped at the column. Example: labelLeft 20,
        // labelRight 120, text 40, o 8 gives a highlight from 20 to 67.
        if (labelLeft + fm.horizontalAdvance(text0) + o < labelRight)
            right = labelLeft + fm.horizontalAdvance(text0) + o;
        hl = QRect(QPoint(labelLeft, top), QPoint(right - 1, top + height - 1));
        break;
    }
    }

    // 4. Colours, and the highlight rectangle filled.
    const QColor window = ui::GetSysColor(ui::COLOR_WINDOW);
    QColor textColour = ui::ToQColor(m_clrText);
    QColor textBk = ui::ToQColor(m_clrTextBk);
    if (highlighted) {
        textColour = ui::GetSysColor(ui::COLOR_HIGHLIGHTTEXT);
        textBk = ui::GetSysColor(ui::COLOR_HIGHLIGHT);
        dc.fillRect(hl, textBk);
    } else {
        dc.fillRect(hl, window);
    }
    dc.setFont(font());
    dc.setBackgroundMode(Qt::OpaqueMode);
    dc.setBackground(textBk);
    dc.setPen(textColour);

    // 5-6. The first column: state image and small image.
    dc.save();
    dc.setClipRect(QRect(x0, top, w0, height));
    if (stateWidth > 0)
        m_pStateImages->Draw(dc, static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12) - 1, QPoint(x0, top));
    if (m_pSmallImages) {
        // The small image is drawn at half opacity on highlighted rows.
        if (highlighted)
            dc.setOpacity(0.5);
        m_pSmallImages->Draw(dc, m_model->Image(item), QPoint(iconLeft, top));
        dc.setOpacity(1.0);
    }
    // 7. The first column's text.
    {
        // The label is indented by o/2 after the images and ends o before the column's edge,
        // matching TextsFitWidth's padding.
        const QRect label(QPoint(labelLeft + o / 2, top), QPoint(labelRight - o - 1, top + height - 1));
        if (label.width() > 0)
            dc.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        fm.elidedText(text0, Qt::ElideRight, label.width()));
    }
    dc.restore();

    // 8. The other columns of a label-highlighted row are never highlighted.
    if (m_nHighlightType == HIGHLIGHT_LABEL) {
        dc.setPen(ui::GetSysColor(ui::COLOR_WINDOWTEXT));
        dc.setBackground(window);
    }

    // 9-10. The other columns.
    boundsRight = std::max(boundsRight, hl.right() + 1);
    dc.setClipRect(QRect(QPoint(x0, top), QPoint(boundsRight - 1, top + height - 1)));
    for (int c = 1; c <= last; ++c) {
        const QRect cell(m_header->sectionViewportPosition(c), top, m_header->sectionSize(c), height);
        // In label mode each cell is refilled with the window colour, so only the first column's
        // label ever shows highlighted.
        if (m_nHighlightType == HIGHLIGHT_LABEL)
            dc.fillRect(cell, window);
        const QString text = platform::FromCodePage(m_model->Text(item, c));
        if (text.isEmpty())
            continue;
        const QRect r = cell.adjusted(o, 0, -o, 0);
        if (r.width() <= 0)
            continue;
        Qt::Alignment align = Qt::AlignLeft;
        const int format = m_model->Format(c) & LVCFMT_JUSTIFYMASK;
        if (format == LVCFMT_RIGHT)
            align = Qt::AlignRight;
        else if (format == LVCFMT_CENTER)
            align = Qt::AlignHCenter;
        dc.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine), fm.elidedText(text, Qt::ElideRight, r.width()));
    }

    // 11. The focus rectangle.
    const QModelIndex current = selectionModel()->currentIndex();
    // The focus rectangle follows the highlight rectangle and is drawn only while the list itself
    // has focus.
    if (focusHere && current.isValid() && current.row() == item) {
        dc.setClipping(false);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = hl;
        focus.backgroundColor = textBk;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &dc, this);
    }
    // 12.
    dc.restore();
}

void CListCtrlEx::paintEvent(QPaintEvent* event)
{
    // Rows are painted by the base through drawRow; an empty list instead shows its empty-list
    // text, centred and wrapped, 10 pixels below the top.
    if (GetItemCount() > 0) {
        QTreeView::paintEvent(event);
        return;
    }
    QPainter dc(viewport());
    const QRect client = viewport()->rect();
    dc.fillRect(client, ui::GetSysColor(ui::COLOR_WINDOW));
    dc.setPen(ui::GetSysColor(ui::COLOR_WINDOWTEXT));
    dc.setFont(font());
    dc.drawText(client.adjusted(0, 10, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                QString::fromLatin1(kEmptyText));
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int item = HitTest(pos);
    if (event->button() == Qt::LeftButton && item >= 0 && StateImageRect(item).contains(pos)) {
        const UINT image = (m_model->State(item) & LVIS_STATEIMAGEMASK) >> 12;
        // A left click on the state image flips state image 1 to 2 and any other value to 1. The
        // base still gets the press afterwards, so selection and focus change as usual.
        m_model->SetState(item, INDEXTOSTATEIMAGEMASK(image == 1 ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    QTreeView::mousePressEvent(event);
}

void CListCtrlEx::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // The highlight and focus rectangle depend on focus, so the rows are repainted when focus
    // arrives or leaves.
    viewport()->update();
}

void CListCtrlEx::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

bool CListCtrlEx::eventFilter(QObject* watched, QEvent* event)
{
    // Header tool tips are always consumed here. Outside every rectangle the tip is hidden, so the
    // header never shows its own. Passing the rectangle makes the tip close once the mouse leaves
    // it.
    if (watched == m_header->viewport() && event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        for (const HeaderTool& t : m_toolTips) {
            if (t.rect.contains(pos)) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), platform::FromCodePage(t.text),
                                   m_header, t.rect);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

// Widens the list's top-level window and the list by the width the columns lack, capped so the
// window's frame still fits the screen's available width. Example: columns 600, room 500, screen
// 1920, frame 1850 grows by 70. A list that is its own window is left alone.
void GrowToShowColumns(CListCtrlEx& list)
{
    QWidget* window = list.window();
    int extra = list.ColumnsWidth() - list.ColumnsRoom();
    if (extra <= 0 || window == &list)
        return;
    if (const QScreen* screen = window->screen())
        extra = std::min(extra, screen->availableGeometry().width() - window->frameGeometry().width());
    if (extra <= 0)
        return;
    window->resize(window->width() + extra, window->height());
    list.resize(list.width() + extra, list.height());
}
