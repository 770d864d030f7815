// The main window's device commands: each is a call of the hub's acquisition
// session, which does the device work without any window. Kept here is what
// needs this window: the configuration window around the scope poll, the
// info pane after the delta mode changed. What the session shows through
// this window (the start item, the link pane, the clipboard) is the base's
// (MainFrame.cpp).
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/info/Info.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

namespace {

IDeviceSession& Session()
{
    return Device();
}

} // namespace

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::OnStartAcquisition()
{
    // While a procedure runs, F3 (and an outside program's Start/Stop) ends
    // it: no later step of it starts anything.
    if (EndRunningProcedure())
        return;
    // A start that begins a repeat run asks first when it would delete
    // unsaved counts; the start itself may follow a wait of the session.
    if (g_Data.acq.m_acqStatus != ACQ_ACQUIRING) {
        if (!MayBeginRepeatRun())
            return;
        // An acquisition started while the question was up (an outside
        // program's Start): this start has nothing left to do, and the
        // toggle would stop it.
        if (g_Data.acq.m_acqStatus == ACQ_ACQUIRING)
            return;
    }
    Session().OperatorStartStop();
}

void CMainFrame::OnUpdateDataFromMca()
{
    Session().UpdateDataFromMca();
}

void CMainFrame::OnDeleteDataResetTime()
{
    // The counts a procedure measures are its own.
    if (ProcedureRefuses("Delete Data and Reset Time"))
        return;
    Session().OperatorClear();
}

void CMainFrame::OnDeltaMode()
{
    if (ProcedureRefuses("MCA/DELTA Mode"))
        return;
    Session().ToggleDeltaMode();
    // The pane's mode reads ":DELTA" while it is on; stopped, no update of
    // the spectrum redraws it.
    if (m_pInfo)
        m_pInfo->RefreshInfo();
}

void CMainFrame::OnDppSetup()
{
    // The configuration it sends would change what a procedure measures.
    if (ProcedureRefuses("DPP Setup"))
        return;
    // A noise collection goes on while the modal configuration window runs,
    // asking its traces one at a time itself: a poll of the window's own
    // would add traces it did not ask for to its figures.
    Session().PrepareSetup();
    if (m_runDppConfigWindow)
        m_runDppConfigWindow();
}
