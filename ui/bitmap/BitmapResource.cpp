/*
 * Loads numbered pictures from the Qt resources and recolours toolbar greys. LoadBitmapResource
 * decodes each id once into a mutex-guarded cache and returns copies of the cached image.
 * LoadMappedBitmap starts from such a copy and swaps four exact colours, pixel by pixel, for the
 * current system colours.
 */
#include "ui/bitmap/BitmapResource.h"

#include "res/Resources.h"
#include "ui/draw/SysColors.h"

#include <map>
#include <mutex>

namespace ui {

QImage LoadBitmapResource(UINT id)
{
    // Each picture is decoded once: menus set their icons again whenever a
    // state changes. The copies share the pixels until one is changed.
    static std::mutex mutex;
    static std::map<UINT, QImage> decoded;
    std::lock_guard<std::mutex> lock(mutex);
    // A null result is cached too, so a missing id is looked up only once.
    if (auto it = decoded.find(id); it != decoded.end())
        return it->second;
    res::InitResources();
    QImage img(QStringLiteral(":/bitmaps/%1").arg(id));
    if (!img.isNull())
        img = img.convertToFormat(QImage::Format_RGB32);
    decoded.emplace(id, img);
    return img;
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
        // The non-const scanLine detaches this copy from the cached image, so the cache keeps the
        // unmapped picture.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Alpha is forced to 0xFF because qRgb entries in the table carry full alpha.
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
