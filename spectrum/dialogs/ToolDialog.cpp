/*
 * Runs a modeless tool window. ShowModeless places it at the corner held in two profile fields,
 * which are read through pointers to member. DestroyWindow, reached from both reject and
 * closeEvent, writes that corner back. Without a profile both steps are skipped, and m_bUp turns a
 * repeated show into a raise and a repeated teardown into nothing.
 */
#include "spectrum/dialogs/ToolDialog.h"

#include "spectrum/dialogs/DialogSupport.h"
#include "ui/layout/WindowFit.h"

#include <QCloseEvent>

CToolDialog::CToolDialog(const char* title, Position left, Position top, QWidget* parent)
    : QDialog(parent), m_left(left), m_top(top)
{
    setWindowTitle(QString::fromLatin1(title));
    setModal(false);
}

CToolDialog::~CToolDialog() = default;

void CToolDialog::ShowModeless()
{
    if (m_bUp) {
        ui::BringToFront(this);
        return;
    }
    m_bUp = true;
    if (const CSProfile* p = specdlg::Profile())
        specdlg::PlaceAt(this, p->*m_left, p->*m_top);
    OnInitDialog();
    show();
}

void CToolDialog::DestroyWindow()
{
    if (!m_bUp)
        return;
    OnDestroy();
    if (CSProfile* p = specdlg::Profile())
        specdlg::TopLeft(this, p->*m_left, p->*m_top);
    m_bUp = false;
    hide();
}

void CToolDialog::reject()
{
    DestroyWindow();
}

void CToolDialog::closeEvent(QCloseEvent* event)
{
    DestroyWindow();
    event->accept();
}
