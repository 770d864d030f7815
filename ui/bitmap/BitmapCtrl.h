#pragma once
// A scrollable view of one picture. The view keeps an off-screen copy of
// its area (grey where the picture does not reach), draws the picture into
// it at the scroll position and paints from it. The picture is shown at its
// own pixels, one for each pixel of the screen, whatever the screen's
// scale: sizes and scroll positions here are in the screen's pixels. Scroll
// bars appear only when the picture is larger than the view
// (BitmapScroll.h); a missing picture shows "File not found.". UI thread
// only.
#include "ui/bitmap/BitmapScroll.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

#include <string>

class CBitmapCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr const char* kNoFileText = "File not found.";
    static QColor Background() { return QColor(128, 128, 128); }

    explicit CBitmapCtrl(QWidget* parent = nullptr);
    ~CBitmapCtrl() override;

    // Places the view at rect of its parent and prepares its off-screen
    // copy; false when that cannot be made.
    bool Create(const QRect& rect);
    // Shows the bitmap file (or "File not found." when it cannot be read).
    void LoadBitmapFile(const std::string& path);
    // Shows a picture; a null picture shows "File not found.".
    void SetBitmap(const QImage& picture);
    void DrawPicture();
    // The scroll steps of the horizontal and vertical bars (SB_ codes).
    void OnHScroll(int code, int thumb);
    void OnVScroll(int code, int thumb);

    const QImage& Picture() const { return m_picture; }
    QPoint ScrollPosition() const { return QPoint(m_nScrollX, m_nScrollY); }
    const QSize& ClientSize() const { return m_client; }
    bool HasHorizontalBar() const { return m_bars.horizontal; }
    bool HasVerticalBar() const { return m_bars.vertical; }
    const QPixmap& Memory() const { return m_memory; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The screen's pixels to a pixel of the window, and a size of the
    // window in the screen's pixels.
    qreal Ratio() const;
    QSize InScreenPixels(const QSize& size) const;
    void OnBarAction(bool horizontal, int action);
    void Scroll(bool horizontal, int code, int thumb);

    QSize m_client;
    int m_nScrollBarSize = 0;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    QImage m_picture;
    QPixmap m_memory;
    CBitmapScroll m_bars;
};
