#pragma once
// Texts that are drawn again and again keep their layout. Laying a text out
// (shaping it) costs far more than drawing its glyphs, and the panes that
// are repainted at every acquisition update show mostly the texts they
// showed the time before. The glyphs drawn are those QPainter::drawText
// draws for the same text, font and baseline.
//
// A text is drawn plainly the first time it is seen and kept from its
// second drawing on: the numbers that change at every update would cost a
// kept layout's preparation each time, and are drawn once. A width is
// measured once without a layout.
//
// Layouts are kept for painting on screen and into images; other devices
// (a printer, a PDF) are drawn to as usual. One thread.
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <optional>

class QPainter;

namespace ui {

class CTextLayoutCache {
public:
    // Keeps at most `capacity` texts, and as many of the texts kept before
    // those: when full, the texts not asked for since the last time it was
    // full are forgotten.
    explicit CTextLayoutCache(int capacity = 128) : m_capacity(capacity) {}

    // As QPainter::drawText(x, baseline, text) in the painter's font.
    void DrawText(QPainter& dc, int x, int baseline, const QString& text);
    // The advance of the text in the painter's font.
    int Width(QPainter& dc, const QString& text);
    void Clear();

private:
    struct Kept {
        QStaticText layout;
        bool prepared = false; // the layout is laid out
        bool drawn = false;    // drawn once, plainly
        int width = -1;        // measured when first asked for
    };
    // What is kept of text in the painter's font, or null for a device whose
    // texts are not kept.
    Kept* Find(QPainter& dc, const QString& text);

    QFont m_font;
    int m_dpi = 0;
    int m_ascent = 0;
    std::optional<QFontMetrics> m_metrics;
    QHash<QString, Kept> m_layouts;
    QHash<QString, Kept> m_older; // those kept before m_layouts filled
    int m_capacity;
};

} // namespace ui
