#pragma once
// The rows and columns behind a report list (CListCtrlEx): per column a
// title and a format, per row the texts of its columns, a 64-bit data
// value, an image index and the state bits that are not the view's
// selection and focus (the check-box state image, drop highlight, cut,
// overlay). Texts are kept as the program's 8-bit texts and shown through
// the code page.
//
// Rows can be put into a new order and columns moved with everything they
// hold; the view's selection follows the rows.
#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

// Column formats (a header item's format uses the same alignment values).
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_OWNERDRAW = 0x8000;

class CReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The column format (HDF_ and LVCFMT_ bits) under this role.
    static constexpr int kFormatRole = Qt::UserRole + 1;

    explicit CReportListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // Columns.
    int InsertColumn(int pos, const std::string& title, int format);
    bool DeleteColumn(int col);
    // Moves column from to the position before column to (to may be the
    // column count: the end).
    bool MoveColumn(int from, int to);
    const std::string& Title(int col) const { return m_columns[col].title; }
    void SetTitle(int col, const std::string& title);
    int Format(int col) const { return m_columns[col].format; }
    void SetFormat(int col, int format);

    // Rows.
    int InsertRow(int pos, const std::string& text);
    bool DeleteRow(int row);
    void DeleteAllRows();
    const std::string& Text(int row, int col) const;
    bool SetText(int row, int col, const std::string& text);
    std::int64_t Data(int row) const { return m_rows[row].data; }
    void SetData(int row, std::int64_t data) { m_rows[row].data = data; }
    unsigned State(int row) const { return m_rows[row].state; }
    void SetState(int row, unsigned state, unsigned mask);
    int Image(int row) const { return m_rows[row].image; }
    void SetImage(int row, int image);
    // Puts the rows into the order given: order[i] is the old index of the
    // row that goes to i.
    void Reorder(const std::vector<int>& order);

private:
    struct Column {
        std::string title;
        int format = 0;
    };
    struct Row {
        std::vector<std::string> texts; // one per column
        std::int64_t data = 0;
        unsigned state = 0;
        int image = 0;
    };
    void RowChanged(int row);

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};
