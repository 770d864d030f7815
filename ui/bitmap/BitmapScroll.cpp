/*
 * Works out which scroll bars a picture needs in a view and clamps scroll steps to the picture.
 * Both are pure functions of the sizes they are given.
 */
#include "ui/bitmap/BitmapScroll.h"

#include <algorithm>

CBitmapScroll CBitmapScroll::Decide(const QSize& client, const QSize& picture, int barSize)
{
    CBitmapScroll s;
    int w = client.width();
    int h = client.height();
    // With client 100x100, picture 95x120 and barSize 10, no horizontal bar is needed at first.
    // The vertical bar leaves 90 wide, which is under 95, so the horizontal bar follows, and the
    // client becomes 90x90.
    s.horizontal = w < picture.width();
    if (s.horizontal)
        h -= barSize;
    s.vertical = h < picture.height();
    if (s.vertical) {
        w -= barSize;
        if (!s.horizontal && w < picture.width()) {
            s.horizontal = true;
            h -= barSize;
        }
    }
    s.client = QSize(std::max(0, w), std::max(0, h));
    return s;
}

int CBitmapScroll::Step(int position, int code, int thumb, int picture, int client)
{
    switch (code) {
    case SB_LEFT:
    case SB_LINELEFT:
        position -= kLineStep;
        break;
    case SB_PAGELEFT:
        position -= kPageStep;
        break;
    case SB_RIGHT:
    case SB_LINERIGHT:
        position += kLineStep;
        break;
    case SB_PAGERIGHT:
        position += kPageStep;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = thumb;
        break;
    default:
        break;
    }
    // min comes first, so a picture no larger than the view gives a negative limit and max pins it
    // to 0. With picture 500 and client 200, 290 plus a page step of 20 gives 300.
    return std::max(0, std::min(position, picture - client));
}
