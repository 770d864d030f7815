#include "ui/layout/ResizeDialog.h"

#include "ui/layout/ControlMap.h"

#include <QResizeEvent>
#include <QSizeGrip>

CResizeDialog::CResizeDialog(QWidget* parent) : QDialog(parent)
{
    // The grip of our own is the only one.
    setSizeGripEnabled(false);
}

CResizeDialog::~CResizeDialog() = default;

BOOL CResizeDialog::OnInitDialog()
{
    m_rcLast = size();
    m_initialSize = size();
    if (!m_gripStatic) {
        m_gripStatic = new QSizeGrip(this);
        ui::SetDlgCtrlID(m_gripStatic, IDC_SIZE_GRIP);
        const QSize grip = m_gripStatic->sizeHint();
        m_gripStatic->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
        m_gripStatic->show();
        AddControl(IDC_SIZE_GRIP, RESIZE_MOVE, RESIZE_MOVE, true);
    }
    m_bInitialised = true;
    ApplySizeLimits();
    return TRUE;
}

int CResizeDialog::DoModal()
{
    OnInitDialog();
    return exec();
}

QWidget* CResizeDialog::GetDlgItem(int id) const
{
    for (QWidget* w : findChildren<QWidget*>())
        if (ui::GetDlgCtrlID(w) == id)
            return w;
    return nullptr;
}

void CResizeDialog::AddControl(int id, int horizontal, int vertical, bool eraseClip)
{
    QWidget* control = GetDlgItem(id);
    if (!control)
        return;
    // The widget's geometry is already in the dialog's client coordinates
    // when the dialog is its parent; a control deeper down is mapped.
    QRect rect = control->geometry();
    if (control->parentWidget() != this)
        rect.moveTopLeft(control->parentWidget()->mapTo(this, rect.topLeft()));
    m_layout.push_back(ResizeLayoutEntry::Make(id, horizontal, vertical, rect, eraseClip, m_rcLast));
    m_controls.push_back(control);
}

void CResizeDialog::SetResizable(BOOL allowWidth, BOOL allowHeight)
{
    m_bAllowWidth = allowWidth;
    m_bAllowHeight = allowHeight;
    if (m_bInitialised)
        ApplySizeLimits();
}

void CResizeDialog::HideSizeGrip()
{
    if (m_gripStatic)
        m_gripStatic->hide();
}

void CResizeDialog::ApplySizeLimits()
{
    // Where its screen has no room for that size, the window rule opens it
    // smaller: the size it opened at is then the least it keeps.
    const QSize least = isVisible() ? m_initialSize.boundedTo(size()) : m_initialSize;
    setMinimumSize(least);
    setMaximumSize(m_bAllowWidth ? QWIDGETSIZE_MAX : least.width(), m_bAllowHeight ? QWIDGETSIZE_MAX : least.height());
}

void CResizeDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QSize now = event->size();
    for (std::size_t i = 0; i < m_layout.size(); ++i) {
        if (m_layout[i].Reposition(m_rcLast, now) && m_controls[i]) {
            QRect r = m_layout[i].rect;
            QWidget* control = m_controls[i].data();
            if (control->parentWidget() != this)
                r.moveTopLeft(control->parentWidget()->mapFrom(this, r.topLeft()));
            control->setGeometry(r);
        }
    }
    m_rcLast = now;
}
