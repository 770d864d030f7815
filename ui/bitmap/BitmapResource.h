#pragma once
// Bitmap resources by numeric id (pictures embedded from res/bitmaps).
#include "platform/WinTypes.h"

#include <QImage>

namespace ui {

// The bitmap as an opaque RGB image, or a null image when there is none.
QImage LoadBitmapResource(UINT id);

// The bitmap with its standard toolbar greys mapped to the system colours:
// black to button text, 128 grey to button shadow, 192 grey to button face,
// white to button highlight.
QImage LoadMappedBitmap(UINT id);

} // namespace ui
