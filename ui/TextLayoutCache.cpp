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

CTextLayoutCache::Kept* CTextLayoutCache::Find(QPainter& dc, const QString& text)
{
    const QPaintDevice* device = dc.device();
    if (!KeepsLayouts(device))
        return nullptr;
    const QFont& font = dc.font();
    if (!(font == m_font) || device->logicalDpiY() != m_dpi) {
        Clear();
        m_font = font;
        m_dpi = device->logicalDpiY();
        m_metrics.emplace(font, device);
        m_ascent = m_metrics->ascent();
    }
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

void CTextLayoutCache::DrawText(QPainter& dc, int x, int baseline, const QString& text)
{
    Kept* kept = Find(dc, text);
    if (kept && !kept->prepared && !kept->drawn) {
        kept->drawn = true;
        kept = nullptr;
    }
    if (!kept) {
        dc.drawText(x, baseline, text);
        return;
    }
    if (!kept->prepared) {
        kept->layout.setText(text);
        kept->layout.setTextFormat(Qt::PlainText);
        kept->layout.prepare(QTransform(), m_font);
        kept->prepared = true;
    }
    dc.drawStaticText(x, baseline - m_ascent, kept->layout);
}

int CTextLayoutCache::Width(QPainter& dc, const QString& text)
{
    Kept* kept = Find(dc, text);
    if (!kept)
        return QFontMetrics(dc.font(), dc.device()).horizontalAdvance(text);
    if (kept->width < 0)
        kept->width = m_metrics->horizontalAdvance(text);
    return kept->width;
}

void CTextLayoutCache::Clear()
{
    m_layouts.clear();
    m_older.clear();
    m_metrics.reset();
    m_font = QFont();
    m_dpi = 0;
    m_ascent = 0;
}

} // namespace ui
