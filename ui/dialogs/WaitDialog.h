#pragma once
// The busy indicator: a small "please wait" window with an animation,
// shown while the UI thread is busy with a long exchange with the device.
//
// The caller sets the text (and, where wanted, the abort flag and the event
// name), calls Show, does its work - waiting with the message-pumping waits,
// which keep the window painted - and calls Close. Show returns at once;
// Close sets the one manual-reset event the indicator shares with the
// caller, and the window goes at its next tick (within 250 ms). A caller
// that allows Abort learns of it by finding the event set.
//
// Going out of scope closes an indicator that is still shown, so that no
// path out of a busy section leaves it on screen. UI thread only.
#include "platform/Sync.h"

#include <QPointer>

#include <memory>
#include <string>

class cWaitDlg;
class cWaitDlgThread;

class cWaitDialog {
public:
    cWaitDialog();
    ~cWaitDialog();
    cWaitDialog(const cWaitDialog&) = delete;
    cWaitDialog& operator=(const cWaitDialog&) = delete;

    void Show();
    // Nothing when not shown.
    void Close();
    bool IsShown() const { return m_hEvent != nullptr; }
    // The window of the last Show while it is still up; nullptr after it
    // has gone.
    cWaitDlg* Window() const;

    // ---- fields ----
    QPointer<cWaitDlgThread> m_pThread;
    bool m_bAbort = false;
    std::shared_ptr<platform::Event> m_hEvent;
    std::string m_strText;
    // Kept for callers that name the event; the event is private to the
    // program whatever its name.
    std::string m_strEventName;
};
