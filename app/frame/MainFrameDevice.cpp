// The main window's device commands: each is a call of the hub's acquisition
// session, which does the device work without any window. Kept here is what
// needs this window: a start refused at a preset reached, the configuration
// window, the info pane after the delta mode changed. What the session
// shows through this window (the start item, the link pane, the clipboard)
// is the base's (MainFrame.cpp).
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/info/Info.h"
#include "app/runs/FrameProcedures.h"
#include "core/SProfile.h"
#include "device/AcqSessionSeam.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <QPointer>

namespace {

IDeviceSession& Session()
{
    return Device();
}

// Whether the operator's start would find the device stopped at its
// preset, as its last status shows it.
bool StartFindsPresetReached()
{
    // A repeat run's first step deletes the data before it starts.
    if (g_Data.pProfile && g_Data.pProfile->RepeatMeasEnable)
        return false;
    const IDeviceSession& session = Session();
    if (!session.IsConnected() || session.AcqStatus() != ACQ_STOPPED)
        return false;
    return session.DeviceData().PresetReached();
}

// The operator's start, decided on the device's latest status: refused
// with a word when the preset is reached. A start would count nothing and
// give the data a new start time, after which a file saved of them no
// longer counts as holding them.
void StartUnlessPresetReached()
{
    // Started meanwhile (an outside program's Start): nothing left to do.
    if (Session().AcqStatus() == ACQ_ACQUIRING)
        return;
    if (!StartFindsPresetReached()) {
        Session().OperatorStartStop();
        return;
    }
    if (CAcqSessionSeam* windows = g_Data.acqSession.GetSeam()) {
        CAnnouncement told;
        told.text = "The acquisition's preset is reached: Start Acquisition started nothing, and the data keep "
                    "their counts and start time.\nTo acquire on, raise the preset (DPP/DPP Setup); to acquire "
                    "anew, delete the data first (MCA/Delete Data and Reset Time).";
        told.kind = AnnouncementKind::Information;
        windows->PostAnnouncement(told);
    }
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
    if (g_Data.acq.m_acqStatus == ACQ_ACQUIRING) {
        Session().OperatorStartStop();
        return;
    }
    // A start that begins a repeat run is decided on what the device
    // answers now, and asks first when it would delete unsaved counts; the
    // start itself may follow a wait of the session.
    DecideRepeatRunThen([frame = QPointer<CMainFrame>(this)](bool begin) {
        if (frame && begin)
            frame->StartAsDecided();
    });
}

void CMainFrame::StartAsDecided()
{
    // An acquisition started while the device was asked or the question was
    // up (an outside program's Start), or a procedure begun meanwhile: this
    // start has nothing left to do, and the toggle would stop it.
    if (g_Data.acq.m_acqStatus == ACQ_ACQUIRING || RunningProcedure())
        return;
    // With repeats enabled the run is decided: it deletes the live counts
    // and starts its first step itself.
    if (g_Data.pProfile && g_Data.pProfile->RepeatMeasEnable && Session().IsConnected()) {
        Procedures().RepeatRun().BeginRun();
        return;
    }
    if (StartFindsPresetReached()) {
        // The status shown may predate a Delete Data or a preset raised
        // since: the device's own next status decides.
        IDeviceSession& session = Session();
        session.SendRequest(REQ_STATUS);
        session.WhenCarriedOut([frame = QPointer<CMainFrame>(this)] {
            if (frame)
                StartUnlessPresetReached();
        });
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
