#pragma once
// The select pane's geometry: where its labels, range edits and zoom buttons
// go for a client size and a font's character size, and the help id of a
// point. No widgets.

class CNavLayout {
public:
    // Recomputes from the client size (at least 100 x 40 is used); the x
    // positions and widths only when the width changed, the rows and sizes
    // when either changed. True when anything was recomputed.
    bool Layout(int width, int height);
    // Measures anew: the next Layout recomputes the rows and sizes.
    void SetCharSize(int charWidth, int charHeight)
    {
        this->charWidth = charWidth;
        this->charHeight = charHeight;
        lastHeight = 0;
    }
    // Forgets the last size, so that the next Layout recomputes everything.
    void Reset() { lastWidth = lastHeight = -1; }
    // The widest texts the pane shows (as MinimumWidth takes them). A pane
    // narrower than the proportional places need (a small screen at a large
    // scale) has its columns packed from the left instead, so that the
    // range edits and the zoom buttons stay in it.
    void SetTextWidths(int unit, int value, int range, int scale)
    {
        if (unit == unitWidth && value == valueWidth && range == rangeWidth && scale == scaleWidth)
            return;
        unitWidth = unit;
        valueWidth = value;
        rangeWidth = range;
        scaleWidth = scale;
        lastWidth = -1;
    }

    // Top-left corners of the zoom buttons: the horizontal pair side by
    // side (enlarge, shrink), the vertical pair above each other (shrink on
    // row 1, enlarge on row 2).
    int HorzEnlargeX() const { return buttonsX; }
    int HorzShrinkX() const { return buttonsX + 2 * buttonSize + 2 * static_cast<int>(0.3 * buttonSize); }
    int HorzButtonsY() const { return (row1Y + row2Y) / 2; }
    int VertButtonsX() const { return buttonsX + buttonSize + static_cast<int>(0.3 * buttonSize); }

    // The help id of a client point.
    int HelpId(int x, int y) const;

    // The smallest client size at which the places above leave every text,
    // edit and button clear of the next one, for the character size set and
    // the widest texts the pane shows: the unit label ("Channel", a
    // calibration's unit or "Count"), a cursor value, "Range" and the
    // scale's name.
    int MinimumWidth(int unitWidth, int valueWidth, int rangeWidth, int scaleWidth) const;
    // The least width of the proportional places alone, and of the packed
    // columns alone, for the same texts.
    int ProportionalWidth(int unitWidth, int valueWidth, int rangeWidth, int scaleWidth) const;
    int PackedWidth(int unitWidth, int valueWidth, int scaleWidth) const;
    int MinimumHeight() const;
    // Space kept between neighbours.
    static constexpr int kGap = 4;

    int row0Y = 1, row1Y = 1, row2Y = 1;
    int unitX = 1, valueX = 1, fromX = 1, toX = 1;
    int cursorLabelX = 1, rangeLabelX = 1, scaleNameX = 1, buttonsX = 1;
    int editWidth = 1, editHeight = 1;
    int buttonWidth = 1, buttonSize = 1;
    int charWidth = 1, charHeight = 1;
    int unitWidth = 0, valueWidth = 0, rangeWidth = 0, scaleWidth = 0;
    int lastWidth = 1, lastHeight = 1;
};
