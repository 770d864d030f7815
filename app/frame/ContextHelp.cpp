/*
 * Runs help mode through an application-wide event filter, an override cursor and a mouse grab on
 * the window. Begin and End do nothing when already in the requested state, so cursor pushes and
 * pops stay paired. The destructor ends an active mode.
 */
#include "app/frame/ContextHelp.h"


#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>


CContextHelp::CContextHelp(QWidget* window, HitTest hitTest, ShowHelp showHelp, std::function<void()> ended)
    : QObject(window), m_pWindow(window), m_hitTest(std::move(hitTest)), m_showHelp(std::move(showHelp)),
      m_ended(std::move(ended))
{
}

CContextHelp::~CContextHelp()
{
    // Destruction during help mode restores the cursor, releases the grab and still tells ended.
    End();
}

void CContextHelp::Begin()
{
    if (m_bActive)
        return;
    m_bActive = true;
    // An application-wide filter sees presses and keys aimed at any widget.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    if (m_pWindow)
        m_pWindow->grabMouse();
}

void CContextHelp::End()
{
    if (!m_bActive)
        return;
    m_bActive = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (m_pWindow)
        m_pWindow->releaseMouse();
    if (m_ended)
        m_ended();
}

bool CContextHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_bActive)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint screen = mouse->globalPosition().toPoint();
            // The hit test runs on the screen point before End. Without a hit test the id is -1,
            // which asks for the contents.
            const int id = m_hitTest ? m_hitTest(screen) : -1;
            // Ending first means ended runs and the mouse is released before any help appears.
            End();
            if (m_showHelp)
                m_showHelp(id);
            // The click itself goes on to its window.
            return false;
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        End();
        // Escape is consumed, so no window sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
