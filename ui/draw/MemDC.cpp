/*
 * Allocates the RGB32 image at least 1x1, so an empty rect still gives a usable image, and fills
 * it with the colour.
 */
#include "ui/draw/MemDC.h"

#include "ui/draw/ColorRef.h"

cMemDC::cMemDC(QWidget* target, const QRect& rect, COLORREF fill)
    : m_pBitmap(std::make_unique<QImage>(rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32)),
      m_pTarget(target), m_rect(rect)
{
    m_pBitmap->fill(ui::ToQColor(fill));
}

cMemDC::~cMemDC() = default;
