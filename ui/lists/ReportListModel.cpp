/*
 * Keeps a report list's columns and rows in two vectors and presents them to Qt views as a flat
 * table. data and headerData turn the stored 8-bit texts into QStrings through the code page, and
 * turn a column format's justification bits into a Qt alignment. Every structural change
 * (inserting, deleting or moving a column, inserting or deleting rows, reordering) is wrapped in
 * the matching begin/end or layout signals, so attached views and persistent indexes stay in step.
 * Each row's texts vector is kept as long as the column vector. Text, title and state edits signal
 * only the cell, header section or row they touch.
 */
#include "ui/lists/ReportListModel.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace {

// Only the two justification bits count, so other format bits such as HDF_OWNERDRAW are ignored:
// 0x8001 masks to LVCFMT_RIGHT, and the unused value 3 falls back to left.
Qt::Alignment AlignmentOf(int format)
{
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Text returns a reference, so its out-of-range answer must be an object that outlives the call.
const std::string kEmpty;

} // namespace

CReportListModel::CReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CReportListModel::rowCount(const QModelIndex& parent) const
{
    // A table model: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return platform::FromCodePage(Text(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        // Cells of column 0 are always left-aligned whatever its format, while its header still
        // follows the stored format.
        return QVariant::fromValue(AlignmentOf(index.column() == 0 ? LVCFMT_LEFT : Format(index.column())));
    default:
        return {};
    }
}

QVariant CReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return platform::FromCodePage(Title(section));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(Format(section)));
    case kFormatRole:
        // The raw format, including any non-alignment bits.
        return Format(section);
    default:
        return {};
    }
}

bool CReportListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return false;
    // Only the format and title roles are stored; any other role returns false and signals
    // nothing. Titles go back through the code page to 8-bit text.
    if (role == kFormatRole)
        SetFormat(section, value.toInt());
    else if (role == Qt::EditRole || role == Qt::DisplayRole)
        SetTitle(section, platform::ToCodePage(value.toString()));
    else
        return false;
    return true;
}

int CReportListModel::InsertColumn(int pos, const std::string& title, int format)
{
    // Out-of-range positions are clamped, so -3 inserts first and anything past the end appends;
    // the position actually used is returned.
    pos = std::clamp(pos, 0, columnCount());
    beginInsertColumns(QModelIndex(), pos, pos);
    m_columns.insert(m_columns.begin() + pos, Column{title, format});
    // Each existing row gets an empty text at the same place, keeping its texts aligned with the
    // columns.
    for (Row& r : m_rows)
        r.texts.insert(r.texts.begin() + pos, std::string());
    endInsertColumns();
    return pos;
}

bool CReportListModel::DeleteColumn(int col)
{
    if (col < 0 || col >= columnCount())
        return false;
    beginRemoveColumns(QModelIndex(), col, col);
    m_columns.erase(m_columns.begin() + col);
    for (Row& r : m_rows)
        r.texts.erase(r.texts.begin() + col);
    endRemoveColumns();
    return true;
}

bool CReportListModel::MoveColumn(int from, int to)
{
    const int n = columnCount();
    // to names the column to insert before, so to == from or to == from + 1 would leave the column
    // where it is; such moves are refused.
    if (from < 0 || from >= n || to < 0 || to > n || to == from || to == from + 1)
        return false;
    if (!beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to))
        return false;
    // Example with columns A B C D E: from 1, to 4 rotates [1,4) left by one, giving A C D B E;
    // from 3, to 1 rotates [1,4) so D comes first, giving A D B C E.
    const auto move = [from, to](auto& v) {
        if (to > from)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    move(m_columns);
    for (Row& r : m_rows)
        move(r.texts);
    endMoveColumns();
    return true;
}

// col must be a valid column; it is not checked here.
void CReportListModel::SetTitle(int col, const std::string& title)
{
    m_columns[col].title = title;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

void CReportListModel::SetFormat(int col, int format)
{
    m_columns[col].format = format;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

int CReportListModel::InsertRow(int pos, const std::string& text)
{
    pos = std::clamp(pos, 0, rowCount());
    beginInsertRows(QModelIndex(), pos, pos);
    Row r;
    // One empty text per column, with the given text in the first; when there are no columns, the
    // text is dropped.
    r.texts.resize(m_columns.size());
    if (!r.texts.empty())
        r.texts[0] = text;
    m_rows.insert(m_rows.begin() + pos, std::move(r));
    endInsertRows();
    return pos;
}

bool CReportListModel::DeleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void CReportListModel::DeleteAllRows()
{
    // Returns early on an empty list, because the range 0 to -1 would not be a valid removal.
    if (m_rows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    m_rows.clear();
    endRemoveRows();
}

const std::string& CReportListModel::Text(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return kEmpty;
    return m_rows[row].texts[col];
}

bool CReportListModel::SetText(int row, int col, const std::string& text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return false;
    m_rows[row].texts[col] = text;
    emit dataChanged(index(row, col), index(row, col));
    return true;
}

void CReportListModel::SetState(int row, unsigned state, unsigned mask)
{
    // Only bits in mask change: state 0x0C with state 0x01 and mask 0x03 becomes 0x0D.
    m_rows[row].state = (m_rows[row].state & ~mask) | (state & mask);
    RowChanged(row);
}

void CReportListModel::SetImage(int row, int image)
{
    m_rows[row].image = image;
    RowChanged(row);
}

void CReportListModel::Reorder(const std::vector<int>& order)
{
    // order must name every old index exactly once; a wrong length does nothing.
    if (order.size() != m_rows.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    // The inverse of order: order 2 0 1 gives newIndex[2] = 0, newIndex[0] = 1, newIndex[1] = 2.
    std::vector<int> newIndex(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(m_rows[order[i]]));
        newIndex[order[i]] = static_cast<int>(i);
    }
    m_rows = std::move(rows);
    // Persistent indexes, such as the view's selection, are moved to their row's new position, so
    // they follow the rows.
    QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newIndex[i.row()], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CReportListModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}
