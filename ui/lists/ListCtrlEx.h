#pragma once
// The report list used for every table of the program (keyboard map, ROI
// report, line library): rows of texts under column headers, with
//  - owner-drawn rows highlighted across the first column's label, all
//    columns, or the full width of the list (SetHighlightType);
//  - sorting by a left click on a column header, by each column's sort
//    type (ReportSort.h), with an arrow in the sorted header; each row keeps
//    its 64-bit data value through a sort;
//  - "There are no items to view." in place of an empty list;
//  - tooltips over header items, check boxes as state images (a click on
//    the state image toggles it between 1 and 2), a nested redraw lock, and
//    dragging a header item to move its column (EnableHeaderDrag);
//  - printing as a paged table and copying as tab-separated text
//    (ListCtrlExPrint.cpp, layout in ReportPrintLayout.h).
//
// The item API follows the familiar list-control calls: rows are items
// (0-based), columns sub-items; texts are the program's 8-bit texts.
// UI thread only.
#include "platform/WinTypes.h"
#include "ui/print/PrinterSettings.h"
#include "ui/lists/ReportListModel.h"
#include "ui/print/ReportPrintLayout.h"
#include "ui/lists/ReportSort.h"

#include <QTreeView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHeaderCtrlEx;
class CImageList;
class QPrinter;

// List styles.
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_TYPEMASK = 0x0003;

// Item states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i)
{
    return i << 12;
}

// GetNextItem flags.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;

// SetColumnWidth sizes.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Image lists.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// Highlight modes.
constexpr int HIGHLIGHT_LABEL = 0;
constexpr int HIGHLIGHT_COLUMNS = 1;
constexpr int HIGHLIGHT_FULL_ROW = 2;

class CListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    static constexpr const char* kEmptyText = "There are no items to view.";

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // ---- the list control ----
    DWORD GetStyle() const { return m_dwStyle; }
    void ModifyStyle(DWORD remove, DWORD add);

    int InsertColumn(int col, const std::string& title, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int col);
    int GetColumnWidth(int col) const;
    // A width, or LVSCW_AUTOSIZE (the longest text) or
    // LVSCW_AUTOSIZE_USEHEADER (the longest text or the title).
    BOOL SetColumnWidth(int col, int width);
    std::string GetColumnTitle(int col) const;
    int GetColumnFormat(int col) const;

    int GetItemCount() const;
    // Inserts a row with text in column 0; its index, or -1.
    int InsertItem(int item, const std::string& text);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    BOOL SetItemText(int item, int subItem, const std::string& text);
    std::string GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, std::int64_t data);
    std::int64_t GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItemImage(int item, int image);
    // The next item after start (-1: from the first) with the flags' states.
    int GetNextItem(int start, int flags) const;
    UINT GetSelectedCount() const;
    BOOL EnsureVisible(int item);
    // An item's row in the list's client (viewport) coordinates.
    QRect GetItemRect(int item) const;
    // The item at a point of the client area, or -1.
    int HitTest(const QPoint& point) const;

    // The image list (not owned) of kind LVSIL_SMALL or LVSIL_STATE.
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;

    void SetTextColor(COLORREF colour);
    void SetTextBkColor(COLORREF colour);
    void SetBkColor(COLORREF colour);

    CHeaderCtrlEx* GetHeaderCtrl() const { return m_header; }
    CReportListModel& Model() { return *m_model; }
    const CReportListModel& Model() const { return *m_model; }

    // ---- the report list ----
    // A mode above HIGHLIGHT_FULL_ROW is ignored; the previous mode.
    int SetHighlightType(int mode);
    int GetHighlightType() const { return m_nHighlightType; }
    // The previous setting.
    bool EnableSort(bool enable);
    // False (and no types kept) when a type is not a sort type.
    bool SetColumnTypes(const BYTE* types, unsigned count);
    int GetColumnTypeCount() const { return static_cast<int>(m_pColumnTypes.size()); }
    // The reference moment of SORT_TIME_WRAP columns; false (and the old
    // one kept) when the text is not a time.
    bool SetSortReferenceTime(const std::string& text);
    // A tooltip over a header item: text, or the column's title when null;
    // 1, or 0 for a column that does not exist.
    int SetHeaderToolTip(int column, const char* text);
    // Re-places every header tooltip after a column width changed.
    void UpdateHeaderToolTips();
    // The rectangle and text of a column's header tooltip (empty when none).
    QRect HeaderToolTipRect(int column) const;
    std::string HeaderToolTipText(int column) const;
    // Appends a column; width -1 takes the last column's width.
    void AddColumn(const std::string& title, int width, int format);
    int GetColumnCount() const;
    void AutoSizeColumns();
    // Widens every column that is narrower than its title (with room for
    // the sort arrow while sorting is on) or its longest text in the
    // list's fonts; wider columns keep their widths.
    void FitColumnsToTexts();
    // The width of all columns together.
    int ColumnsWidth() const;
    // The width the columns have in the list: its width less the frame and,
    // when the rows do not fit its height, the vertical scroll bar.
    int ColumnsRoom() const;
    // Nested: redrawing stops at the first lock and starts again (with a
    // full repaint) when the last lock is released.
    void LockRedraw(bool unlock = false);
    bool EnableHeaderDrag(bool enable);
    // Moves a column (title, format, width and texts) before column to,
    // unless to is the column's own position or the one right after it.
    void MoveColumn(int from, int to);
    // A click on a header item (button 0 left, 1 right, 2 middle): a left
    // click sorts by that column while sorting is on.
    void OnHeaderItemClick(int column, int button);
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }

    // ---- printing and copying ----
    void SetPrintListWindow(CListCtrlEx* list) { m_hPrintList = list; }
    void SetPrintAutoSizeColumns(int on) { m_bPrintAutoSize = on; }
    void SetPrintHeader(int on) { m_bPrintHeader = on; }
    void SetPrintFooter(int on) { m_bPrintFooter = on; }
    void SetPrintWholeColumnsOnly(int on) { m_bPrintWholeColumns = on; }
    void SetPrintColumnLines(int on) { m_bPrintColumnLines = on; }
    void SetPrintRowLines(int on) { m_bPrintRowLines = on; }
    void SetPrintHeaderFont(const std::string& face, int size);
    void SetPrintFooterFont(const std::string& face, int size);
    void SetPrintBodyFont(const std::string& face, int size);
    // A text (up to 511 characters) with its DT_ alignment, or null to clear.
    void SetPrintHeaderTopText(const char* text, UINT align);
    void SetPrintHeaderBottomText(const char* text, UINT align);
    // The list's own page settings: 1.
    int SetPrintOrientation(BOOL landscape);
    int SetPrintPaperSize(int paper);

    // The print dialog for the application's printer (useDefault: the
    // application's printer, or the system's default printer, without a
    // dialog). 1: a printer is ready; 0: none; -1: cancelled; -2: the
    // dialog failed or there is no printer to use.
    int PrintSetup(QWidget* owner, BOOL useDefault);
    int SelectDefaultPrinter(QWidget* owner);
    // Prints the print list as a table; 1 printed, 0 failed. The pages the
    // operator chose in the print dialog are the ones printed.
    int Print(QWidget* owner, const std::string& title, BOOL useDefault);
    // 0; -1 for an empty list; -2 when there is no clipboard.
    int CopyToClipboard();

    // The printout as the list would lay it out on the current printer
    // (empty without one). Also what Print draws.
    std::vector<PrintPageLayout> LayoutPrint(const std::string& title, const PrintTime& time);
    int ScaleToPrinterX(int size) const;
    int ScaleToPrinterY(int size) const;
    int GetTextWidth(const std::string& text) const;
    int GetColumnMaxTextLength(int col) const;
    static int GetPrintLineHeight(int fontHeight) { return fontHeight + 4; }
    void AutoSizeColumnsToHeaders();
    QPrinter* PrinterDC() const { return m_hPrinterDC.get(); }

    // ---- display fields ----
    COLORREF m_clrText;
    COLORREF m_clrTextBk;
    int m_nHighlightType = HIGHLIGHT_LABEL;
    bool m_bSortEnabled = false;
    std::vector<BYTE> m_pColumnTypes;
    COleDateTime m_sortReference;
    int m_nSortColumn = -1;
    BOOL m_bSortAscending = TRUE;
    int m_nRedrawLock = 0;

    // ---- print fields ----
    CListCtrlEx* m_hPrintList = nullptr;
    std::unique_ptr<QPrinter> m_hPrinterDC;
    BOOL m_bPrintAutoSize = FALSE;
    BOOL m_bPrintHeader = TRUE;
    BOOL m_bPrintFooter = TRUE;
    BOOL m_bPrintWholeColumns = TRUE;
    BOOL m_bPrintColumnLines = TRUE;
    BOOL m_bPrintRowLines = FALSE;
    BOOL m_bHeaderTopText = FALSE;
    BOOL m_bHeaderBottomText = FALSE;
    std::string m_szHeaderFont = "Arial";
    std::string m_szFooterFont = "Arial";
    std::string m_szBodyFont = "Arial";
    std::string m_szHeaderTopText;
    std::string m_szHeaderBottomText;
    int m_nHeaderFontSize = 10;
    int m_nFooterFontSize = 10;
    int m_nBodyFontSize = 10;
    UINT m_nHeaderTopAlign = DT_RIGHT;
    UINT m_nHeaderBottomAlign = DT_RIGHT;
    PrintTime m_printTime;
    CDevMode m_hDevMode;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeaderTool {
        int column = -1;
        std::string text;
        QRect rect;
    };
    // The state image's rectangle of a row (empty when it has none).
    QRect StateImageRect(int item) const;
    // The widths a column's texts and its title are drawn whole in.
    int TextsFitWidth(int col) const;
    int TitleFitWidth(int col, bool withSortArrow) const;
    void ApplySelectionMode();
    void ApplyColours();
    // Draws the printout's pages on the printer; false when it cannot start.
    bool PrintPages(const std::vector<PrintPageLayout>& pages, const std::string& title);

    CReportListModel* m_model = nullptr;
    CHeaderCtrlEx* m_header = nullptr;
    DWORD m_dwStyle = LVS_REPORT;
    CImageList* m_pSmallImages = nullptr;
    CImageList* m_pStateImages = nullptr;
    COLORREF m_clrBk;
    std::vector<HeaderTool> m_toolTips;
};

// Widens the list's window and the list by what the list lacks to show its
// columns whole, as far as the screen the window is on allows.
void GrowToShowColumns(CListCtrlEx& list);
