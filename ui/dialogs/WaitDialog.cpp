/*
 * Starts a busy indicator by handing a new shared event and copies of the text, abort flag and
 * event name to a fresh cWaitDlgThread, and ends it by setting that event.
 */
#include "ui/dialogs/WaitDialog.h"

#include "ui/dialogs/WaitDlg.h"
#include "ui/dialogs/WaitDlgThread.h"

cWaitDialog::cWaitDialog() = default;

cWaitDialog::~cWaitDialog()
{
    Close();
}

void cWaitDialog::Show()
{
    m_hEvent = std::make_shared<platform::Event>(true, false);
    auto* thread = new cWaitDlgThread();
    thread->m_strEventName = m_strEventName;
    thread->m_strText = m_strText;
    thread->m_bAbort = m_bAbort;
    thread->m_event = m_hEvent;
    m_pThread = thread;
    thread->InitInstance();
}

void cWaitDialog::Close()
{
    if (!m_hEvent)
        return;
    m_hEvent->Set();
    m_hEvent.reset();
}

cWaitDlg* cWaitDialog::Window() const
{
    // m_pThread is a QPointer, so it reads nullptr once the thread object has deleted itself after
    // the window ended.
    return m_pThread ? m_pThread->Window() : nullptr;
}
