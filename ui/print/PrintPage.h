#pragma once
// The common page of every printout: the print dialog on the application's
// printer (whose choice the application keeps for the next printout), a
// page mapped so that the caller's area fills the paper's width with a
// margin, a header with what the caller gives of its spectrum (file, tag,
// date and description; optionally its notes and the device configuration
// under the area), and a frame around the area. The caller draws its content between
// BeginPrintPage and EndPrintPage in the area's own units.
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

// Runs the print dialog, opens the document and its page and draws the
// header (asked for once the dialog is answered; none: an empty header);
// FALSE (nothing printed) when cancelled or no printer could be had, and
// while another printout is being made.
BOOL BeginPrintPage(CPrintDC& dc, const CPrintArea& area, int headerBase,
                    const std::function<CPrintHeader()>& header);
// Ends the page and the document (aborts it when the page cannot be ended).
void EndPrintPage(CPrintDC& dc);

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
