/*
 * Draws each trace into an image the widget keeps, and paints only that image. The setters for
 * persistence, trigger marker and noise mode just store their state and mark the background for
 * redrawing; SetTrace and Clear redraw at once. DrawTrace paints the background, trace, grid,
 * noise banner and trigger marker in that order, so each later layer lies over the earlier ones,
 * at positions taken from the ScopeDrawing functions.
 */
#include "procedures/dialogs/Oscilloscope.h"

#include "ui/draw/ColorRef.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

QPoint ToPoint(const ScopePoint& p)
{
    return QPoint(p.x, p.y);
}

} // namespace

COscilloscope::COscilloscope(QWidget* parent) : QWidget(parent)
{
    // The image covers every pixel, so Qt need not clear the background before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(sizeHint());
}

COscilloscope::~COscilloscope() = default;

QSize COscilloscope::sizeHint() const
{
    return QSize(268, 268);
}

void COscilloscope::SetTrace(const std::uint8_t* trace)
{
    // Exactly kScopeTraceSamples bytes are read, so the caller's buffer must hold that many.
    std::copy(trace, trace + kScopeTraceSamples, m_trace.begin());
    DrawTrace();
}

void COscilloscope::Clear()
{
    // This forces a fresh background, so with persistence on the old traces go as well.
    m_bBackgroundDrawn = false;
    m_trace.fill(0);
    DrawTrace();
}

void COscilloscope::SetPersistence(bool on)
{
    m_bPersistence = on;
    m_bBackgroundDrawn = false;
}

void COscilloscope::SetTriggerMarker(int mode)
{
    m_nTriggerMarker = mode;
    m_bBackgroundDrawn = false;
}

void COscilloscope::SetNoiseMode(bool on)
{
    m_bNoiseMode = on;
    m_bBackgroundDrawn = false;
}

void COscilloscope::DrawTrace()
{
    // A first draw (the image starts null, at 0 x 0) or a new widget size makes a new image, and
    // that image needs its background.
    if (m_image.size() != size()) {
        m_image = QImage(size(), QImage::Format_RGB32);
        m_bBackgroundDrawn = false;
    }
    const ScopeScale scale; // the layout space is in Qt's own pixels
    const QColor face = ui::GetSysColor(ui::COLOR_BTNFACE);
    QPainter p(&m_image);
    const QRect r = m_image.rect();
    // Without persistence every draw starts on a fresh background; with it only the first draw
    // after a flag reset does, and the old traces stay under the new one.
    if (!m_bBackgroundDrawn || !m_bPersistence) {
        p.fillRect(r, face);
        p.setPen(ui::GetSysColor(ui::COLOR_BTNSHADOW));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        m_bBackgroundDrawn = true;
    }
    p.setClipRect(r);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ui::ToQColor(m_crTrace), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const std::vector<ScopePoint> points = ScopeTracePolyline(m_trace.data(), scale, r.height());
    QPolygon line;
    line.reserve(static_cast<int>(points.size()));
    for (const ScopePoint& pt : points)
        line.append(ToPoint(pt));
    p.drawPolyline(line);

    p.setPen(QPen(ui::ToQColor(kGridColor), 1));
    for (const ScopeSegment& s : ScopeGridLines(scale))
        p.drawLine(ToPoint(s.from), ToPoint(s.to));

    if (m_bNoiseMode) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(7);
        p.setFont(font);
        const QString text = QString::fromLatin1(kNoiseBanner);
        // The banner's box sits 5 pixels from the corner with its baseline one ascent lower, and
        // it is filled first so the trace and grid do not show through the text.
        const QRect box = QFontMetrics(font).boundingRect(text).translated(5, 5 + QFontMetrics(font).ascent());
        p.fillRect(box, face);
        p.setPen(ui::ToQColor(kGridColor));
        p.drawText(QPoint(5, 5 + QFontMetrics(font).ascent()), text);
    }

    const ScopeMarker marker = ScopeTriggerMarker(m_nTriggerMarker, scale);
    p.setPen(QPen(ui::ToQColor(kGridColor), 1));
    for (const ScopeSegment& s : marker.dashes)
        p.drawLine(ToPoint(s.from), ToPoint(s.to));
    // The gaps are drawn in the face colour over the dashes, cutting the marker line into pieces.
    p.setPen(QPen(face, 1));
    for (const ScopeSegment& s : marker.gaps)
        p.drawLine(ToPoint(s.from), ToPoint(s.to));
    p.end();
    update();
}

void COscilloscope::paintEvent(QPaintEvent*)
{
    // A size that has changed but not been drawn yet is drawn here, so the copied image fits the
    // widget.
    if (m_image.size() != size())
        DrawTrace();
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void COscilloscope::resizeEvent(QResizeEvent*)
{
    DrawTrace();
}
