#pragma once
// A list of equally sized small pictures with a transparent colour, as menus
// and toolbars keep their icons.
#include <QColor>
#include <QImage>
#include <QPoint>

#include <vector>

class QPainter;

class CImageList {
public:
    CImageList() = default;
    CImageList(int cx, int cy) { Create(cx, cy); }

    void Create(int cx, int cy);
    bool IsCreated() const { return m_cx > 0 && m_cy > 0; }
    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

    // Adds the bitmap cut into images of the list's width, left to right (a
    // bitmap of the list's size gives one image). Pixels of the mask colour
    // become transparent. The index of the first image, or -1.
    int Add(const QImage& bitmap, const QColor& mask);
    // Adds an image as it is (already masked); its index, or -1.
    int AddImage(const QImage& image);

    // The image (transparent where masked), or a null image.
    QImage Image(int index) const;
    // Draws the image at pt; transparent pixels leave the background.
    bool Draw(QPainter& painter, int index, QPoint pt) const;

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<QImage> m_images;
};
