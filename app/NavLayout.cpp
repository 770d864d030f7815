/*
 * Lays out the select pane from its size and computes which help id a point in it belongs to.
 * Layout clamps the size to at least 100 by 40 and recomputes only when the size changes. HelpId
 * relies on the columns and rows it stored.
 */
#include "app/NavLayout.h"

bool CNavLayout::Layout(int w, int h)
{
    if (w < 100)
        w = 100;
    if (h < 40)
        h = 40;
    bool changed = false;
    if (w != lastWidth) {
        // Columns sit at fixed thousandths of the width, truncated: w = 500 gives unitX 20, valueX
        // 120, fromX 210, toX 330 and buttonsX 430.
        unitX = w * 40 / 1000;
        valueX = w * 240 / 1000;
        fromX = w * 420 / 1000;
        toX = w * 660 / 1000;
        scaleNameX = w * 860 / 1000;
        buttonsX = w * 860 / 1000;
        cursorLabelX = valueX + charWidth / 2;
        rangeLabelX = (fromX + toX + 8 * charWidth) / 2;
        editWidth = 12 * charWidth;
        buttonWidth = editWidth;
        changed = true;
    }
    if (w != lastWidth || h != lastHeight) {
        // A height-only change keeps the columns. With charHeight 15, s is 19, row0Y is 3, row1Y
        // is 23 and row2Y is 47.
        const int s = static_cast<int>(1.3 * charHeight);
        editHeight = s;
        buttonSize = s;
        row0Y = static_cast<int>(0.2 * s);
        row1Y = row0Y + static_cast<int>(1.1 * s);
        row2Y = row1Y + static_cast<int>(1.3 * s);
        changed = true;
    }
    lastWidth = w;
    lastHeight = h;
    return changed;
}

int CNavLayout::HelpId(int x, int y) const
{
    // Column bounds come first, then rows.
    if (x < valueX)
        return y < row2Y ? 98882 : 98881;
    if (x < fromX)
        return 98880;
    if (x < buttonsX)
        return 98883;
    return y < row1Y ? 98884 : 98885;
}
