// The main window's device commands: each is a call of the hub's acquisition
// session, which does the device work without any window. Kept here is what
// needs this window: the menu item of Start Acquisition, the link pane, the
// clipboard, the configuration window around the scope poll, and the trace
// of the messages the session handled.
#include "app/frame/MainFrame.h"

#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "res/resource.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

CAcqSession& Session()
{
    return g_Data.acqSession;
}

} // namespace

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::OnStartAcquisition()
{
    Session().ToggleAcquisition();
}

void CMainFrame::OnUpdateDataFromMca()
{
    Session().UpdateDataFromMca();
}

void CMainFrame::OnDeleteDataResetTime()
{
    Session().Clear();
}

void CMainFrame::OnDeltaMode()
{
    Session().ToggleDeltaMode();
}

void CMainFrame::OnDppSetup()
{
    CGlobalData& hub = g_Data;
    CAcqSession& session = Session();
    // The noise test goes on while the modal configuration window runs.
    const bool poll = session.IsConnected() && hub.bNoiseTestActive;
    if (poll)
        session.ArmScopePoll();
    hub.deviceData.bClock80MHzForSetup = hub.deviceData.bClock80MHz;
    if (m_runDppConfigWindow)
        m_runDppConfigWindow();
    // The timer serves this run of the window only.
    if (poll)
        session.DisarmScopePoll();
}

// ---------------------------------------------------------------------------
// What the session shows through this window

void CMainFrame::SetStartItem(bool acquiring)
{
    int pos = -1;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_START, pos))
        owner->ModifyODMenuA(acquiring ? "&Stop Acquisition\tF3" : "&Start Acquisition\tF3", ID_MCA_START,
                             acquiring ? IDB_STOP_ACQ : IDB_START_ACQ);
}

void CMainFrame::SetLinkPaneText(const std::string& text)
{
    m_wndStatusBar.SetPaneText(2, platform::FromCodePage(text), TRUE);
}

void CMainFrame::CopyTextToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(text));
}
