/*
 * Keeps a vector of ARGB32 images, all the cell size set by Create. Add slices a wide strip bitmap
 * into cells and makes mask-coloured pixels transparent. AddImage stores one prepared image. Image
 * and Draw read a cell back by index and refuse any index outside 0..count-1. Nothing can be added
 * until Create has set a positive width and height.
 */
#include "ui/bitmap/ImageList.h"

#include <QPainter>

void CImageList::Create(int cx, int cy)
{
    m_cx = cx;
    m_cy = cy;
    // Creating again drops every image added before, so indices start again at 0.
    m_images.clear();
}

int CImageList::Add(const QImage& bitmap, const QColor& mask)
{
    if (!IsCreated() || bitmap.isNull() || bitmap.width() < m_cx)
        return -1;
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = mask.rgb() & 0xFFFFFF;
    const int first = GetImageCount();
    // Only whole cells are cut: a 50-pixel-wide bitmap with 16-pixel cells gives cells at x 0, 16
    // and 32, and its last 2 columns are dropped.
    for (int x0 = 0; x0 + m_cx <= src.width(); x0 += m_cx) {
        QImage img(m_cx, m_cy, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // In a bitmap shorter than the cell, the rows below it stay transparent from the fill
        // above.
        for (int y = 0; y < m_cy && y < src.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < m_cx; ++x) {
                QRgb p = in[x0 + x];
                // The mask test ignores alpha, and every pixel that does not match is made fully
                // opaque.
                out[x] = (p & 0xFFFFFF) == key ? qRgba(0, 0, 0, 0) : (p | 0xFF000000u);
            }
        }
        m_images.push_back(img);
    }
    return first;
}

int CImageList::AddImage(const QImage& image)
{
    if (!IsCreated() || image.isNull())
        return -1;
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (img.width() != m_cx || img.height() != m_cy)
        img = img.copy(0, 0, m_cx, m_cy);
    m_images.push_back(img);
    return GetImageCount() - 1;
}

QImage CImageList::Image(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return {};
    return m_images[static_cast<size_t>(index)];
}

bool CImageList::Draw(QPainter& painter, int index, QPoint pt) const
{
    if (index < 0 || index >= GetImageCount())
        return false;
    painter.drawImage(pt, m_images[static_cast<size_t>(index)]);
    return true;
}
