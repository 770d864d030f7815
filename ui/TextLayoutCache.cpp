#include "ui/TextLayoutCache.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>


namespace ui {

namespace {

// Screens and images are drawn with the raster engine, which draws a kept
// layout glyph for glyph as it draws the text itself.
bool KeepsLayouts(const QPaintDevice* device)
{
    if (!device)
        return false;
    const int type = device->devType();
    return type == QInternal::Widget || type == QInternal::Image || type == QInternal::Pixmap;
}

} // namespace

CTextLayoutCache::Kept* CTextLayoutCache::Layout(QPainter& dc, const QString& text)
{
    const QPaintDevice* device = dc.device();
    if (!KeepsLayouts(device))
        return nullptr;
    const QFont& font = dc.font();
    if (!(font == m_font) || device->logicalDpiY() != m_dpi) {
        Clear();
        m_font = font;
        m_dpi = device->logicalDpiY();
        m_ascent = QFontMetrics(font, device).ascent();
    }
    auto it = m_layouts.find(text);
    if (it == m_layouts.end()) {
        if (m_layouts.size() >= m_capacity)
            m_layouts.clear();
        Kept kept;
        kept.layout.setText(text);
        kept.layout.setTextFormat(Qt::PlainText);
        kept.layout.prepare(QTransform(), font);
        it = m_layouts.insert(text, kept);
    }
    return &it.value();
}

void CTextLayoutCache::DrawText(QPainter& dc, int x, int baseline, const QString& text)
{
    if (const Kept* kept = Layout(dc, text))
        dc.drawStaticText(x, baseline - m_ascent, kept->layout);
    else
        dc.drawText(x, baseline, text);
}

int CTextLayoutCache::Width(QPainter& dc, const QString& text)
{
    Kept* kept = Layout(dc, text);
    if (!kept)
        return QFontMetrics(dc.font(), dc.device()).horizontalAdvance(text);
    if (kept->width < 0)
        kept->width = QFontMetrics(dc.font(), dc.device()).horizontalAdvance(text);
    return kept->width;
}

void CTextLayoutCache::Clear()
{
    m_layouts.clear();
    m_font = QFont();
    m_dpi = 0;
    m_ascent = 0;
}

} // namespace ui
