/*
 * Draws a timed animation from one bitmap strip. LoadFrames copies the strip into a cMemDC image,
 * and paintEvent and Frame cut frames from it at m_nFrameWidth times the index. Start runs a
 * QBasicTimer whose ticks reach OnTick through timerEvent; OnTick advances m_nFrame and asks for a
 * repaint. Until LoadFrames succeeds m_pMemDC is null, so ticks do nothing and painting falls back
 * to QWidget.
 */
#include "ui/bitmap/AnimWnd.h"

#include "ui/bitmap/BitmapResource.h"
#include "ui/draw/ColorRef.h"
#include "ui/layout/ControlMap.h"
#include "ui/draw/MemDC.h"

#include <QPainter>
#include <QTimerEvent>

cAnimWnd::cAnimWnd(QWidget* parent) : QWidget(parent) {}

cAnimWnd::~cAnimWnd()
{
    m_pMemDC.reset();
    m_strip = QImage();
}

bool cAnimWnd::Create(const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setGeometry(rect);
    ui::SetDlgCtrlID(this, id);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::GetSysColor(ui::COLOR_BTNFACE));
    setPalette(pal);
    setCursor(Qt::ArrowCursor);
    show();
    return true;
}

bool cAnimWnd::LoadFrames(UINT bitmapId, int frameWidth, int frameHeight, COLORREF transparent)
{
    m_crTransparent = transparent;
    m_strip = ui::LoadBitmapResource(bitmapId);
    // The frame size is stored even when the bitmap fails to load.
    m_nFrameWidth = static_cast<short>(frameWidth);
    m_nFrameHeight = static_cast<short>(frameHeight);
    if (m_strip.isNull())
        return false;
    // The memory image covers the whole strip on a white ground, with the strip drawn over it.
    m_pMemDC = std::make_unique<cMemDC>(this, QRect(0, 0, m_strip.width(), m_strip.height()), RGB(255, 255, 255));
    QPainter painter(&m_pMemDC->Image());
    painter.drawImage(0, 0, m_strip);
    return true;
}

void cAnimWnd::Start(int periodMs)
{
    m_timer.start(periodMs, this);
}

void cAnimWnd::Stop()
{
    m_timer.stop();
}

int cAnimWnd::GetFrameCount() const
{
    // Integer division: a 100-pixel strip with 32-pixel frames gives 3, and its last 4 columns are
    // never shown; a zero frame width gives 0.
    return m_nFrameWidth > 0 ? m_strip.width() / m_nFrameWidth : 0;
}

void cAnimWnd::OnTick()
{
    if (!m_pMemDC)
        return;
    const int n = GetFrameCount();
    // From -1 the first tick shows frame 0; with 3 frames the order is 0, 1, 2, 0; with 0 or 1
    // frame it stays at 0.
    m_nFrame = m_nFrame >= n - 1 ? 0 : m_nFrame + 1;
    update();
}

QImage cAnimWnd::Frame(int index) const
{
    if (!m_pMemDC || index < 0)
        return QImage();
    return m_pMemDC->Image().copy(m_nFrameWidth * index, 0, m_nFrameWidth, m_nFrameHeight);
}

void cAnimWnd::paintEvent(QPaintEvent* event)
{
    if (!m_pMemDC) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const int index = m_nFrame < 0 ? 0 : m_nFrame;
    painter.drawImage(QPoint(0, 0), m_pMemDC->Image(),
                      QRect(m_nFrameWidth * index, 0, m_nFrameWidth, m_nFrameHeight));
}

void cAnimWnd::timerEvent(QTimerEvent* event)
{
    // Only this window's own timer advances the animation; any other timer goes to QWidget.
    if (event->timerId() == m_timer.timerId()) {
        OnTick();
        return;
    }
    QWidget::timerEvent(event);
}
