#pragma once
// Texts that are drawn again and again keep their layout. Laying a text out
// (shaping it) costs far more than drawing its glyphs, and the panes that
// are repainted at every acquisition update show mostly the texts they
// showed the time before. The glyphs drawn are those QPainter::drawText
// draws for the same text, font and baseline.
//
// Layouts are kept for painting on screen and into images; other devices
// (a printer, a PDF) are drawn to as usual. One thread.
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;

namespace ui {

class CTextLayoutCache {
public:
    // Keeps at most `capacity` layouts; when full it starts again.
    explicit CTextLayoutCache(int capacity = 128) : m_capacity(capacity) {}

    // As QPainter::drawText(x, baseline, text) in the painter's font.
    void DrawText(QPainter& dc, int x, int baseline, const QString& text);
    // The advance of the text in the painter's font.
    int Width(QPainter& dc, const QString& text);
    void Clear();

private:
    struct Kept {
        QStaticText layout;
        int width = -1; // measured when first asked for
    };
    // The layout of text in the painter's font, or null for a device whose
    // texts are not kept.
    Kept* Layout(QPainter& dc, const QString& text);

    QFont m_font;
    int m_dpi = 0;
    int m_ascent = 0;
    QHash<QString, Kept> m_layouts;
    int m_capacity;
};

} // namespace ui
