#include "app/frame/FrameSeam.h"
#include "app/frame/DeviceDoor.h"

#include "app/info/Info.h"
#include "app/frame/MainFrame.h"
#include "hub/GlobalData.h"
#include "procedures/ProcedureHost.h"
#include "platform/Prompter.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/dialogs/WaitDialog.h"

#include <QPointer>
#include <QTimer>

CFrameSeam::CFrameSeam(CMainFrame& frame) : m_frame(frame) {}

CFrameSeam::~CFrameSeam() = default;

// Status pane 0 is the operator's; pane 1 shows the connection state.
constexpr int kMessagePane = 0;
constexpr int kConnectionPane = 1;
// The buttons WM_SET_BUTTON_STATE names.
constexpr int kAcquireButton = 0;
constexpr int kConnectButton = 1;

void CFrameSeam::OperatorMessage(const std::string& text)
{
    m_frame.SetStatusText(kMessagePane, text);
}

void CFrameSeam::PostOperatorMessage(const std::string& text)
{
    m_frame.PostMessageText(WM_SET_STATUS_TEXT, kMessagePane, 0, text);
}

void CFrameSeam::OperatorMessageStale(const std::string& text)
{
    m_frame.ClearStatusText(text);
}

namespace {

UINT AnnouncementStyle(const CAnnouncement& a)
{
    UINT style = MB_OK;
    switch (a.kind) {
    case AnnouncementKind::Plain: break;
    case AnnouncementKind::Information: style |= MB_ICONINFORMATION; break;
    case AnnouncementKind::Warning: style |= MB_ICONEXCLAMATION; break;
    case AnnouncementKind::Error: style |= MB_ICONSTOP; break;
    }
    if (a.topmost)
        style |= MB_TOPMOST;
    return style;
}

} // namespace

void CFrameSeam::PostAnnouncement(const CAnnouncement& announcement)
{
    // A box runs a loop of its own: shown from here it would handle the
    // session's replies, timer ticks and commands inside the handling that
    // announced it.
    m_announcements.push_back(announcement);
    if (m_announcements.size() == 1 && !m_bAnnouncing)
        QTimer::singleShot(0, &m_queue, [this] { ShowAnnouncements(); });
}

void CFrameSeam::ShowAnnouncements()
{
    if (m_bAnnouncing)
        return;
    m_bAnnouncing = true;
    const QPointer<QObject> alive(&m_queue);
    while (!m_announcements.empty()) {
        const CAnnouncement a = std::move(m_announcements.front());
        m_announcements.pop_front();
        if (a.caption.empty())
            AfxMessageBox(a.text, AnnouncementStyle(a));
        else
            platform::GetPrompter().MessageBox(a.text, a.caption, AnnouncementStyle(a));
        // The window may have gone while the box was up.
        if (!alive)
            return;
    }
    m_bAnnouncing = false;
}

void CFrameSeam::ConnectionChanged()
{
    m_frame.SetStatusText(kConnectionPane, std::string());
}

void CFrameSeam::PostConnectionChanged()
{
    m_frame.PostMessageText(WM_SET_STATUS_TEXT, kConnectionPane, 0, std::string());
}

void CFrameSeam::ConnectedChanged(bool connected)
{
    m_frame.SetConnectButtonState(connected ? TRUE : FALSE);
}

void CFrameSeam::PostConnectedChanged(bool connected)
{
    m_frame.PostMessage(WM_SET_BUTTON_STATE, kConnectButton, connected ? 1 : 0);
}

void CFrameSeam::LinkDescribed(const std::string& text)
{
    m_frame.SetLinkPaneText(text);
}

void CFrameSeam::AcquisitionChanged(bool acquiring)
{
    m_frame.SetAcquireButtonState(acquiring ? TRUE : FALSE);
}

void CFrameSeam::PostAcquisitionChanged(bool acquiring)
{
    m_frame.PostMessage(WM_SET_BUTTON_STATE, kAcquireButton, acquiring ? 1 : 0);
}

void CFrameSeam::StartStopFollows(bool acquiring)
{
    m_frame.SetStartItem(acquiring);
}

void CFrameSeam::WholeSpectrumDue()
{
    m_frame.OnAutoscaleVertical();
    m_frame.OnFullHorizontalRange();
}

void CFrameSeam::SpectraChanged()
{
    m_frame.OnRefreshSpectraList(0, 0);
}

void CFrameSeam::PostSpectraChanged()
{
    m_frame.PostMessage(WM_REFRESH_SPECTRA_LIST, 0, 0);
}

void CFrameSeam::ReadbackTaken()
{
    // What a reply changed (channels, gain, presets) is seen at once: a
    // configuration just sent, not at the next acquisition.
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->InvalidateInfo();
}

void CFrameSeam::ScopeTraceArrived(bool rearm)
{
    // Sent: the oscilloscope has taken the trace when this returns.
    ::SendMessage(Device().ScopeWindow(), WM_SCOPE_DATA, 0, rearm ? 1 : 0);
}

void CFrameSeam::WaitBegins(const std::string& text)
{
    WaitEnds();
    m_busy = std::make_unique<cWaitDialog>();
    m_busy->m_strText = text;
    m_busy->Show();
}

void CFrameSeam::WaitEnds()
{
    if (m_busy)
        m_busy->Close();
    m_busy.reset();
}

void CFrameSeam::StateChanged()
{
    CallHook(SpectrumHooks().refreshInfo);
}

void CFrameSeam::ModelChanged()
{
    // The rows, their units and the live time follow the model.
    CallHook(SpectrumHooks().refreshInfo);
}

void CFrameSeam::SpectrumStored()
{
    CallHook(SpectrumHooks().drawCursorValues);
    CallHook(SpectrumHooks().drawUnitLabel);
}

void CFrameSeam::MessageHandled(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam)
{
    m_frame.TraceSessionMessage(handler, numbers, wParam, lParam);
}
