/*
 * Moves a dialog control's rectangle along each axis when the dialog's client size changes. Make
 * records the two modes and, for a proportional axis, the ratio of the near edge to the space
 * beyond it. Reposition turns the stored rectangle into edges with an exclusive far edge and runs
 * Place once per axis. It then stores the result, so the next call measures from there.
 */
#include "ui/layout/ResizeLayout.h"

namespace {

// One axis: near and far edge (far exclusive), the change, the new extent.
void Place(int mode, int& nearEdge, int& farEdge, int delta, int extent, double ratio)
{
    switch (mode) {
    case RESIZE_STRETCH:
        farEdge += delta;
        break;
    case RESIZE_MOVE:
        nearEdge += delta;
        farEdge += delta;
        break;
    case RESIZE_PROPORTIONAL: {
        const int size = farEdge - nearEdge;
        // The ratio r = near/(extent-near) gives near = extent*near/extent at registration. For
        // example, left 100 in width 400 gives r = 1/3, so width 800 puts it at 800*(1/3)/(4/3) =
        // 200.
        nearEdge = static_cast<int>(extent * ratio / (1.0 + ratio));
        farEdge = nearEdge + size;
        break;
    }
    default:
        break;
    }
}

double Ratio(int nearEdge, int extent)
{
    const int rest = extent - nearEdge;
    // A near edge at the extent gives 1.0, which places it at half the extent.
    return rest != 0 ? static_cast<double>(nearEdge) / rest : 1.0;
}

} // namespace

ResizeLayoutEntry ResizeLayoutEntry::Make(int id, int horizontal, int vertical, const QRect& rect, bool eraseClip,
                                          const QSize& size)
{
    ResizeLayoutEntry e;
    e.id = id;
    e.horizontal = horizontal;
    e.vertical = vertical;
    e.rect = rect;
    e.eraseClip = eraseClip;
    if (horizontal == RESIZE_PROPORTIONAL)
        e.ratioX = Ratio(rect.left(), size.width());
    if (vertical == RESIZE_PROPORTIONAL)
        e.ratioY = Ratio(rect.top(), size.height());
    return e;
}

bool ResizeLayoutEntry::Reposition(const QSize& last, const QSize& now)
{
    int left = rect.left();
    int right = rect.left() + rect.width();
    int top = rect.top();
    int bottom = rect.top() + rect.height();
    // The delta is negative when the dialog shrinks.
    Place(horizontal, left, right, now.width() - last.width(), now.width(), ratioX);
    Place(vertical, top, bottom, now.height() - last.height(), now.height(), ratioY);
    const QRect r(left, top, right - left, bottom - top);
    if (r == rect)
        return false;
    rect = r;
    return true;
}
