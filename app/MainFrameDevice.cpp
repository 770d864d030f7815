// The main window's device functions: they forward to the hub's acquisition
// session, which does the device work without any window, and keep here
// what needs this window: the menu item of Start Acquisition, the link pane,
// the clipboard, the configuration window around the scope poll, and the
// USB notices this window receives.
#include "app/MainFrame.h"

#include "core/WaitTimer.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "res/resource.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Returns the session by reference, so every forward in this file acts on the one instance held in
// g_Data.
CAcqSession& Session()
{
    return g_Data.acqSession;
}

} // namespace

// ---------------------------------------------------------------------------
// Sending and framing

void CMainFrame::SendRequest(int kind)
{
    // OnConnect follows each request with a message-pumping wait (REQ_STATUS, then 100 ms), so
    // replies can be handled before it reads the acquisition state.
    Session().SendRequest(kind);
}

void CMainFrame::SendRequestWithData(int kind, const BYTE* data, std::size_t size)
{
    Session().SendRequestWithData(kind, data, size);
}

// Serial and socket data reach the window as messages. Their two parameters go to the session
// unchanged, and the session's result is returned as the message's result.
LRESULT CMainFrame::OnSerialData(WPARAM byte, LPARAM count)
{
    return Session().OnSerialData(byte, count);
}

void CMainFrame::FrameSerialBytes()
{
    Session().FrameSerialBytes();
}

LRESULT CMainFrame::OnSocketData(WPARAM wParam, LPARAM lParam)
{
    return Session().OnSocketData(wParam, lParam);
}

void CMainFrame::HandleReceivedPacket(const BYTE* buffer, std::size_t available)
{
    Session().HandleReceivedPacket(buffer, available);
}

// ---------------------------------------------------------------------------
// Dispatch and the reply handlers

void CMainFrame::DispatchPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    // Each reply handler below passes the packet and its parse result to the session unchanged.
    // The frame itself keeps nothing from them.
    Session().DispatchPacket(packet, result);
}

void CMainFrame::OnStatusPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnStatusPacket(packet, result);
}

void CMainFrame::OnSpectrumPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnSpectrumPacket(packet, result);
}

void CMainFrame::OnScopePacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnScopePacket(packet, result);
}

void CMainFrame::OnScopeRearmPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnScopeRearmPacket(packet, result);
}

void CMainFrame::OnMiscDataPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnMiscDataPacket(packet, result);
}

void CMainFrame::OnDiagnosticPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnDiagnosticPacket(packet, result);
}

void CMainFrame::OnConfigReadback(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnConfigReadback(packet, result);
}

void CMainFrame::OnCalibrationPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnCalibrationPacket(packet, result);
}

void CMainFrame::OnAckPacket(BYTE code)
{
    Session().OnAckPacket(code);
}

void CMainFrame::OnErrorPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    Session().OnErrorPacket(packet, result);
}

void CMainFrame::UpdateStatusValues(const DPP_STATUS& status)
{
    Session().UpdateStatusValues(status);
}

void CMainFrame::RequestScopeTrace()
{
    Session().RequestScopeTrace();
}

void CMainFrame::ForwardScopeData(const BYTE* trace, bool rearm)
{
    Session().ForwardScopeData(trace, rearm);
}

void CMainFrame::StoreDeviceSpectrum(const UINT* counts, UINT channels)
{
    Session().StoreDeviceSpectrum(counts, channels);
}

void CMainFrame::FillSpectrumTimes(CSpectrum* spectrum)
{
    Session().FillSpectrumTimes(spectrum);
}

// ---------------------------------------------------------------------------
// Acquisition control

UINT CMainFrame::DataPeriod()
{
    return Session().DataPeriod();
}

void CMainFrame::OnStartAcquisition()
{
    Session().OnStartAcquisition();
}

// OnConnect calls this with false to resume polling a device that it finds already acquiring.
void CMainFrame::StartStopAcquisition(bool stop)
{
    Session().StartStopAcquisition(stop);
}

void CMainFrame::OnDataTimer()
{
    Session().OnDataTimer();
}

// OnConnect tests this result against ACQ_ACQUIRING after a readback, to decide whether to start
// polling.
int CMainFrame::UpdateAcquisitionState()
{
    return Session().UpdateAcquisitionState();
}

void CMainFrame::RefreshAcquisitionState()
{
    Session().RefreshAcquisitionState();
}

std::string CMainFrame::GetAcqStatusText() const
{
    return Session().GetAcqStatusText();
}

void CMainFrame::SetAcquisitionMenuText(bool acquiring)
{
    // The MCA menu is the third top-level submenu. If it is missing or has fewer than four items,
    // neither the status text nor the menu item changes.
    HMENU mca = GetSubMenu(m_hMenu, 2);
    if (!IsMenu(mca) || GetMenuItemCount(mca) < 4)
        return;
    // The acquisition message goes to status pane 0. Pane 2 holds the link text (see
    // SetLinkPaneText).
    SetStatusText(0, acquiring ? "Acquisition started..." : "Acquisition stopped...");
    SetStartItem(acquiring);
}

void CMainFrame::SetStartItem(bool acquiring)
{
    int pos = -1;
    // MenuOwnerOf finds the owner-drawn menu that holds ID_MCA_START. The label and the bitmap
    // change together, and both labels keep F3. If no menu holds the item, nothing changes.
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_START, pos))
        owner->ModifyODMenuA(acquiring ? "&Stop Acquisition\tF3" : "&Start Acquisition\tF3", ID_MCA_START,
                             acquiring ? IDB_STOP_ACQ : IDB_START_ACQ);
}

LRESULT CMainFrame::OnExtStartStop(WPARAM, LPARAM)
{
    // Messages from outside the frame reach the same handlers as the menu commands. The parameters
    // are ignored and 0 is returned.
    OnStartAcquisition();
    return 0;
}

LRESULT CMainFrame::OnExtDeleteData(WPARAM, LPARAM)
{
    OnDeleteDataResetTime();
    return 0;
}

void CMainFrame::OnUpdateDataFromMca()
{
    Session().OnUpdateDataFromMca();
}

void CMainFrame::OnDeleteDataResetTime()
{
    Session().OnDeleteDataResetTime();
}

void CMainFrame::ClearAndReadSpectrum()
{
    Session().ClearAndReadSpectrum();
}

void CMainFrame::RequestSpectrumClear()
{
    Session().RequestSpectrumClear();
}

void CMainFrame::StopTimerAndRequestSpectrum()
{
    Session().StopTimerAndRequestSpectrum();
}

void CMainFrame::OnDeltaMode()
{
    Session().OnDeltaMode();
}

std::string CMainFrame::FormatAcqStateDebug(const std::string& prefix, const std::string& label, int acquire,
                                            const std::string& suffix) const
{
    return Session().FormatAcqStateDebug(prefix, label, acquire, suffix);
}

std::string CMainFrame::FormatStatusFlagsDebug(const std::string& prefix) const
{
    return Session().FormatStatusFlagsDebug(prefix);
}

bool CMainFrame::AppendLineToFile(const std::string& path, const std::string& line)
{
    // Static helpers of CAcqSession are called on the class itself, as here and for
    // ExtractSubString and BuildTestNote, without going through the session instance.
    return CAcqSession::AppendLineToFile(path, line);
}

void CMainFrame::SaveStatusSnapshot()
{
    Session().SaveStatusSnapshot();
}

bool CMainFrame::HasStatusChanged() const
{
    return Session().HasStatusChanged();
}

// ---------------------------------------------------------------------------
// Device notes

LRESULT CMainFrame::OnReadDeviceNotes(WPARAM, LPARAM)
{
    return Session().OnReadDeviceNotes();
}

bool CMainFrame::ExtractSubString(std::string& out, const char* text, int index, char separator)
{
    return CAcqSession::ExtractSubString(out, text, index, separator);
}

void CMainFrame::ParseDeviceNotes(const std::string& text)
{
    Session().ParseDeviceNotes(text);
}

LRESULT CMainFrame::OnWriteDeviceNotes(std::string notes)
{
    return Session().OnWriteDeviceNotes(std::move(notes));
}

void CMainFrame::WriteDeviceNotes(const std::string& first, const std::string& notes)
{
    Session().WriteDeviceNotes(first, notes);
}

void CMainFrame::CopyTextToClipboard(const std::string& text)
{
    // The text is converted from the program's code page into a QString. If there is no clipboard,
    // the text is dropped.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(text));
}

std::string CMainFrame::BuildTestNote()
{
    return CAcqSession::BuildTestNote();
}

void CMainFrame::WriteTestNote()
{
    Session().WriteTestNote();
}

// ---------------------------------------------------------------------------
// USB device change and the links

void CMainFrame::SetLinkPaneText(const std::string& text)
{
    // Pane 2 of the status bar: SelectCommunications writes the link name here after a successful
    // connect and "Set Communications" otherwise.
    m_wndStatusBar.SetPaneText(2, platform::FromCodePage(text), TRUE);
}

LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM data)
{
    return Session().OnDeviceChange(event, data);
}

void CMainFrame::CloseAllLinks()
{
    Trace("CloseAllLinks");
    Session().CloseAllLinks();
}

void CMainFrame::ReconnectUsb()
{
    Session().ReconnectUsb();
}

int CMainFrame::GetUsbDeviceSerial()
{
    return Session().GetUsbDeviceSerial();
}

void CMainFrame::ConnectUsbBySerial(int serial)
{
    // CloseAllLinks and ConnectUsbBySerial are the only forwards in this file that note themselves
    // in the trace. The serial is written as decimal text.
    Trace("ConnectUsbBySerial", std::to_string(serial));
    Session().ConnectUsbBySerial(serial);
}

int CMainFrame::CheckConnection()
{
    return Session().CheckConnection();
}

void CMainFrame::AttachUsbNotifications()
{
    // The USB link's notices go to this window's handle, and OnDeviceChange passes them to the
    // session. The link starts marked unconnected, which SelectCommunications checks before it
    // shows "WinUSB".
    g_Data.usbLink.SetNotifyWindow(GetSafeHwnd());
    g_Data.usbLink.m_bConnected = 0;
}

// ---------------------------------------------------------------------------
// Requests for other windows

LRESULT CMainFrame::OnSendConfiguration(WPARAM, LPARAM)
{
    return Session().OnSendConfiguration();
}

LRESULT CMainFrame::OnReadbackConfiguration(WPARAM, LPARAM)
{
    return Session().OnReadbackConfiguration();
}

LRESULT CMainFrame::OnReadbackSetting(WPARAM, LPARAM)
{
    return Session().OnReadbackSetting();
}

LRESULT CMainFrame::OnReadbackSca(WPARAM, LPARAM)
{
    return Session().OnReadbackSca();
}

LRESULT CMainFrame::OnRequestDiagnostics(WPARAM, LPARAM)
{
    // The message and the direct call share RequestDiagnostics, and the message always returns 0.
    RequestDiagnostics();
    return 0;
}

void CMainFrame::RequestDiagnostics()
{
    Session().RequestDiagnostics();
}

void CMainFrame::RequestMiscData()
{
    Session().RequestMiscData();
}

void CMainFrame::SendFilteredConfiguration()
{
    Session().SendFilteredConfiguration();
}

LRESULT CMainFrame::OnArmScopeTrigger(WPARAM, LPARAM)
{
    return Session().OnArmScopeTrigger();
}

LRESULT CMainFrame::OnScopePoll(WPARAM, LPARAM)
{
    // The OnScopePoll message and OnScopePollTimer both reach the session's scope poll, which
    // OnDppSetup arms and disarms around the configuration window.
    return Session().OnScopePoll();
}

void CMainFrame::OnScopePollTimer()
{
    Session().OnScopePollTimer();
}

double CMainFrame::WaitMicroseconds(double microseconds)
{
    // Both timing helpers return the session's figures in microseconds, as doubles.
    return Session().WaitMicroseconds(microseconds);
}

double CMainFrame::ElapsedMicroseconds(std::int64_t startMicros)
{
    return Session().ElapsedMicroseconds(startMicros);
}

void CMainFrame::OnDppSetup()
{
    CGlobalData& hub = g_Data;
    // The noise test goes on while the modal configuration window runs.
    const bool poll = Session().IsConnected() && hub.bNoiseTestActive;
    if (poll)
        Session().ArmScopePoll();
    // The clock setting is copied before the window opens, so the window reads a copy taken at
    // that moment.
    hub.deviceData.bClock80MHzForSetup = hub.deviceData.bClock80MHz;
    // If no window runner is set, no window opens, but a poll armed above is still disarmed.
    if (m_runDppConfigWindow)
        m_runDppConfigWindow();
    // The timer serves this run of the window only.
    if (poll)
        Session().DisarmScopePoll();
}

// ---------------------------------------------------------------------------
// The device's pulse-amplitude calibration

void CMainFrame::RequestPaCalibration(bool checkFirst)
{
    // SelectCommunications calls this with false after connecting to a MODEL_ORVELD device.
    Session().RequestPaCalibration(checkFirst);
}

void CMainFrame::ApplyPaCalibration(int groupOffset, const double values[8])
{
    // The [8] in the parameter decays to a pointer, so the compiler checks no length. groupOffset
    // and the values go to the session as given.
    Session().ApplyPaCalibration(groupOffset, values);
}
