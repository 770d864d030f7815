#pragma once
// The common page of every printout: the print dialog on the application's
// printer (whose choice the application keeps for the next printout), a
// page mapped so that the caller's area fills the paper's width with a
// margin, a header with what the caller gives of its spectrum (file, tag,
// date and description; optionally its notes and the device configuration
// under the area), and a frame around the area. The caller's content is drawn
// on the page in the area's own units once the header has what it needs.
//
// Also the colour picker and a window's picture onto the clipboard.
#include "core/PrintText.h"
#include "platform/WinTypes.h"

#include <QPainter>

#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QWidget;

// A rectangle as the printout's caller gives it: right and bottom are the
// far edges.
struct CPrintArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A printout in progress: the printer and the painter on its page.
struct CPrintDC {
    CPrintDC();
    ~CPrintDC();
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
};

// Draws a printout's content on its page, in the area's own units.
using PrintContent = std::function<void(QPainter& painter)>;

// Runs the print dialog; once it is answered, gathers the header (none: an
// empty header) and, when the page prints the configuration block, has it
// read, which may take the device's answer (the program goes on
// meanwhile); then opens the document and its page, draws the header, has
// content draw, and ends the page and the document. FALSE (nothing
// printed) when cancelled, and while another printout is being made; a
// printer that cannot be had is told.
BOOL PrintPage(const CPrintArea& area, int headerBase, const std::function<CPrintHeader()>& header,
               PrintContent content);

// The lines of text from y on, lineStep apart, at x = 0; returns the y after
// the last line.
int DrawTextLines(QPainter& dc, int y, int lineStep, const std::string& text);
// The same alternating between x = 0 and x = x2.
int DrawTextLinesTwoColumns(QPainter& dc, int y, int x2, int lineStep, const std::string& text);
// White under the area grown by 3 units and a black frame 3 units wide
// just outside it.
void DrawFrameRect(QPainter& dc, const CPrintArea& area);

// The colour dialog on colour; TRUE when a different colour was chosen.
BOOL PickColor(COLORREF* colour);
// The window's picture on the clipboard; a failure is told in a message box.
void CopyWindowToClipboard(QWidget* window);
