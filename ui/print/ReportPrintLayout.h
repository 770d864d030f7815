#pragma once
// The report list's printout as a list of drawing steps per page, and its
// clipboard text. The layout needs only the page size, the font heights and
// the width of one character; a painter then draws the steps (ListCtrlEx),
// so that the page breaks, the columns that fit and the header and footer
// can be checked without a printer.
//
// A page: a framed page header (header texts or the page number and date,
// and the title in double height), the column headings over a 3-pixel rule,
// the rows, and a framed footer with the page number and the date. Only
// whole columns that fit the page width are printed when asked; a column
// whose width on screen is 0 is never printed. A row that does not fit
// below the last one goes to a new page, which repeats the page header and
// the headings; a row taller than an empty page is printed once, cut at
// the page's bottom edge.
//
// Texts are the program's 8-bit texts. No widgets here.
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// Text alignments of the printout.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;

// The date and time of a printout, local time.
struct PrintTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The current local time.
PrintTime LocalPrintTime();
// "mm/dd/yyyy  hh:mm:ss": month first, as the program stamps the start of
// an acquisition, which a report's header shows on the same page.
std::string FormatPrintTime(const PrintTime& t);

enum class PrintFont { Header, Title, Body, Footer };

// One drawing step. Coordinates are printer pixels from the top-left corner
// of the printable area; rectangles run from (x1, y1) to (x2, y2).
struct PrintItem {
    enum class Kind {
        Text,  // text in the rectangle: one line, centred vertically, cut at its edges
        Frame, // a one-pixel black frame around the rectangle
        Line,  // a black line from (x1, y1) to (x2, y2), penWidth pixels wide
    };
    Kind kind = Kind::Text;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string text;
    UINT align = DT_LEFT;
    PrintFont font = PrintFont::Body;
    int penWidth = 1;
    // Nothing is drawn below this y (a row taller than the page); -1: no limit.
    int clipBottom = -1;
};

struct PrintPageLayout {
    int number = 0; // 1-based
    std::vector<PrintItem> items;
};

struct ReportPrintInput {
    struct Column {
        std::string title;
        int screenWidth = 0; // 0: not printed
        UINT align = DT_LEFT;
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows; // rows[i][column]

    std::string title;
    PrintTime time;

    bool header = true;
    bool footer = true;
    bool wholeColumns = true;
    bool columnLines = true;
    bool rowLines = false;
    bool headerTopText = false;
    bool headerBottomText = false;
    std::string headerTop;
    std::string headerBottom;
    UINT headerTopAlign = DT_RIGHT;
    UINT headerBottomAlign = DT_RIGHT;

    // The printable area and the font cell heights in printer pixels; cw is
    // the width of "X" in the body font.
    int pageWidth = 0;
    int pageHeight = 0;
    int headerHeight = 0;
    int bodyHeight = 0;
    int footerHeight = 0;
    int charWidth = 0;
};

// Cell texts longer than this are cut before they are measured and printed.
constexpr std::size_t kPrintCellChars = 255;
// Header texts longer than this are cut.
constexpr std::size_t kPrintHeaderTextChars = 511;

// The printed width of every column: 0 for a column hidden on screen, else
// cw x (its longest text, title included, + 1).
std::vector<int> PrintedColumnWidths(const ReportPrintInput& in);

// Lays the whole printout out. No rows: no pages.
std::vector<PrintPageLayout> LayoutReport(const ReportPrintInput& in);

// The clipboard text: a line of the titles, then one line per row; every
// cell is followed by a tab, every line by a line feed. Titles longer than
// 100 characters are cut. Sized from the texts, however long they are.
std::string ReportCopyText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);
