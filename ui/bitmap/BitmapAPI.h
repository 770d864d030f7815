#pragma once
// Pictures between the screen's form (QImage) and device-independent
// bitmaps (CDib, BmpFile.h), bitmap files, and rotation.
#include "platform/WinTypes.h"
#include "ui/bitmap/BmpFile.h"

#include <QImage>

#include <string>
#include <vector>

// A palette: the colours of a picture of up to 256 colours.
struct CPalette {
    std::vector<COLORREF> entries;
};

class CBitmapAPI {
public:
    virtual ~CBitmapAPI() = default;

    // A DIB of the picture at the picture's own depth (1, 8, 16, 24 or 32
    // bits per pixel; other forms as 32). BI_BITFIELDS is refused (null).
    // palette: the colours of an indexed picture in place of its own.
    CDib BitmapToDib(const QImage& bitmap, DWORD compression = BI_RGB, const CPalette* palette = nullptr) const;
    // A DIB of the picture at bitCount bits per pixel; a picture of more
    // colours than the bits can hold is reduced to a standard palette.
    CDib ImageToDib(const QImage& image, int bitCount) const;
    // 1 when written (the old file is replaced only once the new one is
    // complete); 0 for a null DIB or a file that cannot be written.
    BOOL SaveDibToFile(const std::string& path, const CDib& dib) const;
    // 1 and the picture (and its palette, when asked and it has up to 256
    // colours), or 0 with the reason in error.
    BOOL LoadBitmapFromFile(const std::string& path, QImage& bitmap, CPalette* palette = nullptr,
                            std::string* error = nullptr) const;
    // The DIB as a picture; a null image for a null DIB.
    QImage DibToBitmap(const CDib& dib) const;
    CDib RotateDibImage(const CDib& dib, float radians, COLORREF background) const;
    QImage RotateBitmapImage(const QImage& bitmap, float radians, COLORREF background) const;
};
