/*
 * Draws a calibration curve from CCalibratePlotLogic in a clickable area and shows it in a dialog
 * that closes when the area is clicked. The logic, built from the calibration and the channel
 * count, holds the curve, the points and the texts in fixed logical coordinates. The area scales
 * those coordinates to its current size on each paint, so the plot stretches with the window.
 */
#include "spectrum/dialogs/CalibratePlotDlg.h"

#include "res/resource.h"
#include "ui/layout/ControlMap.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

CCalibratePlotArea::CCalibratePlotArea(const CCalibratePlotLogic& plot, QWidget* parent)
    : QAbstractButton(parent), m_plot(plot)
{
    ui::SetDlgCtrlID(this, IDC_CALIB_PLOT_AREA);
    // The plot is drawn to the size it has: on a small screen it may be
    // smaller than it asks for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The preferred size is 512 by 320 pixels, and the minimum is a quarter of that, 128 by 80.
QSize CCalibratePlotArea::sizeHint() const
{
    return QSize(512, 320);
}

QSize CCalibratePlotArea::minimumSizeHint() const
{
    return sizeHint() / 4;
}

// x grows to the right and y is flipped so that larger values are drawn higher. Both axes are
// scaled to width-1 and height-1, so the logical maximum falls on the last pixel.
void CCalibratePlotArea::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), QColor(236, 233, 216));
    const double w = width() - 1;
    const double h = height() - 1;
    // Logical x 0..510 to the right, y 0..16382 upwards.
    const auto px = [w](double x) { return x * w / CCalibratePlotLogic::kWidth; };
    const auto py = [h](double y) { return h - y * h / CCalibratePlotLogic::kHeight; };

    // A green horizontal line at the height of Y(0.0), drawn only when the logic sets m_bZeroLine.
    if (m_plot.m_bZeroLine) {
        dc.setPen(QPen(QColor(0, 192, 0), 0));
        dc.drawLine(QPointF(px(0), py(m_plot.Y(0.0))), QPointF(px(CCalibratePlotLogic::kWidth), py(m_plot.Y(0.0))));
    }
    if (!m_plot.m_curve.empty()) {
        QPainterPath curve;
        curve.moveTo(px(m_plot.m_curve.front().x), py(m_plot.m_curve.front().y));
        for (const CCalibratePlotPoint& p : m_plot.m_curve)
            curve.lineTo(px(p.x), py(p.y));
        dc.setPen(QPen(QColor(0, 0, 192), 0));
        dc.drawPath(curve);
    }
    dc.setPen(QPen(QColor(192, 0, 0), 0));
    // Each point is drawn as a red cross whose arms are kCrossX and kCrossY in logical units, so
    // the crosses scale with the window.
    for (const CCalibratePlotPoint& p : m_plot.m_points) {
        dc.drawLine(QPointF(px(p.x - CCalibratePlotLogic::kCrossX), py(p.y)),
                    QPointF(px(p.x + CCalibratePlotLogic::kCrossX), py(p.y)));
        dc.drawLine(QPointF(px(p.x), py(p.y - CCalibratePlotLogic::kCrossY)),
                    QPointF(px(p.x), py(p.y + CCalibratePlotLogic::kCrossY)));
    }
    dc.setPen(Qt::black);
    const int ascent = fontMetrics().ascent();
    // drawText takes a baseline, so adding the ascent puts the top of the text at the top of
    // TextRect.
    for (const bool max : {false, true})
        dc.drawText(TextRect(max).topLeft() + QPoint(0, ascent), Text(max));
}

QString CCalibratePlotArea::Text(bool max) const
{
    return QString::fromLatin1((max ? m_plot.m_strMax : m_plot.m_strMin).c_str());
}

// The left edge is kTextX scaled to the width. The max text sits at kMaxTextY, and the min text is
// placed at least one line below it.
QRect CCalibratePlotArea::TextRect(bool max) const
{
    const QFontMetrics metrics = fontMetrics();
    const double h = height() - 1;
    const auto py = [h](double y) { return h - y * h / CCalibratePlotLogic::kHeight; };
    const int left = qRound(CCalibratePlotLogic::kTextX * (width() - 1) / CCalibratePlotLogic::kWidth);
    const int maxTop = qRound(py(CCalibratePlotLogic::kMaxTextY));
    // "min" below "max" where the plot is tall enough for the two, else
    // on the line below it: a small window or a large font never writes
    // one over the other.
    const int top = max ? maxTop : std::max(qRound(py(CCalibratePlotLogic::kMinTextY)), maxTop + metrics.lineSpacing());
    return QRect(left, top, metrics.horizontalAdvance(Text(max)), metrics.height());
}

// m_plot is built before the area, which keeps a reference to it. A click on the area accepts the
// dialog, which closes the plot.
CCalibratePlotDlg::CCalibratePlotDlg(const CCalibrate& calibration, int channels, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    m_plot.Build(calibration, channels);
    auto* layout = new QVBoxLayout(this);
    m_area = new CCalibratePlotArea(m_plot, this);
    layout->addWidget(m_area);
    connect(m_area, &QAbstractButton::clicked, this, &QDialog::accept);
}
