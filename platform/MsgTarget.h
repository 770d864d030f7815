#pragma once
// Window-message delivery for objects that the program treats as windows.
//
// A MsgTarget owns a small QObject on the thread that constructs it. Posted
// messages become queued events, so they arrive in posting order on that
// thread; sent messages run WindowProc directly when sent from the owner
// thread, and are queued and waited for when sent from another thread.
// Timers deliver WM_TIMER with the caller's id.
#include "platform/Messages.h"

#include <string>

class QObject;

namespace platform {

class MsgTargetObject;

class MsgTarget {
public:
    MsgTarget();
    virtual ~MsgTarget();
    MsgTarget(const MsgTarget&) = delete;
    MsgTarget& operator=(const MsgTarget&) = delete;

    // The handle under which other code reaches this target.
    HWND GetSafeHwnd() const { return m_hWnd; }

    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Posts a message that carries a text by value; the handler reads it with
    // CurrentMessageText() while it runs.
    BOOL PostMessageText(UINT msg, WPARAM wParam, LPARAM lParam, std::string text);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Starts (or restarts) the timer with this id; WM_TIMER arrives with
    // wParam = id every ms milliseconds until KillTimer. Owner thread only.
    UINT SetTimer(UINT id, UINT ms);
    BOOL KillTimer(UINT id);
    bool IsTimerRunning(UINT id) const;

    // The switchboard: every message to this target ends up here.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // The text of the message being handled on this thread, when it was
    // posted with one; nullptr otherwise.
    static const std::string* CurrentMessageText();

    // The QObject that receives this target's events (for connecting Qt
    // signals that should run on the owner thread).
    QObject* EventObject() const;

private:
    friend class MsgTargetObject;
    HWND m_hWnd;
    MsgTargetObject* m_obj;
};

// The target behind a handle, or nullptr when it has gone. Only meaningful on
// the target's own thread, where it cannot disappear underneath the caller.
MsgTarget* TargetFromHandle(HWND hWnd);

} // namespace platform

// The familiar free functions over handles. Posting is safe from any thread;
// a handle whose target has gone makes PostMessage return FALSE and
// SendMessage return 0.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageText(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, std::string text);
// PostMessage for a message that runs before everything else waiting for the
// target's thread that was not posted the same way (messages posted this way
// keep their order among themselves).
BOOL PostMessageAhead(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hWnd);
