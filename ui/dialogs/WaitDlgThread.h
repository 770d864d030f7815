#pragma once
// Runs one showing of the busy indicator. The program's windows all live on
// the UI thread, so this is no thread of its own: it builds the indicator's
// window there when started, and the waits of the busy caller (which keep
// dispatching messages) keep the window painted and ticking. It shares only
// the event with the caller, holds its own copies of the text and the abort
// flag, and deletes itself (with the window) when the window has ended.
#include "platform/Sync.h"
#include "platform/WinTypes.h"

#include <QObject>

#include <memory>
#include <string>

class cWaitDlg;

class cWaitDlgThread : public QObject {
    Q_OBJECT
public:
    cWaitDlgThread();
    ~cWaitDlgThread() override;

    // Builds the window from the copied fields and shows it; TRUE.
    BOOL InitInstance();
    // The window has ended: lets go of the event and goes.
    int ExitInstance();
    cWaitDlg* Window() const { return m_pWindow; }

    // ---- fields, copied in before InitInstance ----
    std::string m_strEventName;
    std::shared_ptr<platform::Event> m_event;
    bool m_bAbort = false;
    std::string m_strText;

private:
    cWaitDlg* m_pWindow = nullptr;
};
