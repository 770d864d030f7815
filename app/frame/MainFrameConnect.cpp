// Connecting to the device: the operator's Connect (and the automatic
// connect one second after start-up) closes every link, lets the operator
// choose one in the connection dialog and has the acquisition session reopen
// it as its own, check that a device answers and bring the shown acquisition
// state in line with the device - resuming the polling of a device that is
// already acquiring.
//
// UI thread only. Nothing here waits for the device: the session queues
// what it asks, and the panes follow its answers as they come.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/runs/FrameProcedures.h"
#include "core/SProfile.h"
#include "device/dialogs/SelectTQ4.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "procedures/ProcedureHost.h"
#include "spectrum/SpectrumHooks.h"

void CMainFrame::OnOpenStartDialog()
{
    OnConnect();
}

void CMainFrame::OnConnect()
{
    // A second Connect while one runs (from inside its waits, or the
    // automatic one firing while the operator's dialog is open) would close
    // the links under the running one.
    if (m_bConnecting)
        return;
    // A procedure under way ends first, as F3 ends it; the dialog opens once
    // what its end asked of the device is carried out (the links the dialog
    // closes would drop it).
    if (IRunningProcedure* running = RunningProcedure()) {
        m_bConnecting = 1;
        running->EndByOperator();
        Procedures().RunningProcedures().WhenNoneRuns([this] {
            m_bConnecting = 0;
            OnConnect();
        });
        return;
    }
    m_bConnecting = 1;

    SelectCommunications();
    DeviceConnection().ResumeAfterConnect();

    if (const auto& invalidate = SpectrumHooks().invalidateInfo)
        invalidate();
    m_bConnecting = 0;
}

namespace {

// The link a connect goes through, as the profile names it.
struct ChosenLink {
    int type;
    int address;
    int port;
    bool operator==(const ChosenLink&) const = default;
};

ChosenLink ChosenLinkOf(const CSProfile* profile)
{
    if (!profile)
        return {-1, 0, 0};
    return {profile->CurrentInterface, profile->SockAddr, profile->ComPort};
}

} // namespace

void CMainFrame::SelectCommunications()
{
    IDeviceConnection& session = DeviceConnection();
    CSelectTQ4 dialog(session.Connector(), g_Data.pProfile, this);

    // Counts the device is acquiring now, through the link it answers on,
    // are its own: connected to again, it goes on with them. Counts of a
    // stopped acquisition may be gone from it (a restart need not show
    // while nothing is asked), and another link may reach another device.
    const bool countingOnDevice = g_Data.acq.m_acqStatus == ACQ_ACQUIRING && Device().IsConnected()
                                  && !Device().DeviceNotResponding();
    const ChosenLink before = ChosenLinkOf(g_Data.pProfile);

    // What was asked of the device that goes is dropped with its link.
    session.StopDataTimer();
    Trace("CloseAllLinks");
    session.CloseAllLinks();

    session.ForgetFoundLinks();
    const bool chosen = dialog.DoModal() == IDOK;
    // The live spectrum takes what the device connected to holds: unsaved
    // counts it may not hold are not given up unasked.
    if (!chosen
        || (!(countingOnDevice && ChosenLinkOf(g_Data.pProfile) == before)
            && !MayLoseLiveCountsWhenAnswered(kConnectLosesCountsText, "Connect anyway?"))) {
        // The links are closed, and so is what the dialog's search opened;
        // what it found is not connected to: the program is not connected,
        // and shows it.
        session.CloseAllLinks();
        session.ForgetFoundLinks();
        session.CheckConnection();
        SetConnectButtonState(FALSE);
        SetLinkPaneText("Set Communications");
        return;
    }
    session.ConnectChosenLink();
}
