#include "app/nav/NavLayout.h"

#include <algorithm>

bool CNavLayout::Layout(int w, int h)
{
    if (w < 100)
        w = 100;
    if (h < 40)
        h = 40;
    bool changed = false;
    if (w != lastWidth) {
        const int packed = PackedWidth(unitWidth, valueWidth, scaleWidth);
        if (w >= ProportionalWidth(unitWidth, valueWidth, rangeWidth, scaleWidth) || w < packed) {
            unitX = w * 40 / 1000;
            valueX = w * 240 / 1000;
            fromX = w * 420 / 1000;
            toX = w * 660 / 1000;
            scaleNameX = w * 860 / 1000;
            buttonsX = w * 860 / 1000;
        } else {
            // Each column after the one before, the room to spare shared
            // between the gaps.
            const int spare = (w - packed) / 5;
            const int edit = 12 * charWidth;
            unitX = kGap;
            valueX = unitX + unitWidth + kGap + spare;
            fromX = valueX + valueWidth + kGap + spare;
            toX = fromX + edit + kGap + spare;
            buttonsX = toX + edit + kGap + spare;
            scaleNameX = buttonsX;
        }
        cursorLabelX = valueX + charWidth / 2;
        rangeLabelX = (fromX + toX + 8 * charWidth) / 2;
        editWidth = 12 * charWidth;
        buttonWidth = editWidth;
        changed = true;
    }
    if (w != lastWidth || h != lastHeight) {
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
    if (x < valueX)
        return y < row2Y ? 98882 : 98881;
    if (x < fromX)
        return 98880;
    if (x < buttonsX)
        return 98883;
    return y < row1Y ? 98884 : 98885;
}

namespace {

// The least width w at which a share of w (in thousandths) holds need
// pixels.
int WidthFor(int need, int thousandths)
{
    return (need * 1000 + thousandths - 1) / thousandths + 1;
}

} // namespace

int CNavLayout::MinimumWidth(int unitWidth, int valueWidth, int rangeWidth, int scaleWidth) const
{
    return std::min(ProportionalWidth(unitWidth, valueWidth, rangeWidth, scaleWidth),
                    PackedWidth(unitWidth, valueWidth, scaleWidth));
}

int CNavLayout::PackedWidth(int unitWidth, int valueWidth, int scaleWidth) const
{
    const int edit = 12 * charWidth;
    const int s = static_cast<int>(1.3 * charHeight);
    const int buttons = 3 * s + 2 * static_cast<int>(0.3 * s);
    // "Range" lies over the edits, short of the scale's name; the unit label,
    // the cursor values, two edits and the buttons (or the scale's name) in
    // a row.
    return kGap + unitWidth + kGap + valueWidth + kGap + edit + kGap + edit + kGap + std::max(buttons, scaleWidth) +
           kGap;
}

int CNavLayout::ProportionalWidth(int unitWidth, int valueWidth, int rangeWidth, int scaleWidth) const
{
    const int edit = 12 * charWidth;
    const int s = static_cast<int>(1.3 * charHeight);
    const int buttons = 3 * s + 2 * static_cast<int>(0.3 * s);
    return std::max({
        WidthFor(unitWidth + kGap, 200),       // unit label, before the cursor values
        WidthFor(valueWidth + kGap, 180),      // cursor values, before the "from" edits
        WidthFor(edit + kGap, 240),            // "from" edits, before the "to" edits
        WidthFor(edit + kGap, 200),            // "to" edits, before the buttons
        WidthFor(4 * charWidth + rangeWidth + kGap, 320), // "Range", before the scale's name
        WidthFor(buttons + kGap, 140),         // the zoom buttons, inside the pane
        WidthFor(scaleWidth + kGap, 140),      // the scale's name, inside the pane
    });
}

int CNavLayout::MinimumHeight() const
{
    const int s = static_cast<int>(1.3 * charHeight);
    const int row0 = static_cast<int>(0.2 * s);
    const int row1 = row0 + static_cast<int>(1.1 * s);
    const int row2 = row1 + static_cast<int>(1.3 * s);
    return row2 + s + kGap;
}
