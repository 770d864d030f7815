// The main window's device handling: connecting, acquiring, requests and
// replies, configuration read-back and sending, device notes and the
// oscilloscope's requests.
//
// Not built yet, apart from the links' shut-down and the USB notices: every
// handler here is routed by the switchboard and does nothing; the commands
// among them are shown disabled until they are built (the switchboard's
// command table). Handlers called directly rather than routed note
// themselves in the trace.
#include "app/MainFrame.h"

#include "core/GlobalData.h"


void CMainFrame::OnConnect() {}
void CMainFrame::OnOpenStartDialog() {}
void CMainFrame::OnStartAcquisition() {}
void CMainFrame::OnUpdateDataFromMca() {}
void CMainFrame::OnDeleteDataResetTime() {}
void CMainFrame::OnRepeatMeasureTest() {}
void CMainFrame::OnDppSetup() {}
void CMainFrame::OnDeltaMode() {}
void CMainFrame::OnDataTimer() {}
void CMainFrame::OnScopePoll() {}

LRESULT CMainFrame::OnDeviceChange(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnSerialData(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnSocketData(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnSendConfiguration(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnReadbackConfiguration(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnReadbackSca(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnReadbackSetting(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnRequestDiagnostics(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnWriteDeviceNotes(const std::string&) { return 0; }
LRESULT CMainFrame::OnReadDeviceNotes(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnArmScopeTrigger(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnScopePollMessage(WPARAM, LPARAM) { return 0; }

void CMainFrame::UpdateAcquisitionState() {}

void CMainFrame::CloseAllLinks()
{
    Trace("CloseAllLinks");
    g_Data.usbLink.Close();
    g_Data.usbLink.UnregisterNotification();
    // Joins the serial reader, so that no byte arrives after this.
    g_Data.serialLink.ClosePort();
    g_Data.socketLink.CloseSocket();
}

void CMainFrame::ConnectUsbBySerial(int serial)
{
    Trace("ConnectUsbBySerial", std::to_string(serial));
}

void CMainFrame::AttachUsbNotifications()
{
    g_Data.usbLink.SetNotifyWindow(GetSafeHwnd());
    g_Data.usbLink.m_bConnected = 0;
}
