#pragma once
// Where texts are drawn: a paint device that keeps, for every text drawn on
// it, the part of the text's box that the clipping leaves visible, in the
// device's coordinates. A window rendered onto it (QWidget::render) gives
// the texts of all its widgets, each where it stands in the window; things
// drawn into images first (the plot) are drawn onto it with their own
// painter. Blanks before and after a text take no room in its box, and a
// text drawn in pieces counts as one.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTextItem>

#include <string>
#include <vector>

namespace apptest {

struct DrawnText {
    QString text;
    QRect box;
};

class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
    const std::vector<DrawnText>& Texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0xFFFFFF;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}

        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QString all = item.text();
            const QString text = all.trimmed();
            if (text.isEmpty())
                return;
            const QFontMetricsF fm(item.font());
            const double lead = fm.horizontalAdvance(all.left(all.indexOf(text)));
            const QRectF local(p.x() + lead, p.y() - item.ascent(), fm.horizontalAdvance(text),
                               item.ascent() + item.descent());
            QPainter* painter = this->painter();
            const QTransform toDevice = painter->deviceTransform();
            QRect box = toDevice.mapRect(local).toAlignedRect();
            if (!systemClip().isEmpty())
                box &= systemClip().boundingRect();
            if (painter->hasClipping())
                box &= toDevice.mapRect(painter->clipBoundingRect()).toAlignedRect();
            if (box.isEmpty())
                return;
            // One text drawn in pieces (a menu title with its underlined
            // mnemonic letter) is one text: a piece that goes on where the
            // last one ended, on its line, joins it.
            if (!texts.empty()) {
                DrawnText& last = texts.back();
                if (last.box.top() == box.top() && last.box.bottom() == box.bottom()
                    && box.left() >= last.box.right() - 3 && box.left() <= last.box.right() + 2) {
                    last.text += text;
                    last.box |= box;
                    return;
                }
            }
            texts.push_back({text, box});
        }

        std::vector<DrawnText> texts;
    };

    QSize m_size;
    Engine m_engine;
};

} // namespace apptest
