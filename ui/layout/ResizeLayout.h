#pragma once
// Where a control of a resizable dialog goes when the dialog changes size.
//
// Each registered control has a horizontal and a vertical mode: stretch (its
// far edge follows the change), move (both edges follow it) or
// proportional (its near edge stays at the same fraction of the dialog's
// size that it had at registration, its size unchanged). Stretch and move
// add the change since the last size, so growing and shrinking back returns
// a control exactly to where it was. Sizes are the dialog's client sizes.
//
// No widgets here.
#include <QRect>
#include <QSize>

constexpr int RESIZE_STRETCH = 1;
constexpr int RESIZE_MOVE = 2;
constexpr int RESIZE_PROPORTIONAL = 3;

struct ResizeLayoutEntry {
    int id = 0;
    int horizontal = 0;
    int vertical = 0;
    QRect rect;             // as last placed, in the dialog's client coordinates
    bool eraseClip = true;  // kept out of the background erase
    double ratioX = 1.0;    // proportional only: left / (width - left) at registration
    double ratioY = 1.0;    // proportional only: top / (height - top)

    // An entry for a control at rect in a dialog of size; the ratios are
    // taken for the proportional modes.
    static ResizeLayoutEntry Make(int id, int horizontal, int vertical, const QRect& rect, bool eraseClip,
                                  const QSize& size);

    // The rectangle for the dialog's change from last to now; stores it and
    // returns true when it differs from the stored one.
    bool Reposition(const QSize& last, const QSize& now);
};
