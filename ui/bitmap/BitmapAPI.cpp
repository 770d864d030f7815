/*
 * Converts pictures between QImage and CDib. BitmapToDib picks the depth from the QImage format
 * and, when a caller's palette applies, maps the pixels onto it before ImageToDib packs them.
 * Indexed depths go through an Indexed8 image whose colour table becomes the DIB's colours, while
 * deeper ones go through RGB32 and are packed per pixel. Loading reads the whole file under a size
 * cap and parses it with ReadBmpFile; saving hands BmpFileBytes to ReplaceFileContents. Rotation
 * works on a 32-bit DIB.
 */
#include "ui/bitmap/BitmapAPI.h"

#include "platform/FileReplace.h"

#include <QFile>

#include <cstring>

namespace {

// COLORREF and QRgb order their channels differently; both conversions drop alpha, and ToRgb
// always gives an opaque colour.
QRgb ToRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF ToColorRef(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// The sixteen colours of the classic 4-bit palette, in its order.
QList<QRgb> Standard16()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Any format not named here, alpha formats included, counts as 32 bits.
int DepthOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
        return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 24;
    default:
        return 32;
    }
}

} // namespace

CDib CBitmapAPI::BitmapToDib(const QImage& bitmap, DWORD compression, const CPalette* palette) const
{
    // Any compression other than BI_RGB, and a null picture, give a null DIB.
    if (compression != BI_RGB || bitmap.isNull())
        return {};
    const int bits = DepthOf(bitmap);
    // A caller's palette is used only for depths of 8 bits or fewer.
    if (bits > 8 || !palette || palette->entries.empty())
        return ImageToDib(bitmap, bits);
    // The caller's colours: each pixel takes the nearest of them.
    QList<QRgb> table;
    for (COLORREF c : palette->entries)
        table << ToRgb(c);
    // The table is cut to what the depth can hold: a 256-colour palette for a 1-bit picture keeps
    // only its first two colours.
    if (table.size() > (1 << bits))
        table.resize(1 << bits);
    return ImageToDib(bitmap.convertToFormat(QImage::Format_Indexed8, table), bits);
}

CDib CBitmapAPI::ImageToDib(const QImage& source, int bitCount) const
{
    if (source.isNull())
        return {};
    const int w = source.width();
    const int h = source.height();
    if (bitCount <= 8) {
        const int most = 1 << bitCount;
        QImage indexed = source;
        // An Indexed8 picture that already fits the depth is used as it is.
        if (indexed.format() != QImage::Format_Indexed8 || indexed.colorCount() > most) {
            if (bitCount == 1)
                indexed = source.convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
            else if (bitCount == 4)
                indexed = source.convertToFormat(QImage::Format_Indexed8, Standard16());
            else
                indexed = source.convertToFormat(QImage::Format_Indexed8);
        }
        std::vector<COLORREF> colours;
        for (QRgb c : indexed.colorTable())
            colours.push_back(ToColorRef(c));
        CDib dib = CDib::Create(w, h, bitCount, colours);
        // A picture that still has more colours than the depth holds gives a null DIB.
        if (dib.IsNull() || indexed.colorCount() > most)
            return {};
        for (int y = 0; y < h; ++y) {
            const uchar* line = indexed.constScanLine(y);
            for (int x = 0; x < w; ++x)
                dib.SetValue(x, y, line[x]);
        }
        return dib;
    }
    // Depth 16, 24, 32 or any other depth above 8.
    CDib dib = CDib::Create(w, h, bitCount);
    if (dib.IsNull())
        return dib;
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            std::uint32_t v;
            if (bitCount == 16)
                v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
            else
                v = (std::uint32_t(qRed(c)) << 16) | (std::uint32_t(qGreen(c)) << 8) | std::uint32_t(qBlue(c));
            dib.SetValue(x, y, v);
        }
    }
    return dib;
}

BOOL CBitmapAPI::SaveDibToFile(const std::string& path, const CDib& dib) const
{
    if (dib.IsNull() || path.empty())
        return FALSE;
    // ReplaceFileContents returns 0 for success.
    return platform::ReplaceFileContents(path, BmpFileBytes(dib)) == 0 ? TRUE : FALSE;
}

BOOL CBitmapAPI::LoadBitmapFromFile(const std::string& path, QImage& bitmap, CPalette* palette,
                                    std::string* error) const
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "the file cannot be opened";
        return FALSE;
    }
    // Bigger than any picture the reader takes, with its header and table.
    constexpr qint64 kMostBytes = CDib::kMaxPixels * 4 + (1 << 16);
    // The size is checked before anything is read: kMaxPixels four-byte pixels plus 64 KiB for
    // header and colour table.
    if (file.size() > kMostBytes) {
        if (error)
            *error = "the bitmap is too large";
        return FALSE;
    }
    const QByteArray bytes = file.readAll();
    const CDib dib = ReadBmpFile(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size()), error);
    if (dib.IsNull())
        return FALSE;
    // The palette is filled only for 1 to 256 colours; otherwise the caller's palette is left as
    // it was.
    if (palette && dib.ColorCount() > 0 && dib.ColorCount() <= 256) {
        palette->entries.clear();
        for (int i = 0; i < dib.ColorCount(); ++i)
            palette->entries.push_back(dib.Color(i));
    }
    // The picture is always RGB32, whatever the file's depth.
    bitmap = DibToBitmap(dib);
    return TRUE;
}

QImage CBitmapAPI::DibToBitmap(const CDib& dib) const
{
    if (dib.IsNull())
        return {};
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib.Width(); ++x)
            line[x] = ToRgb(dib.Pixel(x, y));
    }
    return image;
}

CDib CBitmapAPI::RotateDibImage(const CDib& dib, float radians, COLORREF background) const
{
    return RotateDib(dib, radians, background);
}

QImage CBitmapAPI::RotateBitmapImage(const QImage& bitmap, float radians, COLORREF background) const
{
    // The picture goes through a 32-bit DIB, so an indexed picture comes back as RGB32.
    return DibToBitmap(RotateDib(ImageToDib(bitmap, 32), radians, background));
}
