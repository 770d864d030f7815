#include "app/frame/FrameSeam.h"

#include "app/runs/FrameProcedures.h"
#include "app/info/Info.h"
#include "app/frame/MainFrame.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/dialogs/WaitDialog.h"

CFrameSeam::CFrameSeam(CMainFrame& frame) : m_frame(frame) {}

CFrameSeam::~CFrameSeam() = default;

void CFrameSeam::SetStatusText(int selector, const std::string& text)
{
    m_frame.SetStatusText(selector, text);
}

void CFrameSeam::ClearStatusText(const std::string& text)
{
    m_frame.ClearStatusText(text);
}

void CFrameSeam::PostStatusText(int selector, const std::string& text)
{
    m_frame.PostMessageText(WM_SET_STATUS_TEXT, static_cast<WPARAM>(selector), 0, text);
}

void CFrameSeam::SetLinkPaneText(const std::string& text)
{
    m_frame.SetLinkPaneText(text);
}

void CFrameSeam::SetAcquireButtonState(bool acquiring)
{
    m_frame.SetAcquireButtonState(acquiring ? TRUE : FALSE);
}

void CFrameSeam::SetConnectButtonState(bool connected)
{
    m_frame.SetConnectButtonState(connected ? TRUE : FALSE);
}

void CFrameSeam::PostButtonState(int which, bool on)
{
    m_frame.PostMessage(WM_SET_BUTTON_STATE, static_cast<WPARAM>(which), on ? 1 : 0);
}

void CFrameSeam::SetStartItem(bool acquiring)
{
    m_frame.SetStartItem(acquiring);
}

void CFrameSeam::ShowWholeSpectrum()
{
    m_frame.OnAutoscaleVertical();
    m_frame.OnFullHorizontalRange();
}

void CFrameSeam::RefreshSpectraList()
{
    m_frame.OnRefreshSpectraList(0, 0);
}

void CFrameSeam::PostRefreshSpectraList()
{
    m_frame.PostMessage(WM_REFRESH_SPECTRA_LIST, 0, 0);
}

void CFrameSeam::OnConfigReadback(const PACKET_IN& packet)
{
    // Without the procedures' objects no sweep has asked for a reply.
    const CSweepReadback sweep = m_frame.m_procedures ? m_frame.m_procedures->SweepReadback() : CSweepReadback{};
    ::OnConfigReadback(ReadbackTargetsOf(g_Data), packet.DATA, packet.LEN, sweep);
    // The reply may have changed what the info pane shows (channels, gain,
    // presets): a configuration just sent is seen at once, not at the next
    // acquisition.
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->InvalidateInfo();
}

void CFrameSeam::ForwardScopeData(bool rearm)
{
    // Sent: the oscilloscope has taken the trace when this returns.
    ::SendMessage(g_Data.acqSession.ScopeWindow(), WM_SCOPE_DATA, 0, rearm ? 1 : 0);
}

void CFrameSeam::ShowBusy(const std::string& text)
{
    CloseBusy();
    m_busy = std::make_unique<cWaitDialog>();
    m_busy->m_strText = text;
    m_busy->Show();
}

void CFrameSeam::CloseBusy()
{
    if (m_busy)
        m_busy->Close();
    m_busy.reset();
}

void CFrameSeam::StartRepeatRun()
{
    m_frame.StartRepeatRun(0, 0);
}

void CFrameSeam::OnAcquisitionComplete()
{
    m_frame.OnAcquisitionComplete(0, 0);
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
