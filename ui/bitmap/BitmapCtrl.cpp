/*
 * Shows a picture in a scroll area by drawing it into an off-screen pixmap, m_memory, which is
 * sized to the contents in device pixels and copied to the viewport by paintEvent. Create must run
 * first; without m_memory, SetBitmap only records the picture and draws nothing. SetBitmap asks
 * CBitmapScroll::Decide which bars are needed and what client area is left for the picture. Bar
 * actions, OnHScroll and OnVScroll all go through Scroll, which moves m_nScrollX or m_nScrollY
 * with CBitmapScroll::Step and redraws the picture shifted by that offset.
 */
#include "ui/bitmap/BitmapCtrl.h"

#include "ui/bitmap/BitmapAPI.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QtMath>

#include <algorithm>

CBitmapCtrl::CBitmapCtrl(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Both bars stay off until SetBitmap finds the picture needs them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar thickness is kept for Decide, which takes it out of the client area.
    m_nScrollBarSize = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(false, action); });
}

CBitmapCtrl::~CBitmapCtrl() = default;

qreal CBitmapCtrl::Ratio() const
{
    // Never below 1, so a pixmap is never made smaller than the widget's logical size.
    return std::max<qreal>(1.0, devicePixelRatioF());
}

QSize CBitmapCtrl::InScreenPixels(const QSize& size) const
{
    // At ratio 1.5, 101 x 50 gives 151 x 75.
    return QSize(qFloor(size.width() * Ratio()), qFloor(size.height() * Ratio()));
}

bool CBitmapCtrl::Create(const QRect& rect)
{
    setGeometry(rect);
    const QSize client = InScreenPixels(contentsRect().size());
    if (client.isEmpty())
        return false;
    // The pixmap is in device pixels and tagged with the ratio, so drawing it at 0,0 fills the
    // contents at their logical size.
    m_memory = QPixmap(client);
    if (m_memory.isNull())
        return false;
    m_memory.setDevicePixelRatio(Ratio());
    m_memory.fill(Background());
    m_nScrollX = m_nScrollY = 0;
    return true;
}

void CBitmapCtrl::LoadBitmapFile(const std::string& path)
{
    QImage picture;
    // A failed load gives a null picture, so SetBitmap shows kNoFileText.
    if (!CBitmapAPI().LoadBitmapFromFile(path, picture))
        picture = QImage();
    SetBitmap(picture);
}

void CBitmapCtrl::SetBitmap(const QImage& picture)
{
    // The offsets, bars and client area are reset before the bars are worked out again for the new
    // picture.
    m_nScrollX = m_nScrollY = 0;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bars = CBitmapScroll();
    m_client = InScreenPixels(contentsRect().size());
    m_picture = picture;
    if (m_memory.isNull())
        return;
    m_memory.fill(Background());
    if (m_picture.isNull()) {
        QPainter dc(&m_memory);
        dc.setPen(Qt::black);
        dc.setFont(font());
        dc.drawText(QRectF(QPointF(0, 0), m_memory.deviceIndependentSize()), Qt::AlignLeft | Qt::AlignTop,
                    QString::fromLatin1(kNoFileText));
        viewport()->update();
        return;
    }
    // The bar thickness is scaled to device pixels like the client; Decide returns which bars to
    // show and the client area left.
    m_bars = CBitmapScroll::Decide(m_client, m_picture.size(), qCeil(m_nScrollBarSize * Ratio()));
    m_client = m_bars.client;
    const auto showBar = [](QScrollBar* bar, int picture, int client) {
        // A picture 800 wide in a 500-wide client gives the range 0 to 300 and a page of 500.
        bar->setRange(0, picture - client);
        bar->setPageStep(client);
        bar->setSingleStep(CBitmapScroll::kLineStep);
        bar->setValue(0);
    };
    if (m_bars.horizontal) {
        showBar(horizontalScrollBar(), m_picture.width(), m_client.width());
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    if (m_bars.vertical) {
        showBar(verticalScrollBar(), m_picture.height(), m_client.height());
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    DrawPicture();
}

void CBitmapCtrl::DrawPicture()
{
    if (m_memory.isNull() || m_picture.isNull())
        return;
    // A pixel of the picture for a pixel of the screen: copied as it is,
    // then shown at the screen's scale.
    const qreal ratio = m_memory.devicePixelRatio();
    // At ratio 1 each picture pixel lands on one pixmap pixel; the negative offset puts the scroll
    // position at the top left.
    m_memory.setDevicePixelRatio(1.0);
    {
        QPainter dc(&m_memory);
        dc.drawImage(QPoint(-m_nScrollX, -m_nScrollY), m_picture);
    }
    m_memory.setDevicePixelRatio(ratio);
    viewport()->update();
}

void CBitmapCtrl::OnHScroll(int code, int thumb)
{
    Scroll(true, code, thumb);
}

void CBitmapCtrl::OnVScroll(int code, int thumb)
{
    Scroll(false, code, thumb);
}

void CBitmapCtrl::Scroll(bool horizontal, int code, int thumb)
{
    int& position = horizontal ? m_nScrollX : m_nScrollY;
    // Step takes the scroll code and thumb position together with the picture and client extents
    // on that axis.
    position = horizontal ? CBitmapScroll::Step(position, code, thumb, m_picture.width(), m_client.width())
                          : CBitmapScroll::Step(position, code, thumb, m_picture.height(), m_client.height());
    (horizontal ? horizontalScrollBar() : verticalScrollBar())->setSliderPosition(position);
    DrawPicture();
}

void CBitmapCtrl::OnBarAction(bool horizontal, int action)
{
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    // Each Qt slider action maps to the matching SB_ code; any other action is ignored.
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINELEFT;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINERIGHT;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGELEFT;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGERIGHT;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_LEFT;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_RIGHT;
        break;
    case QAbstractSlider::SliderMove:
        // A drag passes the slider position as the thumb.
        code = SB_THUMBTRACK;
        break;
    default:
        return;
    }
    // The bar has already moved by its own rule; ours replaces it.
    Scroll(horizontal, code, bar->sliderPosition());
}

void CBitmapCtrl::paintEvent(QPaintEvent*)
{
    // Before Create there is nothing to paint.
    if (m_memory.isNull())
        return;
    QPainter dc(viewport());
    dc.drawPixmap(0, 0, m_memory);
}
