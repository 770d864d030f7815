#pragma once
// The "Spectra List" window without its window: one row per open spectrum
// with its tag, its line (width and colour) and its markers, the window's
// size for the number of spectra, the row under a right click, and what a
// click on a row does. The window draws its rows from these and keeps the
// highlighted row here, where the main window's row commands read it.
#include "platform/WinTypes.h"

#include <algorithm>
#include <string>

class CSpectraList;

struct CSpectraListRow {
    std::string tag;
    // 'A' for the active spectrum, else 'H' for a hidden one, else none (0).
    char marker = 0;
    // An expression spectrum also shows 'E'.
    bool expression = false;
    COLORREF color = 0;
    int width = 1;
    // Drawn on the highlight background: the row under the open menu.
    bool highlighted = false;
};

// Places in a row, in pixels from its left edge (x) and top (the top of
// the texts), for the horizontal dialog base unit ux.
struct CSpectraListRowLayout {
    int markerX = 0;     // 'A' or 'H'
    int expressionX = 0; // 'E'
    int lineFrom = 0;    // the sample of the spectrum's line
    int lineTo = 0;
    int tagX = 0;
    int textTop = 0;     // the texts' top lies this far below the row's top
};

class CSpectraListLogic {
public:
    static constexpr double kWidthFactor = 20.0;  // list width, horizontal base units
    static constexpr double kHeightFactor = 1.0;  // row height, vertical base units
    static constexpr int kTagColumn = 8;          // tag position, horizontal base units
    static constexpr int kTextTop = 2;            // above the texts, pixels
    static constexpr int kSeparator = 2;          // the line along a row's bottom, pixels

    explicit CSpectraListLogic(CSpectraList& list) : m_list(list) {}

    int Rows() const;
    // Row row (0 <= row < Rows()).
    CSpectraListRow Row(int row) const;
    static CSpectraListRowLayout Layout(int ux);

    // The list's wanted client width and its rows' height. The
    // width is kWidthFactor units, or more where the widest tag, tagWidth
    // pixels drawn from the tag column, would be cut. A row is kHeightFactor
    // units high, or higher where the texts, textHeight pixels from the top
    // of their highest letter to the foot of their lowest (an underscore,
    // a descender), would reach the line along its bottom.
    static int RowHeight(int uy, int textHeight = 0)
    {
        return std::max(static_cast<int>(uy * kHeightFactor), kTextTop + textHeight + kSeparator);
    }
    static int ListWidth(int ux, int tagWidth = 0)
    {
        const int least = static_cast<int>(ux * kWidthFactor);
        return std::max(least, kTagColumn * ux + tagWidth + ux / 2);
    }

    // The row a right click at client y falls on, for rows rowHeight pixels
    // high: below the last row counts as the last row.
    int RowAt(int y, int rowHeight) const;
    // A right click on row: it becomes the highlighted row; returns the
    // text of the menu's first item, "Show" for a hidden spectrum, else
    // "Hide".
    std::string OpenMenu(int row);
    void CloseMenu() { m_bMenuOpen = 0; }
    void ClearHighlight() { m_nHighlight = -1; }

    // A click on row makes its spectrum the active one.
    void Select(int row);

    // The row menu's commands act on the spectrum of this row; -1 none.
    int m_nHighlight = -1;
    int m_bMenuOpen = 0;

private:
    CSpectraList& m_list;
};
