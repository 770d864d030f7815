#pragma once
// The scrolling of a picture larger than its view: which scroll bars it
// needs and where a scroll step leaves it. A line step is one pixel, a page
// step 20 pixels, and the ends of the bar are one pixel away as well; the
// position stays between 0 and the picture's size less the view's.
//
// No widgets here.
#include <QSize>

// Scroll codes of a bar (the same values for the vertical bar's up and down).
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_LEFT = 6;
constexpr int SB_RIGHT = 7;

struct CBitmapScroll {
    static constexpr int kLineStep = 1;
    static constexpr int kPageStep = 20;

    bool horizontal = false;
    bool vertical = false;
    QSize client; // what the view shows of the picture once the bars are in

    // The bars a picture needs in a view of client size whose bars are
    // barSize thick: a horizontal bar takes height, which may call for a
    // vertical bar, which takes width, which may call for a horizontal bar.
    static CBitmapScroll Decide(const QSize& client, const QSize& picture, int barSize);
    // The position after a step of code (thumb: the thumb's position).
    static int Step(int position, int code, int thumb, int picture, int client);
};
