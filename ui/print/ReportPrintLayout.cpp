/*
 * Turns a ReportPrintInput into per-page lists of drawing steps, and builds the clipboard text.
 * LayoutReport makes a one-shot Layout whose Run walks the rows once. StartPage opens each page by
 * placing the header, the headings and the footer and fixing the bottom limit, then Row places
 * rows until one would cross that limit. Column widths are worked out once by PrintedColumnWidths,
 * and every heading and row goes through Columns, so every page skips or cuts the same columns.
 * Layout keeps a reference to the input, which must outlive Run.
 */
#include "ui/print/ReportPrintLayout.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

std::string Cut(const std::string& text, std::size_t chars)
{
    return text.size() <= chars ? text : text.substr(0, chars);
}

std::string PageText(int page)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Page : %d", page);
    return buf;
}

class Layout {
public:
    explicit Layout(const ReportPrintInput& in) : m_in(in), m_widths(PrintedColumnWidths(in)) {}

    std::vector<PrintPageLayout> Run()
    {
        // The footer band is footerHeight + 4 high, so its frame ends exactly at the page bottom;
        // for example, a pageHeight of 1000 and a footerHeight of 30 put the footer at 966..1000
        // and the rows' limit at 956.
        const int hf = m_in.footerHeight + 4;
        for (const auto& row : m_in.rows) {
            // A row is tried on the current page, then at most once more on a fresh page; a fresh
            // page has no rows yet, so a second failure takes the clipped branch and the loop
            // always ends.
            for (;;) {
                if (m_newPage)
                    StartPage(hf);
                // With clip -1, Row returns -1 and adds nothing when the row would cross m_bottom.
                const int next = Row(row, -1);
                if (next >= 0) {
                    m_y = next;
                    m_rowOnPage = true;
                    break;
                }
                if (!m_rowOnPage) {
                    // Taller than an empty page: it would never fit, so it
                    // is printed here once, cut at the bottom.
                    m_y = Row(row, m_bottom);
                    m_rowOnPage = true;
                    break;
                }
                m_newPage = true;
            }
        }
        // With no rows, StartPage never runs, so no pages are returned.
        return std::move(m_pages);
    }

private:
    PrintPageLayout& Page() { return m_pages.back(); }

    PrintItem& Add(PrintItem::Kind kind, int x1, int y1, int x2, int y2, int clip = -1)
    {
        // Page() needs a page to exist; m_newPage starts true, so StartPage always runs before the
        // first Add.
        PrintItem& item = Page().items.emplace_back();
        item.kind = kind;
        item.x1 = x1;
        item.y1 = y1;
        item.x2 = x2;
        item.y2 = y2;
        item.clipBottom = clip;
        return item;
    }

    void Text(int x1, int y1, int x2, int y2, const std::string& text, UINT align, PrintFont font, int clip = -1)
    {
        PrintItem& item = Add(PrintItem::Kind::Text, x1, y1, x2, y2, clip);
        item.text = text;
        item.align = align;
        item.font = font;
    }

    void Frame(int x1, int y1, int x2, int y2) { Add(PrintItem::Kind::Frame, x1, y1, x2, y2); }

    void Line(int x1, int y1, int x2, int y2, int width = 1, int clip = -1)
    {
        Add(PrintItem::Kind::Line, x1, y1, x2, y2, clip).penWidth = width;
    }

    void StartPage(int hf)
    {
        m_pages.emplace_back();
        // The 1-based number comes from the page count and must be set before the header and
        // footer read it.
        Page().number = static_cast<int>(m_pages.size());
        m_y = 0;
        if (m_in.header)
            m_y = PageHeader(m_y);
        m_y = Headings(m_y);
        if (m_in.footer) {
            // The footer is placed first so that m_bottom, which keeps 10 pixels of gap above it,
            // is known before any row.
            PageFooter(m_in.pageHeight - hf);
            m_bottom = m_in.pageHeight - (hf + 10);
        } else {
            m_bottom = m_in.pageHeight;
        }
        m_newPage = false;
        m_rowOnPage = false;
    }

    int PageHeader(int y)
    {
        const int W = m_in.pageWidth;
        const int h = m_in.headerHeight;
        const int page = Page().number;
        // Without a footer, the header's top and bottom lines carry the page number and the time
        // so they still appear; with a footer, those slots hold only the optional header texts.
        // The band is 4h high: one line, the double-height title and one line, then a 20-pixel
        // gap.
        if (!m_in.footer)
            Text(0, y, W, y + h, PageText(page), DT_RIGHT, PrintFont::Header);
        else if (m_in.headerTopText)
            Text(0, y, W, y + h, Cut(m_in.headerTop, kPrintHeaderTextChars), m_in.headerTopAlign, PrintFont::Header);
        Text(0, y + h, W, y + 3 * h, m_in.title, DT_CENTER, PrintFont::Title);
        if (!m_in.footer)
            Text(0, y + 3 * h, W, y + 4 * h, FormatPrintTime(m_in.time), DT_RIGHT, PrintFont::Header);
        else if (m_in.headerBottomText)
            Text(0, y + 3 * h, W, y + 4 * h, Cut(m_in.headerBottom, kPrintHeaderTextChars), m_in.headerBottomAlign,
                 PrintFont::Header);
        Frame(0, y, W - 1, y + 4 * h);
        return y + 4 * h + 20;
    }

    // Calls cell(column, x, width, first) for every printed column.
    template <typename Cell>
    void Columns(Cell cell) const
    {
        const int W = m_in.pageWidth;
        int x = 0;
        bool first = true;
        for (std::size_t c = 0; c < m_widths.size(); ++c) {
            const int width = m_widths[c];
            // With wholeColumns, layout stops at the first column that would overrun W. Otherwise
            // a column is placed while its left edge is within W and may run past it. For example,
            // with W 600 and widths 250 each, two columns are printed in the first case and three
            // in the second, the third starting at 500. A zero-width column never advances x.
            if ((m_in.wholeColumns && x + width > W) || x > W)
                break;
            if (width == 0)
                continue;
            cell(c, x, width, first);
            first = false;
            x += width;
        }
    }

    int Headings(int y)
    {
        const int h = m_in.bodyHeight;
        Columns([&](std::size_t c, int x, int width, bool first) {
            const auto& col = m_in.columns[c];
            Text(x + 4, y, x + width - 1 - 4, y + h, Cut(col.title, kPrintCellChars), col.align, PrintFont::Body);
            // Every column but the first gets a separator 2 pixels left of its edge, running 10
            // pixels below the text into the gap over the rule.
            if (m_in.columnLines && !first)
                Line(x - 2, y, x - 2, y + h + 10);
        });
        Line(0, y + h, m_in.pageWidth, y + h, 3);
        return y + h + 10;
    }

    int Row(const std::vector<std::string>& row, int clip)
    {
        const int h = m_in.bodyHeight;
        const int y = m_y;
        // With clip >= 0 the row is placed even past m_bottom, and every item carries that limit.
        // The next row starts h + 6 lower, which leaves room for the row line at h + 3.
        if (clip < 0 && y + h > m_bottom)
            return -1;
        Columns([&](std::size_t c, int x, int width, bool first) {
            // Rows shorter than the column list get empty cells.
            const std::string text = c < row.size() ? Cut(row[c], kPrintCellChars) : std::string();
            Text(x + 4, y, x + width - 4, y + h, text, m_in.columns[c].align, PrintFont::Body, clip);
            if (m_in.columnLines && !first)
                Line(x - 2, y, x - 2, y + h + 6, 1, clip);
        });
        if (m_in.rowLines)
            Line(0, y + h + 3, m_in.pageWidth, y + h + 3, 1, clip);
        return y + h + 6;
    }

    void PageFooter(int y)
    {
        const int W = m_in.pageWidth;
        const int h = m_in.footerHeight;
        // The page number fills the left half and the time the right half.
        Text(2, y, W / 2, y + h + 4, PageText(Page().number), DT_LEFT, PrintFont::Footer);
        Text(W / 2, y, W - 3, y + h + 4, FormatPrintTime(m_in.time), DT_RIGHT, PrintFont::Footer);
        Frame(0, y, W - 1, y + h + 4);
    }

    const ReportPrintInput& m_in;
    std::vector<int> m_widths;
    std::vector<PrintPageLayout> m_pages;
    bool m_newPage = true;
    bool m_rowOnPage = false;
    int m_y = 0;
    int m_bottom = 0;
};

} // namespace

PrintTime LocalPrintTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r counts years from 1900 and months from 0, hence the offsets.
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string FormatPrintTime(const PrintTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                  t.second);
    return buf;
}

std::vector<int> PrintedColumnWidths(const ReportPrintInput& in)
{
    std::vector<int> widths;
    widths.reserve(in.columns.size());
    for (std::size_t c = 0; c < in.columns.size(); ++c) {
        if (in.columns[c].screenWidth == 0) {
            widths.push_back(0);
            continue;
        }
        // Width is counted in characters, each text capped at kPrintCellChars, and the +1 adds one
        // character of margin; for example, charWidth 10, a title of 4 characters and a longest
        // cell of 12 give 130.
        std::size_t longest = std::min(in.columns[c].title.size(), kPrintCellChars);
        for (const auto& row : in.rows)
            if (c < row.size())
                longest = std::max(longest, std::min(row[c].size(), kPrintCellChars));
        widths.push_back(in.charWidth * static_cast<int>(longest + 1));
    }
    return widths;
}

std::vector<PrintPageLayout> LayoutReport(const ReportPrintInput& in)
{
    return Layout(in).Run();
}

// Only titles are cut; cells are copied whole. Every line ends in a tab followed by a line feed.
std::string ReportCopyText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows)
{
    constexpr std::size_t kTitleChars = 100;
    std::string text;
    for (const auto& t : titles) {
        text += Cut(t, kTitleChars);
        text += '\t';
    }
    text += '\n';
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            text += cell;
            text += '\t';
        }
        text += '\n';
    }
    return text;
}
