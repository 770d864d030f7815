#pragma once
// What the acquisition session tells the main window, and where the window
// shows it: the operator's message in status pane 0, the connection in the
// connection pane and the connect button, the link in the link pane, the
// acquisition on the start/stop button and menu item, the info and select
// panes, the plot's range, the spectra-list window, the busy indicator, the
// oscilloscope window, the values read back, and the window's trace of the
// messages handled. The queued
// announcements are posted to the window as the messages of the same
// purpose; what the operator must acknowledge shows as a message box once
// the session's handling has returned to the message loop.
#include "device/AcqSessionSeam.h"

#include <QObject>

#include <deque>
#include <memory>

class CMainFrame;
class cWaitDialog;

class CFrameSeam : public CAcqSessionSeam {
public:
    explicit CFrameSeam(CMainFrame& frame);
    ~CFrameSeam() override;

    void OperatorMessage(const std::string& text) override;
    void PostOperatorMessage(const std::string& text) override;
    void OperatorMessageStale(const std::string& text) override;
    void PostAnnouncement(const CAnnouncement& announcement) override;
    void ConnectionChanged() override;
    void PostConnectionChanged() override;
    void ConnectedChanged(bool connected) override;
    void PostConnectedChanged(bool connected) override;
    void LinkDescribed(const std::string& text) override;
    void AcquisitionChanged(bool acquiring) override;
    void PostAcquisitionChanged(bool acquiring) override;
    void StartStopFollows(bool acquiring) override;
    void WholeSpectrumDue() override;
    void SpectraChanged() override;
    void PostSpectraChanged() override;
    void ReadbackTaken() override;
    void ScopeTraceArrived(bool rearm) override;
    void WaitBegins(const std::string& text) override;
    void WaitEnds() override;
    void StateChanged() override;
    void ModelChanged() override;
    void SpectrumStored() override;
    void MessageHandled(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam) override;

private:
    // Shows the announcements waiting, one box at a time, in order.
    void ShowAnnouncements();

    CMainFrame& m_frame;
    std::unique_ptr<cWaitDialog> m_busy;
    std::deque<CAnnouncement> m_announcements;
    // A box is up: what comes meanwhile waits for it to close.
    bool m_bAnnouncing = false;
    // The queued calls go with the seam.
    QObject m_queue;
};
