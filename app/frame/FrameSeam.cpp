#include "app/frame/FrameSeam.h"
#include "app/frame/DeviceDoor.h"

#include "app/info/Info.h"
#include "app/frame/MainFrame.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/dialogs/WaitDialog.h"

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
