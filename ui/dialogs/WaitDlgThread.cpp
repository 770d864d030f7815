/*
 * Runs one showing of the indicator on the UI thread. InitInstance builds and shows the window,
 * whose finished signal calls ExitInstance to hide it and schedule this object's deletion.
 */
#include "ui/dialogs/WaitDlgThread.h"

#include "ui/dialogs/WaitDlg.h"


cWaitDlgThread::cWaitDlgThread() = default;

cWaitDlgThread::~cWaitDlgThread()
{
    delete m_pWindow;
}

BOOL cWaitDlgThread::InitInstance()
{
    m_pWindow = new cWaitDlg();
    m_pWindow->m_bAbort = m_bAbort;
    m_pWindow->m_strText = m_strText;
    m_pWindow->m_pOwner = this;
    connect(m_pWindow, &QDialog::finished, this, [this] { ExitInstance(); });
    m_pWindow->OnInitDialog();
    m_pWindow->show();
    return TRUE;
}

int cWaitDlgThread::ExitInstance()
{
    m_event.reset();
    if (m_pWindow)
        m_pWindow->hide();
    deleteLater();
    return 0;
}
