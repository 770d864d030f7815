#pragma once
// A memory drawing surface: an image of a rectangle's size, filled with a
// colour when made, that pictures are drawn into and copied out of. Nothing
// is copied back to the target when it goes.
#include "platform/WinTypes.h"

#include <QImage>
#include <QRect>

#include <memory>

class QWidget;

class cMemDC {
public:
    // A surface for drawing onto target (not owned), of rect's size, filled
    // with fill.
    cMemDC(QWidget* target, const QRect& rect, COLORREF fill);
    virtual ~cMemDC();
    cMemDC(const cMemDC&) = delete;
    cMemDC& operator=(const cMemDC&) = delete;

    QImage& Image() { return *m_pBitmap; }
    const QImage& Image() const { return *m_pBitmap; }
    QWidget* Target() const { return m_pTarget; }
    const QRect& Rect() const { return m_rect; }

private:
    std::unique_ptr<QImage> m_pBitmap;
    QWidget* m_pTarget;
    QRect m_rect;
};
