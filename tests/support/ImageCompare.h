#pragma once
// Two pictures of one size compared: the largest difference of one colour
// channel of one pixel (0 when they are the same).
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

inline int LargestChannelDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace testsupport
