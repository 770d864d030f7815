#include "ui/draw/TextLayoutCache.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>


namespace ui {

namespace {

// Screens and images are drawn with the raster engine, where a drawing laid
// over whole pixels is what drawing the text there gives. A widget rendered
// elsewhere (into a recording, a printer) names itself as the device but
// paints with that device's engine.
bool KeepsLayouts(QPainter& dc)
{
    const QPaintDevice* device = dc.device();
    const QPaintEngine* engine = dc.paintEngine();
    if (!device || !engine || engine->type() != QPaintEngine::Raster)
        return false;
    const int type = device->devType();
    return type == QInternal::Widget || type == QInternal::Image || type == QInternal::Pixmap;
}

// The characters of the numbers that change at every update.
constexpr char kNumberCharacters[] = "0123456789 .,:-+%/";
static_assert(sizeof kNumberCharacters - 1 == CTextLayoutCache::kNumberCharacterCount);

// A number character's place in kNumberCharacters (c below 128).
int SlotOf(QChar c)
{
    return static_cast<int>(std::strchr(kNumberCharacters, static_cast<char>(c.unicode())) - kNumberCharacters);
}

bool IsNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() >= 128 || c.unicode() == 0 || !std::strchr(kNumberCharacters, static_cast<char>(c.unicode())))
            return false;
    return true;
}

bool BorderIsClear(const QImage& image)
{
    const int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x)
        if (qAlpha(image.pixel(x, 0)) || qAlpha(image.pixel(x, h - 1)))
            return false;
    for (int y = 0; y < h; ++y)
        if (qAlpha(image.pixel(0, y)) || qAlpha(image.pixel(w - 1, y)))
            return false;
    return true;
}

// The part of a drawing on a transparent image that holds ink, its corner
// moved along; a null image where there is none. Laying the rest over
// changes nothing.
QImage Inked(const QImage& drawing, QPoint& corner)
{
    int top = drawing.height(), bottom = -1, left = drawing.width(), right = -1;
    for (int y = 0; y < drawing.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
        for (int x = 0; x < drawing.width(); ++x)
            if (row[x] != 0) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    if (bottom < 0)
        return QImage();
    corner += QPoint(left, top);
    return drawing.copy(left, top, right - left + 1, bottom - top + 1);
}

// Glyph drawings in a few pens; a program that draws in ever new colours
// starts again now and then.
constexpr std::size_t kMostPens = 8;

bool WholePixelShift(const QPainter& dc)
{
    const QTransform& t = dc.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
}

} // namespace

CTextLayoutCache::Kept* CTextLayoutCache::Find(QPainter& dc, const QString& text)
{
    if (!KeepsLayouts(dc))
        return nullptr;
    const QPaintDevice* device = dc.device();
    const QFont& font = dc.font();
    // A painter's font is a copy of its own for every painter: the copy
    // seen last tells in one comparison that the font is the same.
    const bool seen = font.isCopyOf(m_seenFont);
    if (!(seen || font == m_font) || device->logicalDpiY() != m_dpi) {
        Clear();
        m_font = font;
        m_dpi = device->logicalDpiY();
        m_metrics.emplace(font, device);
        m_metricsF.emplace(font, device);
        m_dotsPerMeterX = qRound(device->logicalDpiX() / 0.0254);
        m_dotsPerMeterY = qRound(device->logicalDpiY() / 0.0254);
    }
    if (!seen)
        m_seenFont = font;
    auto it = m_layouts.find(text);
    if (it != m_layouts.end())
        return &it.value();
    // A text still in use comes over from the older texts; the others go
    // with them when this generation fills in its turn.
    Kept kept;
    if (auto old = m_older.find(text); old != m_older.end()) {
        kept = old.value();
        m_older.erase(old);
    }
    if (m_layouts.size() >= m_capacity) {
        m_older = std::move(m_layouts);
        m_layouts.clear();
    }
    return &m_layouts.insert(text, kept).value();
}

QImage CTextLayoutCache::Canvas(const QSize& size, QImage::Format format, const QColor& ground) const
{
    QImage image(size, format);
    image.setDotsPerMeterX(m_dotsPerMeterX);
    image.setDotsPerMeterY(m_dotsPerMeterY);
    image.fill(ground);
    return image;
}

// The text in the font and pen on a transparent image, and the image's
// corner from the pen position (whole pixels from it, so that every glyph
// lands on the same fraction of a pixel as it does on the device). The
// room is grown until no pixel the glyphs reach (an emboldened or
// antialiased edge can reach past the metrics' box) lies on its border.
QImage CTextLayoutCache::DrawingOf(const QString& text, qreal phase, QRgb colour, QPoint& offset) const
{
    const QRect box = m_metrics->boundingRect(text);
    for (int margin = 2;; margin *= 3) {
        const QRect ink = box.adjusted(-margin, -margin, margin + 1, margin);
        QImage drawing = Canvas(QSize(std::max(ink.width(), 1), std::max(ink.height(), 1)),
                                QImage::Format_ARGB32_Premultiplied, Qt::transparent);
        QPainter dc(&drawing);
        dc.setFont(m_font);
        dc.setPen(QColor::fromRgba(colour));
        dc.drawText(QPointF(-ink.left() + phase, -ink.top()), text);
        dc.end();
        offset = ink.topLeft();
        if (margin > 50 || BorderIsClear(drawing))
            return drawing;
    }
}

void CTextLayoutCache::Keep(Kept& kept, const QString& text, QRgb colour) const
{
    kept.colour = colour;
    kept.drawing = DrawingOf(text, 0.0, colour, kept.offset);
}

void CTextLayoutCache::DrawText(QPainter& dc, int x, int baseline, const QString& text)
{
    Kept* kept = Find(dc, text);
    // Only an opaque pen's drawing, laid over whole pixels in the plain way,
    // is the same as the text drawn there.
    const QColor pen = dc.pen().color();
    if (kept && (pen.alpha() != 255 || dc.pen().style() == Qt::NoPen || dc.opacity() != 1.0 ||
                 dc.compositionMode() != QPainter::CompositionMode_SourceOver || !WholePixelShift(dc)))
        kept = nullptr;
    // A number put together costs little more than a kept drawing: one
    // seen twice (an axis label of a growing scale) is not kept yet.
    if (kept && kept->drawing.isNull()) {
        const int seen = ++kept->drawings;
        if (seen <= 2 && DrawNumber(dc, x, baseline, text, pen.rgba()))
            return;
        if (seen == 1)
            kept = nullptr;
    }
    if (!kept) {
        dc.drawText(x, baseline, text);
        return;
    }
    if (kept->drawing.isNull() || kept->colour != pen.rgba())
        Keep(*kept, text, pen.rgba());
    dc.drawImage(x + kept->offset.x(), baseline + kept->offset.y(), kept->drawing);
}

CTextLayoutCache::GlyphSet& CTextLayoutCache::SetOf(QRgb colour)
{
    if (!m_glyphSets.empty() && m_glyphSets.front().colour == colour)
        return m_glyphSets.front();
    auto it = std::find_if(m_glyphSets.begin(), m_glyphSets.end(), [colour](const GlyphSet& s) { return s.colour == colour; });
    if (it == m_glyphSets.end()) {
        if (m_glyphSets.size() >= kMostPens) {
            m_glyphSets.clear();
            m_glyphs.clear();
        }
        GlyphSet set;
        set.colour = colour;
        set.glyph.fill(-1);
        m_glyphSets.push_back(set);
        it = m_glyphSets.end() - 1;
    }
    std::rotate(m_glyphSets.begin(), it, it + 1);
    return m_glyphSets.front();
}

const CTextLayoutCache::Glyph& CTextLayoutCache::GlyphAt(QChar c, int phase, QRgb colour)
{
    GlyphSet& set = SetOf(colour);
    const int slot = SlotOf(c);
    int& index = set.glyph[static_cast<std::size_t>(slot * 64 + phase)];
    if (index < 0)
        DrawPhases(set, slot, c);
    return m_glyphs[static_cast<std::size_t>(index)];
}

void CTextLayoutCache::DrawPhases(GlyphSet& set, int slot, QChar c)
{
    // One painter draws the character at every phase side by side, a cell
    // apart: each drawing is what a painter of its own gives there, at a
    // fraction of the cost. Where a drawing reaches its cell's border, the
    // character is drawn phase by phase with as much room as it needs.
    const QString text(c);
    const QRect ink = m_metrics->boundingRect(text).adjusted(-2, -2, 3, 2);
    const int cell = std::max(ink.width(), 1) + 1;
    QImage strip = Canvas(QSize(cell * 64, std::max(ink.height(), 1)), QImage::Format_ARGB32_Premultiplied,
                          Qt::transparent);
    {
        QPainter dc(&strip);
        dc.setFont(m_font);
        dc.setPen(QColor::fromRgba(set.colour));
        for (int phase = 0; phase < 64; ++phase)
            dc.drawText(QPointF(phase * cell - ink.left() + phase / 64.0, -ink.top()), text);
    }
    // The painter draws a glyph at a few fractions of a pixel: most phases
    // share one of those drawings.
    const std::size_t first = m_glyphs.size();
    for (int phase = 0; phase < 64; ++phase) {
        Glyph g;
        QImage drawing = strip.copy(phase * cell, 0, cell, strip.height());
        if (BorderIsClear(drawing)) {
            g.offset = ink.topLeft();
        } else {
            drawing = DrawingOf(text, phase / 64.0, set.colour, g.offset);
        }
        g.drawing = Inked(drawing, g.offset);
        int index = -1;
        for (std::size_t i = first; i < m_glyphs.size(); ++i)
            if (m_glyphs[i].offset == g.offset && m_glyphs[i].drawing == g.drawing) {
                index = static_cast<int>(i);
                break;
            }
        if (index < 0) {
            index = static_cast<int>(m_glyphs.size());
            m_glyphs.push_back(std::move(g));
        }
        set.glyph[static_cast<std::size_t>(slot * 64 + phase)] = index;
    }
}

void CTextLayoutCache::ComposeNumber(QPainter& dc, int x, int baseline, const QString& text, QRgb colour)
{
    // Placed as drawText places them: each at the sum of the advances
    // before it, which are whole sixty-fourths of a pixel.
    m_placed.clear();
    QRect bounds;
    int at = 0;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ')) {
            const Glyph& g = GlyphAt(c, at & 63, colour);
            if (!g.drawing.isNull()) {
                const QPoint corner((at >> 6) + g.offset.x(), g.offset.y());
                m_placed.push_back({static_cast<int>(&g - m_glyphs.data()), corner});
                bounds |= QRect(corner, g.drawing.size());
            }
        }
        at += Advance64(c);
    }
    if (m_placed.empty())
        return;
    // One drawing of the whole number costs the painter a fraction of one
    // per character. It is what the characters' drawings laid over one by
    // one give only where no two of them share a pixel: else those are laid.
    if (JoinPlaced(bounds)) {
        dc.drawImage(QPoint(x + bounds.left(), baseline + bounds.top()), m_joined,
                     QRect(QPoint(0, 0), bounds.size()));
        return;
    }
    for (const Placed& p : m_placed)
        dc.drawImage(x + p.corner.x(), baseline + p.corner.y(), m_glyphs[static_cast<std::size_t>(p.glyph)].drawing);
}

bool CTextLayoutCache::JoinPlaced(const QRect& bounds)
{
    if (m_joined.width() < bounds.width() || m_joined.height() < bounds.height())
        m_joined = QImage(std::max(m_joined.width(), bounds.width()), std::max(m_joined.height(), bounds.height()),
                          QImage::Format_ARGB32_Premultiplied);
    const int w = bounds.width(), h = bounds.height();
    const auto stride = static_cast<std::size_t>(m_joined.bytesPerLine()) / sizeof(QRgb);
    QRgb* joined = reinterpret_cast<QRgb*>(m_joined.bits());
    for (int y = 0; y < h; ++y)
        std::fill_n(joined + static_cast<std::size_t>(y) * stride, w, QRgb(0));
    for (const Placed& p : m_placed) {
        const QImage& glyph = m_glyphs[static_cast<std::size_t>(p.glyph)].drawing;
        const int gw = glyph.width(), gh = glyph.height();
        const auto glyphStride = static_cast<std::size_t>(glyph.bytesPerLine()) / sizeof(QRgb);
        const auto* from = reinterpret_cast<const QRgb*>(glyph.constBits());
        QRgb* to = joined + static_cast<std::size_t>(p.corner.y() - bounds.top()) * stride +
                   static_cast<std::size_t>(p.corner.x() - bounds.left());
        for (int y = 0; y < gh; ++y, from += glyphStride, to += stride)
            for (int i = 0; i < gw; ++i) {
                // Transparent is 0 premultiplied: a pixel two glyphs reach
                // would be blended twice, which rounds otherwise.
                if (from[i] == 0)
                    continue;
                if (to[i] != 0)
                    return false;
                to[i] = from[i];
            }
    }
    return true;
}

int CTextLayoutCache::Advance64(QChar c)
{
    // Only number characters come here (all below 128).
    int& advance = m_advance64[c.unicode() & 127];
    if (advance < 0)
        advance = qRound(m_metricsF->horizontalAdvance(c) * 64.0);
    return advance;
}

int CTextLayoutCache::NumberWidth(const QString& text)
{
    int sum = 0;
    for (const QChar c : text)
        sum += Advance64(c);
    // QFontMetrics rounds its sixty-fourths to the nearest pixel, halves up.
    return (sum + 32) >> 6;
}

bool CTextLayoutCache::NumbersCompose(QRgb colour)
{
    if (m_numbersCompose >= 0)
        return m_numbersCompose == 1;
    // Every pair of the characters side by side, a line for each first
    // character, drawn both ways. A number starts on a whole pixel, so one
    // starting place stands for all.
    bool same = true;
    for (const char* a = kNumberCharacters; same && *a; ++a) {
        QString probe;
        for (const char* b = kNumberCharacters; *b; ++b)
            probe += QLatin1StringView(a, 1) + QLatin1StringView(b, 1);
        const QRect ink = m_metrics->boundingRect(probe).adjusted(-4, -4, 8, 4);
        QImage plain = Canvas(ink.size(), QImage::Format_RGB32, Qt::white);
        QImage composed = Canvas(ink.size(), QImage::Format_RGB32, Qt::white);
        for (QImage* image : {&plain, &composed}) {
            QPainter dc(image);
            dc.setFont(m_font);
            dc.setPen(QColor::fromRgba(colour));
            if (image == &plain)
                dc.drawText(-ink.left(), -ink.top(), probe);
            else
                ComposeNumber(dc, -ink.left(), -ink.top(), probe, colour);
        }
        same = plain == composed && NumberWidth(probe) == m_metrics->horizontalAdvance(probe);
    }
    m_numbersCompose = same ? 1 : 0;
    return same;
}

bool CTextLayoutCache::DrawNumber(QPainter& dc, int x, int baseline, const QString& text, QRgb colour)
{
    if (m_numbersCompose == 0 || !IsNumber(text))
        return false;
    if (!NumbersCompose(colour))
        return false;
    ComposeNumber(dc, x, baseline, text, colour);
    return true;
}

int CTextLayoutCache::Width(QPainter& dc, const QString& text)
{
    Kept* kept = Find(dc, text);
    if (!kept)
        return QFontMetrics(dc.font(), dc.device()).horizontalAdvance(text);
    // Laying a text out to measure it costs more than drawing a number: a
    // number the pane has not shown yet is measured by its characters.
    if (kept->width < 0)
        kept->width = m_numbersCompose == 1 && IsNumber(text) ? NumberWidth(text) : m_metrics->horizontalAdvance(text);
    return kept->width;
}

void CTextLayoutCache::Clear()
{
    m_layouts.clear();
    m_older.clear();
    m_metrics.reset();
    m_metricsF.reset();
    m_glyphSets.clear();
    m_glyphs.clear();
    m_advance64.fill(-1);
    m_numbersCompose = -1;
    m_font = QFont();
    m_seenFont = QFont();
    m_dpi = 0;
}

} // namespace ui
