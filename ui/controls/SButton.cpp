#include "ui/controls/SButton.h"

#include "core/AppMessages.h"
#include "core/TimeQueue.h"
#include "ui/bitmap/BitmapResource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CSButton::CSButton(CRepeatClock clock) : m_clock(std::move(clock)) {}

CSButton::~CSButton() = default;

BOOL CSButton::Create(int x, int y, int size, QWidget* parent, int controlId, UINT bitmapId)
{
    m_nId = controlId;
    m_nX = x;
    m_nY = y;
    m_nSize = size;
    m_bitmap = bitmapId != 0 ? ui::LoadMappedBitmap(bitmapId) : QImage();
    setParent(parent);
    setObjectName(QStringLiteral("button%1").arg(controlId));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(x, y, size, size);
    show();
    return TRUE;
}

void CSButton::MoveTo(int x, int y, int size)
{
    m_nX = x;
    m_nY = y;
    m_nSize = size;
    setGeometry(x, y, size, size);
    update();
}

void CSButton::OnRepeat(bool)
{
}

LRESULT CSButton::OnRepeatTimer(WPARAM, LPARAM)
{
    const bool right = m_bRightHeld != 0;
    ++m_nStepCount;
    if (m_bLeftHeld || m_bRightHeld) {
        m_dLastStep = m_clock.now ? m_clock.now() : 0.0;
        // One request at a time: a press that comes while the request of an
        // earlier press still waits goes on with that request, so that the
        // steps never come twice as often.
        if (m_nQueued == 0 && m_clock.queue && m_clock.queue->Add(static_cast<platform::MsgTarget*>(this),
                                                 m_dLastStep + kRepeatMicroseconds, 0, 0) != 0)
            ++m_nQueued;
        OnRepeat(right);
    }
    return 0;
}

LRESULT CSButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIME_QUEUE_DUE) {
        if (m_nQueued > 0)
            --m_nQueued;
        return OnRepeatTimer(wParam, lParam);
    }
    return 0;
}

void CSButton::mousePressEvent(QMouseEvent* event)
{
    // The mouse stays with the button while it is held (the implicit grab).
    if (event->button() == Qt::LeftButton) {
        m_bLeftHeld = 1;
        m_nStepCount = 0;
        OnRepeatTimer(0, 0);
        QAbstractButton::mousePressEvent(event);
    } else if (event->button() == Qt::RightButton) {
        m_bRightHeld = 1;
        m_nStepCount = 0;
        OnRepeatTimer(0, 0);
        update();
        event->accept();
    } else {
        QAbstractButton::mousePressEvent(event);
    }
}

void CSButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bLeftHeld = 0;
        QAbstractButton::mouseReleaseEvent(event);
    } else if (event->button() == Qt::RightButton) {
        m_bRightHeld = 0;
        update();
        event->accept();
    } else {
        QAbstractButton::mouseReleaseEvent(event);
    }
}

void CSButton::paintEvent(QPaintEvent*)
{
    const QRect r = rect();
    if (r.width() < 8 || r.height() < 8)
        return;
    const bool pushed = m_bLeftHeld || m_bRightHeld;
    QPainter dc(this);
    // The 3-D frame, then the push-button face over it.
    dc.setPen(QColor(128, 128, 128));
    dc.drawLine(r.left(), r.top(), r.right(), r.top());
    dc.drawLine(r.left(), r.top(), r.left(), r.bottom());
    dc.setPen(QColor(192, 192, 192));
    dc.drawLine(r.right(), r.top(), r.right(), r.bottom());
    dc.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = r;
    option.state |= pushed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &dc, this);
    if (m_bitmap.isNull())
        return;
    // The picture is centred in buttons smaller than it and shown from its
    // corner in larger ones.
    int sx = (kPictureSize - r.width()) / 2;
    int sy = (kPictureSize - r.height()) / 2;
    if (sx < 0)
        sx = 0;
    if (sy < 0)
        sy = 0;
    const QRect inner = r.adjusted(2, 2, -2, -2);
    dc.drawImage(inner.topLeft(), m_bitmap, QRect(sx, sy, inner.width(), inner.height()));
}
