/*
 * Loads numbered bitmaps from the program's Qt resources as 32-bit RGB images. LoadMappedBitmap
 * then replaces pure black, the two greys and white with the current system button colours. Both
 * return a null image when no resource has that number.
 */
#include "ui/BitmapResource.h"

#include "res/Resources.h"
#include "ui/SysColors.h"

namespace ui {

QImage LoadBitmapResource(UINT id)
{
    res::InitResources();
    QImage img(QStringLiteral(":/bitmaps/%1").arg(id));
    if (img.isNull())
        return {};
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage LoadMappedBitmap(UINT id)
{
    QImage img = LoadBitmapResource(id);
    if (img.isNull())
        return img;
    const struct {
        QRgb from;
        int to;
    } map[] = {{qRgb(0, 0, 0), COLOR_BTNTEXT},
               {qRgb(128, 128, 128), COLOR_BTNSHADOW},
               {qRgb(192, 192, 192), COLOR_BTNFACE},
               {qRgb(255, 255, 255), COLOR_BTNHIGHLIGHT}};
    QRgb to[4];
    for (int i = 0; i < 4; ++i)
        to[i] = GetSysColor(map[i].to).rgb() | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x] | 0xFF000000u;
            for (int i = 0; i < 4; ++i) {
                if (p == map[i].from) {
                    line[x] = to[i];
                    break;
                }
            }
        }
    }
    return img;
}

} // namespace ui
