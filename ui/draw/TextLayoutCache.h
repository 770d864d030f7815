#pragma once
// Texts that are drawn again and again are kept drawn. Laying a text out
// (shaping it) and blitting its glyphs costs many times what copying the
// finished drawing costs, and the panes that are repainted at every
// acquisition update show mostly the texts they showed the time before. What
// is drawn is what QPainter::drawText draws for the same text, font, colour
// and baseline: the kept drawing is the painter's own, on a transparent
// image, laid over the device where the painter lays its glyphs (blended as
// an image, an antialiased edge pixel may differ by one step of a colour
// channel on some backgrounds).
//
// A text is kept from its second drawing on, a number from its third.
// Before that a number (the values that change at every update are) is put
// together from the painter's drawings of its characters, each kept for the
// fraction of a pixel it starts at, placed by the font's advances: where the
// font moves no pair of these characters closer or apart, that is what
// drawText draws. The first number drawn in a font checks that on every
// pair, and the font's numbers are drawn plainly for good where it fails.
// Other texts are drawn plainly the first time. A width is measured once;
// where numbers are put together, a number's is the sum of its characters'
// advances (the same check makes sure the font lays them out so).
//
// Drawings are kept for painting on screen and into images; other devices
// (a printer, a PDF) are drawn to as usual. One thread.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace ui {

class CTextLayoutCache {
public:
    // "0123456789 .,:-+%/": the characters of the numbers that change at
    // every update.
    static constexpr int kNumberCharacterCount = 18;

    // Keeps at most `capacity` texts, and as many of the texts kept before
    // those: when full, the texts not asked for since the last time it was
    // full are forgotten.
    explicit CTextLayoutCache(int capacity = 128) : m_capacity(capacity) { m_advance64.fill(-1); }

    // As QPainter::drawText(x, baseline, text) in the painter's font.
    void DrawText(QPainter& dc, int x, int baseline, const QString& text);
    // The advance of the text in the painter's font.
    int Width(QPainter& dc, const QString& text);
    void Clear();
    // Whether numbers are put together from their characters' drawings in
    // the font drawn in last (known once a number has been drawn in it).
    bool ComposesNumbers() const { return m_numbersCompose == 1; }

private:
    struct Kept {
        QImage drawing;      // the text on a transparent image, once kept
        QPoint offset;       // from the pen position to the image's corner
        QRgb colour = 0;     // of the pen it was drawn with
        int drawings = 0;    // before it was kept
        int width = -1;      // measured when first asked for
    };
    void Keep(Kept& kept, const QString& text, QRgb colour) const;
    QImage DrawingOf(const QString& text, qreal phase, QRgb colour, QPoint& offset) const;
    // An image to draw texts on as on the device (its resolution, so that
    // fonts come out at the device's size), filled with ground.
    QImage Canvas(const QSize& size, QImage::Format format, const QColor& ground) const;

    // The drawing of one character starting at sixty-fourths of a pixel.
    struct Glyph {
        QImage drawing;
        QPoint offset; // from the whole pixel it starts in to the corner
    };
    // The number characters' drawings in one pen: for each character and
    // phase the index of its drawing in m_glyphs, -1 before the character
    // is drawn in that pen.
    struct GlyphSet {
        QRgb colour = 0;
        std::array<int, kNumberCharacterCount * 64> glyph;
    };
    // Draws text of number characters from their glyph drawings; false
    // where it must be drawn plainly.
    bool DrawNumber(QPainter& dc, int x, int baseline, const QString& text, QRgb colour);
    void ComposeNumber(QPainter& dc, int x, int baseline, const QString& text, QRgb colour);
    // The placed glyphs side by side in m_joined, from its corner for
    // bounds; false where two of them reach one pixel.
    bool JoinPlaced(const QRect& bounds);
    // The glyph of a number character (number characters only).
    const Glyph& GlyphAt(QChar c, int phase, QRgb colour);
    GlyphSet& SetOf(QRgb colour);
    // Draws the character at all 64 phases into the set.
    void DrawPhases(GlyphSet& set, int slot, QChar c);
    // A character's advance in the font, in sixty-fourths of a pixel.
    int Advance64(QChar c);
    // Whether composing a number gives what drawText gives in this font,
    // and its width is the sum of its characters' advances.
    bool NumbersCompose(QRgb colour);
    // The sum of the characters' advances, as QFontMetrics rounds it.
    int NumberWidth(const QString& text);
    // What is kept of text in the painter's font, or null for a device whose
    // texts are not kept.
    Kept* Find(QPainter& dc, const QString& text);

    QFont m_font;
    QFont m_seenFont; // the painter's font at the last text
    int m_dpi = 0;
    int m_dotsPerMeterX = 0, m_dotsPerMeterY = 0;
    std::optional<QFontMetrics> m_metrics;
    std::optional<QFontMetricsF> m_metricsF;
    // Panes draw their numbers in more than one pen; the pen drawn in last
    // comes first.
    std::vector<GlyphSet> m_glyphSets;
    std::vector<Glyph> m_glyphs;
    struct Placed {
        int glyph;     // in m_glyphs
        QPoint corner; // from the pen position
    };
    std::vector<Placed> m_placed; // the number being composed
    QImage m_joined;
    std::array<int, 128> m_advance64; // -1: not measured yet
    int m_numbersCompose = -1;  // unknown, no, yes
    QHash<QString, Kept> m_layouts;
    QHash<QString, Kept> m_older; // those kept before m_layouts filled
    int m_capacity;
};

} // namespace ui
