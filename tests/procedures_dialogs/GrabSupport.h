#pragma once
// Pictures of windows in tests: a window's grab, how much of it is drawn
// in a colour, and (when PIVLAR_GRAB_DIR names a folder) a PNG of it there
// for a person to look at.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace grabtest {

inline QImage Grab(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int CountColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    const QRgb want = colour.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == want)
                ++n;
    return n;
}

// The number of different colours in the picture (a blank one has one).
inline int DistinctColours(const QImage& image)
{
    QList<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (!seen.contains(p)) {
                seen.append(p);
                if (seen.size() > 64)
                    return static_cast<int>(seen.size());
            }
        }
    return static_cast<int>(seen.size());
}

inline void Keep(const QImage& image, const std::string& name)
{
    const char* dir = std::getenv("PIVLAR_GRAB_DIR");
    if (dir && *dir)
        image.save(QString::fromStdString(std::string(dir) + "/" + name));
}

} // namespace grabtest
