// The report list's printout and clipboard copy.
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "ui/lists/ListCtrlEx.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// A font whose lines are cellHeight device pixels tall on device.
QFont CellFont(const std::string& face, int cellHeight, QPaintDevice* device)
{
    // Sets the pixel size to the wanted cell height, then shrinks it in proportion when the font's
    // line height on the device comes out taller: a 40-pixel cell whose font measures 50 becomes
    // 40*40/50 = 32 pixels. The size is kept at least 1, so a zero or negative height still gives
    // a font (ScaleToPrinterY returns -1 without a printer).
    QFont font(platform::FromCodePage(face));
    font.setWeight(QFont::Normal);
    const int size = std::max(1, cellHeight);
    font.setPixelSize(size);
    const int height = QFontMetrics(font, device).height();
    if (height > size)
        font.setPixelSize(std::max(1, size * size / height));
    return font;
}

UINT AlignOf(int format)
{
    // Any justification other than centre or right, including none, prints left-aligned.
    switch (format & HDF_JUSTIFYMASK) {
    case HDF_CENTER:
        return DT_CENTER;
    case HDF_RIGHT:
        return DT_RIGHT;
    default:
        return DT_LEFT;
    }
}

int QtAlign(UINT align)
{
    // Centre is tested before right, so an alignment with both bits set is centred.
    if (align & DT_CENTER)
        return Qt::AlignHCenter;
    if (align & DT_RIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

std::string CutHeaderText(const char* text, std::size_t chars)
{
    std::string s(text);
    // The cut is by bytes of the program's 8-bit text.
    if (s.size() > chars)
        s.resize(chars);
    return s;
}

} // namespace

void CListCtrlEx::SetPrintHeaderFont(const std::string& face, int size)
{
    // Face names are kept to 254 characters. The size stays in the list's screen units and is
    // scaled to the printer only when the printout is laid out or drawn.
    m_szHeaderFont = face.substr(0, 254);
    m_nHeaderFontSize = size;
}

void CListCtrlEx::SetPrintFooterFont(const std::string& face, int size)
{
    m_szFooterFont = face.substr(0, 254);
    m_nFooterFontSize = size;
}

void CListCtrlEx::SetPrintBodyFont(const std::string& face, int size)
{
    m_szBodyFont = face.substr(0, 254);
    m_nBodyFontSize = size;
}

void CListCtrlEx::SetPrintHeaderTopText(const char* text, UINT align)
{
    // A null text turns the line off and empties it. The alignment changes only when a text is
    // given, so clearing keeps the last alignment.
    m_bHeaderTopText = text ? TRUE : FALSE;
    m_szHeaderTopText = text ? CutHeaderText(text, kPrintHeaderTextChars) : std::string();
    if (text)
        m_nHeaderTopAlign = align;
}

void CListCtrlEx::SetPrintHeaderBottomText(const char* text, UINT align)
{
    m_bHeaderBottomText = text ? TRUE : FALSE;
    m_szHeaderBottomText = text ? CutHeaderText(text, kPrintHeaderTextChars) : std::string();
    if (text)
        m_nHeaderBottomAlign = align;
}

int CListCtrlEx::SetPrintOrientation(BOOL landscape)
{
    // This is only stored in the list's page settings (1 landscape, 0 portrait), and the call
    // returns 1 whatever the value.
    m_hDevMode.orientation = landscape ? 1 : 0;
    return 1;
}

int CListCtrlEx::SetPrintPaperSize(int paper)
{
    m_hDevMode.pageSize = paper;
    return 1;
}

int CListCtrlEx::PrintSetup(QWidget*, BOOL useDefault)
{
    // A new printer is built on each call and replaces m_hPrinterDC only on success, so a
    // cancelled or failed setup leaves the earlier printer in place.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Whether defaults were found matters only for useDefault; the dialog path goes ahead without
    // them.
    const bool known = GetPrinterDeviceDefaults();
    ApplyAppPrinter(*printer);
    if (useDefault) {
        if (!known)
            return -2;
    } else {
        if (!platform::GetPrompter().PrintDialog(*printer, false))
            return -1;
        // The dialog came back with a printer that cannot be used.
        if (!PrinterUsable(*printer))
            return -2;
        // The printer chosen in the dialog becomes the application's printer, so later default
        // setups use it.
        AppPrinter() = SelectionFromPrinter(*printer, AppPrinter().devNames);
    }
    m_hPrinterDC = std::move(printer);
    return 1;
}

int CListCtrlEx::SelectDefaultPrinter(QWidget* owner)
{
    // The current printer is dropped first, so a failed setup leaves the list with no printer at
    // all.
    m_hPrinterDC.reset();
    return PrintSetup(owner, TRUE);
}

int CListCtrlEx::ScaleToPrinterX(int size) const
{
    if (!m_hPrinterDC)
        return -1;
    // Scales a screen size by the ratio of printer to screen DPI: 10 at 96 dpi on a 600 dpi
    // printer gives 6000/96 = 62 (integer division). It returns -1 without a printer, and the
    // screen DPI is floored at 1 so the division cannot be by zero.
    return size * m_hPrinterDC->logicalDpiX() / std::max(1, logicalDpiX());
}

int CListCtrlEx::ScaleToPrinterY(int size) const
{
    if (!m_hPrinterDC)
        return -1;
    return size * m_hPrinterDC->logicalDpiY() / std::max(1, logicalDpiY());
}

int CListCtrlEx::GetTextWidth(const std::string& text) const
{
    if (!m_hPrinterDC)
        return 0;
    // Measured in the body font as it is printed, so the width is in printer pixels; the result is
    // 0 without a printer.
    const QFont body = CellFont(m_szBodyFont, ScaleToPrinterY(m_nBodyFontSize), m_hPrinterDC.get());
    return QFontMetrics(body, m_hPrinterDC.get()).horizontalAdvance(platform::FromCodePage(text));
}

int CListCtrlEx::GetColumnMaxTextLength(int col) const
{
    if (col < 0 || col >= GetColumnCount())
        return 0;
    // The title and each row's text in the column count with at most kPrintCellChars characters
    // each. A column out of range gives 0.
    std::size_t longest = std::min(GetColumnTitle(col).size(), kPrintCellChars);
    for (int i = 0; i < GetItemCount(); ++i)
        longest = std::max(longest, std::min(GetItemText(i, col).size(), kPrintCellChars));
    return static_cast<int>(longest);
}

void CListCtrlEx::AutoSizeColumnsToHeaders()
{
    // Each column gets the wider of its longest text and its title.
    for (int c = 0; c < GetColumnCount(); ++c)
        SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
}

std::vector<PrintPageLayout> CListCtrlEx::LayoutPrint(const std::string& title, const PrintTime& time)
{
    if (!m_hPrinterDC)
        return {};
    // The print list is laid out when one is set, otherwise this list. The printer and every print
    // setting always come from this list.
    const CListCtrlEx& list = m_hPrintList ? *m_hPrintList : *this;
    QPrinter* printer = m_hPrinterDC.get();
    ReportPrintInput in;
    // Copies each column's title, on-screen width and alignment, then every row's texts, into the
    // layout input.
    for (int c = 0; c < list.GetColumnCount(); ++c)
        in.columns.push_back({list.GetColumnTitle(c), list.GetColumnWidth(c), AlignOf(list.GetColumnFormat(c))});
    in.rows.resize(list.GetItemCount());
    for (int i = 0; i < list.GetItemCount(); ++i)
        for (int c = 0; c < list.GetColumnCount(); ++c)
            in.rows[i].push_back(list.GetItemText(i, c));
    in.title = title;
    in.time = time;
    in.header = m_bPrintHeader != FALSE;
    in.footer = m_bPrintFooter != FALSE;
    in.wholeColumns = m_bPrintWholeColumns != FALSE;
    in.columnLines = m_bPrintColumnLines != FALSE;
    in.rowLines = m_bPrintRowLines != FALSE;
    in.headerTopText = m_bHeaderTopText != FALSE;
    in.headerBottomText = m_bHeaderBottomText != FALSE;
    in.headerTop = m_szHeaderTopText;
    in.headerBottom = m_szHeaderBottomText;
    in.headerTopAlign = m_nHeaderTopAlign;
    in.headerBottomAlign = m_nHeaderBottomAlign;
    // The page is the printable area in printer pixels at the printer's resolution.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    in.pageWidth = page.width();
    in.pageHeight = page.height();
    in.headerHeight = ScaleToPrinterY(m_nHeaderFontSize);
    in.bodyHeight = ScaleToPrinterY(m_nBodyFontSize);
    in.footerHeight = ScaleToPrinterY(m_nFooterFontSize);
    const QFont body = CellFont(m_szBodyFont, in.bodyHeight, printer);
    // The width of an 'X' in the printed body font is the layout's character width.
    in.charWidth = QFontMetrics(body, printer).horizontalAdvance(QLatin1Char('X'));
    return LayoutReport(in);
}

bool CListCtrlEx::PrintPages(const std::vector<PrintPageLayout>& pages, const std::string& title)
{
    // Needs m_hPrinterDC; Print checks that it is set before calling.
    QPrinter& printer = *m_hPrinterDC;
    printer.setDocName(platform::FromCodePage(title));
    QPainter dc;
    if (!dc.begin(&printer))
        return false;
    const int hh = ScaleToPrinterY(m_nHeaderFontSize);
    // These are indexed by item.font cast to int, so the order (header, header at double height,
    // body, footer) must match that enumeration.
    const QFont fonts[] = {
        CellFont(m_szHeaderFont, hh, &printer),
        CellFont(m_szHeaderFont, 2 * hh, &printer),
        CellFont(m_szBodyFont, ScaleToPrinterY(m_nBodyFontSize), &printer),
        CellFont(m_szFooterFont, ScaleToPrinterY(m_nFooterFontSize), &printer),
    };
    bool first = true;
    for (const PrintPageLayout& page : pages) {
        // Skips the pages PageChosen rejects. A new sheet is started only between two printed
        // pages, so skipped pages leave no blank sheets.
        if (!PageChosen(printer, page.number))
            continue;
        // When a new page cannot be started, the remaining pages are dropped, but the painter is
        // still ended below.
        if (!first && !printer.newPage())
            break;
        first = false;
        for (const PrintItem& item : page.items) {
            // Layout rectangles end before x2 and y2: x1 = 100 and x2 = 300 give a QRect from 100
            // to 299, which is 200 wide.
            const QRect rect(QPoint(item.x1, item.y1), QPoint(item.x2 - 1, item.y2 - 1));
            dc.save();
            // A clipBottom of 0 or more hides everything below that y. The very wide rectangle
            // limits only the bottom edge.
            if (item.clipBottom >= 0)
                dc.setClipRect(QRect(0, 0, 1 << 20, item.clipBottom));
            dc.setPen(QPen(Qt::black, item.penWidth));
            dc.setBrush(Qt::NoBrush);
            switch (item.kind) {
            case PrintItem::Kind::Text:
                if (rect.width() > 0 && rect.height() > 0) {
                    dc.setFont(fonts[static_cast<int>(item.font)]);
                    // Text is clipped to its own cell, intersected with the bottom clip when there
                    // is one, so a long text cannot spill into the next cell. Cells with no area
                    // draw nothing.
                    dc.setClipRect(rect, item.clipBottom >= 0 ? Qt::IntersectClip : Qt::ReplaceClip);
                    dc.drawText(rect, QtAlign(item.align) | Qt::AlignVCenter | Qt::TextSingleLine,
                                platform::FromCodePage(item.text));
                }
                break;
            case PrintItem::Kind::Frame:
                dc.drawRect(rect);
                break;
            case PrintItem::Kind::Line:
                dc.drawLine(item.x1, item.y1, item.x2, item.y2);
                break;
            }
            // Saving and restoring around each item keeps one item's clip, pen and font from
            // carrying over to the next.
            dc.restore();
        }
    }
    // A failure while finishing the print job also counts as a failed print.
    return dc.end();
}

int CListCtrlEx::Print(QWidget* owner, const std::string& title, BOOL useDefault)
{
    // Setup runs only when no printer has been chosen yet. With useDefault it uses the
    // application's printer or the default one, without a dialog.
    if (!m_hPrinterDC && PrintSetup(owner, useDefault) != 1)
        return 0;
    // Nothing prints unless a print list was set with SetPrintListWindow.
    if (!m_hPrinterDC || !m_hPrintList)
        return 0;
    // This resizes the print list's on-screen columns as well, since the layout reads their
    // widths.
    if (m_bPrintAutoSize)
        m_hPrintList->AutoSizeColumnsToHeaders();
    // The time is taken once, so every page shows the same moment.
    m_printTime = LocalPrintTime();
    return PrintPages(LayoutPrint(title, m_printTime), title) ? 1 : 0;
}

int CListCtrlEx::CopyToClipboard()
{
    // An empty list copies nothing. Otherwise the titles and every row's texts are passed to
    // ReportCopyText, and its result is converted from the program's code page before it is put on
    // the clipboard.
    if (GetItemCount() == 0)
        return -1;
    std::vector<std::string> titles;
    for (int c = 0; c < GetColumnCount(); ++c)
        titles.push_back(GetColumnTitle(c));
    std::vector<std::vector<std::string>> rows(GetItemCount());
    for (int i = 0; i < GetItemCount(); ++i)
        for (int c = 0; c < GetColumnCount(); ++c)
            rows[i].push_back(GetItemText(i, c));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return -2;
    clipboard->setText(platform::FromCodePage(ReportCopyText(titles, rows)));
    return 0;
}
