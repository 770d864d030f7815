/*
 * Makes a one-page printout on the application's printer. PrintPage runs the dialog, keeps the
 * user's choice, gathers the header and builds a print closure. The closure runs either at once
 * or, when the configuration block is wanted, from the header's configText, which may call it
 * later. The closure opens the page through OpenPage, lets the caller's content draw, and ends the
 * page through EndPage. g_printing blocks a second printout from the time the dialog is answered
 * until the closure starts. The text helpers draw lines in the program's code page, taking y as
 * each line's top.
 */
#include "ui/print/PrintPage.h"

#include "core/PrintText.h"
#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/draw/LogFont.h"
#include "ui/print/PrinterSettings.h"
#include "ui/layout/UiParts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace {

// Set once the dialog is answered and cleared as soon as the print closure starts, whether or not
// the page then opens.
bool g_printing = false;

QFont SelectFont()
{
    const CSProfile* p = ui::Profile();
    // Without a profile the font is built from a default-initialised LOGFONT.
    return p ? ui::PaneFont(p->selectFont) : ui::FontFromLogFont(LOGFONT{});
}

// A text line as drawn: the program's code page, without its line end.
QString LineText(std::string line)
{
    // Every trailing '\n' and '\r' is stripped, so "a\r\n" becomes "a".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return platform::FromCodePage(line);
}

void TextAt(QPainter& dc, int x, int y, const std::string& text)
{
    // The y is the line's top, as the printer draws text.
    dc.drawText(x, y + QFontMetrics(dc.font(), dc.device()).ascent(), LineText(text));
}

} // namespace

CPrintDC::CPrintDC() = default;

CPrintDC::~CPrintDC()
{
    if (painter.isActive())
        painter.end();
}

namespace {

// Opens the page of a printout whose dialog was answered and draws its
// header; FALSE (told) when no printer could be had.
BOOL OpenPage(CPrintDC& dc, const CPrintArea& area, int headerBase, const CPrintHeader& head, const std::string& config)
{
    // If the painter cannot begin on the printer, the user is told and nothing else is drawn.
    if (!dc.painter.begin(dc.printer.get())) {
        AfxMessageBox(res::LoadString(IDS_NO_DEFAULT_PRINTER), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    const CSProfile* profile = ui::Profile();
    const int deviceType = profile ? profile->device_type : 0;
    QPainter& p = dc.painter;
    // The window is 1.1 times the area's width, so the area leaves a margin. Take right 1000: X is
    // 1100. A paint rect of 190x277 mm gives Yi 1603, keeping the paper's aspect. g is 50, so the
    // area sits 50 units in from each side.
    const double X = area.right * 1.1;
    const QRectF mm = dc.printer->pageLayout().paintRect(QPageLayout::Millimeter);
    const QRect pixels = dc.printer->pageLayout().paintRectPixels(dc.printer->resolution());
    const int Xi = static_cast<int>(X);
    // A paint rect of zero width falls back to a square window.
    const int Yi = mm.width() > 0 ? static_cast<int>(X * mm.height() / mm.width()) : Xi;
    const int g = (Xi - area.right) / 2;
    const int h = (headerBase - area.top) * 2;
    // The origin moves to (-g, -h), so the area's (0,0) lies g units from the left and h units
    // from the top. The header lines are drawn at negative y above it. For example, headerBase 60
    // with top 0 gives h 120.
    p.setWindow(-g, -h, Xi, Yi);
    p.setViewport(0, 0, pixels.width(), pixels.height());

    const QFont infoFont = profile ? ui::PaneFont(profile->infoFont) : ui::FontFromLogFont(LOGFONT{});
    p.setPen(Qt::black);
    // The two header lines stand h/6 apart: over a low area the font is made
    // smaller until they no longer run into each other.
    QFont headerFont = infoFont;
    const int room = h / 2 - h / 3;
    const int height = QFontMetrics(headerFont, p.device()).height();
    // pixelSize() is -1 for a font set in points, so only pixel-sized fonts shrink. With h 120,
    // room is 20, and a 30-high font of pixel size 24 becomes 24*20/30 = 16.
    if (room > 0 && height > room && headerFont.pixelSize() > 0)
        headerFont.setPixelSize(std::max(1, headerFont.pixelSize() * room / height));
    p.setFont(headerFont);
    TextAt(p, 0, -h / 2, CPrintText::HeaderLine1(head.path, head.tag));
    TextAt(p, 0, -h / 3, CPrintText::HeaderLine2(CPrintText::DateText(head.startTime), head.description));
    p.setFont(infoFont);
    if (head.printNotes) {
        const int tm = QFontMetrics(p.font(), p.device()).height();
        const int step = tm + 4;
        // Notes begin two text heights below the area, with lines tm+4 apart. Each note continues
        // from the y where the previous one ended, and the configuration block follows them.
        int y = area.bottom + 2 * tm;
        for (const std::string& n : head.notes)
            y = DrawTextLines(p, y, step, n);
        if (!config.empty()) {
            // Device types 1 to 4 print the configuration in one column; types above 4 print it in
            // two columns split at half the area's width; 0 or below prints none.
            if (deviceType >= 1 && deviceType <= 4)
                DrawTextLines(p, y, step, config);
            else if (deviceType > 4)
                DrawTextLinesTwoColumns(p, y, area.right / 2, step, config);
        }
    }
    // The frame's white fill comes before the caller's content, so it never covers it.
    DrawFrameRect(p, area);
    return TRUE;
}

// Ends the page and the document (aborts it when the page cannot be ended).
void EndPage(CPrintDC& dc)
{
    if (!dc.painter.isActive())
        return;
    dc.painter.setWindow(dc.painter.viewport());
    // If the page cannot be finished, the print job is aborted.
    if (!dc.painter.end() && dc.printer)
        dc.printer->abort();
}

} // namespace

BOOL PrintPage(const CPrintArea& area, int headerBase, const std::function<CPrintHeader()>& header,
               PrintContent content)
{
    // A call made while a printout is pending returns at once, without showing the dialog.
    if (g_printing)
        return FALSE;
    // Shared, because the print closure that holds it can outlive this call when configText calls
    // it later.
    auto dc = std::make_shared<CPrintDC>();
    dc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The system's default printer is loaded only when the application holds no selection; either
    // way the held selection is then applied before the dialog opens.
    GetPrinterDeviceDefaults();
    ApplyAppPrinter(*dc->printer);
    dc->printer->setDocName(QStringLiteral("Velmor Pivlar"));
    if (!platform::GetPrompter().PrintDialog(*dc->printer, false))
        return FALSE;
    // The next printout starts from this choice.
    AppPrinter() = SelectionFromPrinter(*dc->printer, AppPrinter().devNames);

    // The header is gathered only after the dialog is accepted, so a cancel never calls header.
    const CPrintHeader head = header ? header() : CPrintHeader{};
    const CSProfile* profile = ui::Profile();
    // One printout at a time, until its page is out.
    g_printing = true;
    // Everything is captured by value, so the closure stays valid after PrintPage has returned.
    auto print = [dc, area, headerBase, head, content = std::move(content)](const std::string& config) {
        g_printing = false;
        if (!OpenPage(*dc, area, headerBase, head, config))
            return;
        if (content)
            content(dc->painter);
        EndPage(*dc);
    };
    // The configuration path needs all four: notes printing, a profile, its DppPrintConfig switch,
    // and a configText from the header. Otherwise the page prints at once with an empty
    // configuration, which OpenPage skips.
    if (head.printNotes && profile && profile->DppPrintConfig && head.configText)
        head.configText(print);
    else
        print(std::string());
    // TRUE only says the dialog was accepted; opening the page can still fail later and is told
    // then.
    return TRUE;
}

int DrawTextLines(QPainter& dc, int y, int lineStep, const std::string& text)
{
    // Saving and restoring keeps the caller's font and pen after the lines are drawn.
    dc.save();
    dc.setFont(SelectFont());
    for (const std::string& line : CPrintText::SplitLines(text)) {
        TextAt(dc, 0, y, line);
        y += lineStep;
    }
    dc.restore();
    return y;
}

int DrawTextLinesTwoColumns(QPainter& dc, int y, int x2, int lineStep, const std::string& text)
{
    dc.save();
    dc.setFont(SelectFont());
    const std::vector<std::string> lines = CPrintText::SplitLines(text);
    int next = y;
    // TwoColumnPositions gives each line's (x, y) position and sets next to the y below the lower
    // column.
    const auto at = CPrintText::TwoColumnPositions(static_cast<int>(lines.size()), y, x2, lineStep, next);
    for (std::size_t i = 0; i < lines.size(); ++i)
        TextAt(dc, at[i].first, at[i].second, lines[i]);
    dc.restore();
    return next;
}

void DrawFrameRect(QPainter& dc, const CPrintArea& area)
{
    dc.save();
    // For an area of (0,0)-(1000,800), this clears (-3,-3) with size 1006x806.
    dc.fillRect(QRect(area.left - 3, area.top - 3, area.right - area.left + 6, area.bottom - area.top + 6), Qt::white);
    QPen pen(Qt::black);
    pen.setWidth(3);
    pen.setJoinStyle(Qt::MiterJoin);
    dc.setPen(pen);
    dc.setBrush(Qt::NoBrush);
    // The closed polyline runs one unit outside the area. With a 3-wide pen centred on it and
    // mitred joins, the corners come out square.
    const QPoint corners[] = {{-1, -1}, {area.right + 1, -1}, {area.right + 1, area.bottom + 1},
                              {-1, area.bottom + 1}, {-1, -1}};
    dc.drawPolyline(corners, 5);
    dc.restore();
}

BOOL PickColor(COLORREF* colour)
{
    if (!colour)
        return FALSE;
    COLORREF chosen = *colour;
    if (!platform::GetPrompter().ColorDialog(chosen))
        return FALSE;
    // An accepted dialog with an unchanged colour returns FALSE; the colour is written back in
    // either case.
    const BOOL changed = chosen != *colour;
    *colour = chosen;
    return changed;
}

void CopyWindowToClipboard(QWidget* window)
{
    // A null window is handled like a missing clipboard: the "open failed" message is shown.
    QClipboard* clipboard = window ? QApplication::clipboard() : nullptr;
    if (!clipboard) {
        AfxMessageBox(res::LoadString(IDS_CLIPBOARD_OPEN_FAILED), MB_OK | MB_TOPMOST);
        return;
    }
    const QPixmap picture = window->grab();
    if (picture.isNull()) {
        AfxMessageBox(res::LoadString(IDS_CLIPBOARD_MOVE_FAILED), MB_OK | MB_TOPMOST);
        return;
    }
    clipboard->setPixmap(picture);
}
