// The main window's device handling: sending requests over the chosen link,
// putting replies back together and dispatching them, acquisition control
// with the data timer, the device notes, USB arrival and removal, and the
// requests other windows make through the main window.
//
// Everything runs on the UI thread. The waits pump messages, so replies,
// timer ticks and commands are handled inside these sequences; handlers
// work on copies of the reply they were given.
#include "app/MainFrame.h"

#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "device/CountRate.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "dppconfig/ReadbackHandler.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/Wait.h"
#include "res/resource.h"
#include "spectrum/AutoCalibration.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr int kDefaultDataPeriod = 1000;
constexpr UINT kMinDataPeriod = 500;
constexpr UINT kMaxDataPeriod = 20000;
// The scope poll waits this long for the trigger's acknowledge, then this
// long before it asks for the trace.
constexpr double kScopeAckWaitMicros = 10000;
constexpr double kScopeSettleMicros = 500;
constexpr int kNotesReadTries = 5;
constexpr int kNotesReadStepMs = 100;

void Call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void Wait(DWORD ms)
{
    CWaitTimer().Wait(ms);
}

bool Connected()
{
    return g_Data.g_bConnected != 0;
}

bool ScopeWindowOpen()
{
    return g_Data.pScopeWnd && ::IsWindow(g_Data.pScopeWnd);
}

int DeviceType()
{
    return g_Data.pProfile ? g_Data.pProfile->device_type : 0;
}

bool AnyPresetDone(const CDeviceDataRecord& d)
{
    return d.PresetCountExpired || d.PresetRtDone || d.PresetLtDone;
}

// The local time as "%m/%d/%Y %H:%M:%S".
std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

// A zero-ended text of at most `size` bytes.
std::string FieldText(const BYTE* bytes, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(begin, 0, size);
    return std::string(begin, zero ? static_cast<const char*>(zero) : begin + size);
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Sends what the transmit packet holds over the chosen link. Over USB the
// reply is handled before this returns.
void SendTransmitPacket(CMainFrame& frame)
{
    CDppPacketIo& io = g_Data.packetIo;
    switch (g_Data.g_nLinkType) {
    case LINK_RS232:
        io.ResetSerial();
        io.SendSerial(io.m_txPacket, g_Data.serialLink);
        break;
    case LINK_USB:
        if (io.SendUsb(io.m_txPacket, g_Data.usbLink, io.m_rxBuffer))
            frame.HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(io.m_nUsbReceived));
        break;
    case LINK_ETHERNET:
        io.ResetUdp(g_Data.socketLink);
        io.SendUdp(io.m_txPacket, g_Data.socketLink);
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Sending and framing

void CMainFrame::SendRequest(int kind)
{
    if (!Connected())
        return;
    if (!g_Data.packetBuilder.BuildRequest(g_Data.packetIo.m_txPacket, kind))
        return;
    SendTransmitPacket(*this);
}

void CMainFrame::SendRequestWithData(int kind, const BYTE* data, std::size_t size)
{
    if (!Connected())
        return;
    if (!g_Data.packetBuilder.BuildDataRequest(g_Data.packetIo.m_txPacket, kind, data, size))
        return;
    SendTransmitPacket(*this);
}

LRESULT CMainFrame::OnSerialData(WPARAM byte, LPARAM count)
{
    bool frame = false;
    if (g_Data.packetIo.StoreSerialByte(static_cast<BYTE>(byte), static_cast<int>(count), &frame) < 0)
        return -1;
    if (frame)
        FrameSerialBytes();
    return 0;
}

void CMainFrame::FrameSerialBytes()
{
    CDppPacketIo& io = g_Data.packetIo;
    if (io.FrameSerial()) {
        const int received = std::min(io.m_nSerialReceived, static_cast<int>(DPP_RX_BUFFER_SIZE));
        HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(received));
    }
}

LRESULT CMainFrame::OnSocketData(WPARAM, LPARAM)
{
    CDppSocket& socket = g_Data.socketLink;
    CDppPacketIo& io = g_Data.packetIo;
    BYTE datagram[DPP_UDP_DATAGRAM_MAX] = {};
    const int n = socket.ReceiveReply(datagram, static_cast<int>(sizeof datagram));
    if (io.AcceptDatagram(datagram, n, socket) == CDppPacketIo::UdpResult::Complete) {
        // Ready for the next reply before this one is handled: a handler
        // that waits may see further replies arrive.
        const int received = socket.m_nUdpReceived;
        CDppPacketIo::EndUdpReply(socket);
        HandleReceivedPacket(io.m_rxBuffer, static_cast<std::size_t>(received));
    }
    return 0;
}

void CMainFrame::HandleReceivedPacket(const BYTE* buffer, std::size_t available)
{
    CDppProtocol& parser = g_Data.packetParser;
    CDppPacketIo& io = g_Data.packetIo;
    parser.ParsePacket(buffer, available, &io.m_packetIn);
    // The handlers read copies: a reply that arrives while one of them waits
    // does not change what it is reading.
    const PACKET_IN packet = io.m_packetIn;
    const DPP_PARSE_RESULT result = parser.GetParseResult();
    DispatchPacket(packet, result);
}

// ---------------------------------------------------------------------------
// Dispatch and the reply handlers

void CMainFrame::DispatchPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    switch (result.ReplyKind) {
    case RPL_STATUS: OnStatusPacket(packet, result); break;
    case RPL_SPECTRUM: OnSpectrumPacket(packet, result); break;
    case RPL_SCOPE_DATA: OnScopePacket(packet, result); break;
    case RPL_MISC_DATA: OnMiscDataPacket(packet, result); break;
    case RPL_SCOPE_DATA_REARM: OnScopeRearmPacket(packet, result); break;
    case RPL_DIAGNOSTIC_DATA: OnDiagnosticPacket(packet, result); break;
    case RPL_CONFIG_READBACK: OnConfigReadback(packet, result); break;
    case RPL_CALIBRATION_DATA: OnCalibrationPacket(packet, result); break;
    case RPL_ACK: OnAckPacket(packet.PID2); break;
    case RPL_ERROR: OnErrorPacket(packet, result); break;
    default: break;
    }
}

void CMainFrame::OnStatusPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (!CDppStatus::SetRawStatus(packet, 0, &g_Data.dppStatus)) {
        OnErrorPacket(packet, result);
        return;
    }
    CDppStatus::DecodeStatus(&g_Data.dppStatus);
    m_bStatusSeen = 1;
    UpdateStatusValues(g_Data.dppStatus);
    RequestScopeTrace();
}

void CMainFrame::OnSpectrumPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    CDppPacketIo& io = g_Data.packetIo;
    // The counts, and the status after them, must all be in the reply.
    const int n = CDppProtocol::DecodeSpectrumCounts(packet, io.m_spectrumCounts, static_cast<int>(DPP_MAX_CHANNELS));
    if (n == 0) {
        OnErrorPacket(packet, result);
        return;
    }
    io.m_nSpectrumChannels = static_cast<short>(n);
    if (CDppProtocol::SpectrumHasStatus(packet.PID2)
        && CDppStatus::SetRawStatus(packet, static_cast<std::size_t>(n) * DPP_BYTES_PER_CHANNEL, &g_Data.dppStatus)) {
        CDppStatus::DecodeStatus(&g_Data.dppStatus);
        m_bStatusSeen = 1;
        UpdateStatusValues(g_Data.dppStatus);
        RequestScopeTrace();
    }
    StoreDeviceSpectrum(io.m_spectrumCounts, static_cast<UINT>(n));
    RefreshAcquisitionState();
}

void CMainFrame::OnScopePacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < DPP_SCOPE_TRACE_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    ForwardScopeData(packet.DATA, false);
}

void CMainFrame::OnScopeRearmPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < DPP_SCOPE_TRACE_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    ForwardScopeData(packet.DATA, true);
}

void CMainFrame::OnMiscDataPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < DPP_MISC_DATA_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    m_strMiscText = FieldText(packet.DATA, DPP_MISC_TEXT_SIZE);
    m_strNotesText = FieldText(packet.DATA + DPP_MISC_NOTES_OFFSET, DPP_MISC_TEXT_SIZE);
    m_bMiscDataReceived = 1;
    if (m_bParseNotesPending) {
        ParseDeviceNotes(m_strNotesText);
        m_bParseNotesPending = 0;
    }
}

void CMainFrame::OnDiagnosticPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    CDppStatus& status = g_Data.dppStatus;
    const int type = DeviceType();
    // A reply shorter than the diagnostic layout is refused here.
    if (!CDppStatus::DecodeDiagnostics(packet, &status.m_diagnostics, type)) {
        OnErrorPacket(packet, result);
        return;
    }
    const CDppDiagnostics diagnostics = status.m_diagnostics;
    const bool vn2Text = type == MODEL_VN2 && (status.OptionCode == 8 || status.OptionCode == 9);
    g_Data.strDiagnosticsText = vn2Text ? CDppStatus::GetDiagnosticTextVN2(diagnostics, type)
                                        : CDppStatus::GetDiagnosticTextTQ4(diagnostics, type);
    g_Data.bDiagnosticsReady = 1;
}

void CMainFrame::OnConfigReadback(const PACKET_IN& packet, const DPP_PARSE_RESULT&)
{
    ::OnConfigReadback(ReadbackTargetsOf(g_Data), packet.DATA, packet.LEN, CSweepReadback{&m_bSweepReadbackPending, &m_strSweepReadback});
}

void CMainFrame::OnCalibrationPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result)
{
    if (packet.LEN < 1) {
        OnErrorPacket(packet, result);
        return;
    }
    if (packet.DATA[0] != DPP_CALIBRATION_PRESENT)
        return;
    if (packet.LEN < DPP_CALIBRATION_DATA_SIZE) {
        OnErrorPacket(packet, result);
        return;
    }
    double values[DPP_CALIBRATION_VALUES];
    for (std::size_t i = 0; i < DPP_CALIBRATION_VALUES; ++i) {
        const double raw = packet.DATA[1 + 2 * i] * 256.0 + packet.DATA[2 + 2 * i];
        // Passed on rounded as the values are shown.
        const std::string text = (i == 0 || i == 2) ? Format("%4.1f", raw / 10.0) : Format("%4.0f", raw);
        values[i] = std::strtod(text.c_str(), nullptr);
    }
    const int offset = CAutoCalibration::GroupOffset(g_Data.deviceData.strGainA);
    if (offset >= 0)
        ApplyPaCalibration(offset, values);
}

void CMainFrame::OnAckPacket(BYTE code)
{
    if (code == DPP_ACK_OK) {
        m_bAckSeen = 1;
        return;
    }
    // The device refused the request: tell the operator, and a caller
    // waiting for the acknowledge sees none.
    std::string text = CDppProtocol::GetAckErrorText("DPP error", code);
    while (!text.empty() && (text.back() == '\t' || text.back() == ' '))
        text.pop_back();
    SetStatusText(0, text);
}

void CMainFrame::OnErrorPacket(const PACKET_IN&, const DPP_PARSE_RESULT&)
{
    // A damaged, short or unknown reply is dropped; the values it would have
    // changed keep what the last good reply left.
}

void CMainFrame::UpdateStatusValues(const DPP_STATUS& status)
{
    CDeviceDataRecord& d = g_Data.deviceData;
    d.bFastThresholdDone = status.FastThresholdDone;
    d.nSerialNumber = static_cast<int>(status.SerialNumber);
    d.dFastCount = status.FastCount;
    d.dSlowCount = status.SlowCount;
    d.dGpCount = status.GpCount;
    d.nFpgaVersion = status.FpgaVersion;
    d.nFirmwareVersion = status.FirmwareVersion;
    d.nFirmwareBuild = status.FirmwareBuild;
    d.dAccumulationTime = status.AccumulationTime;
    d.dRealTime = status.RealTime;
    d.dLiveTime = status.LiveTime;
    d.dHighVoltage = status.HighVoltage;
    d.strHighVoltage = Format("%.0fV", status.HighVoltage);
    d.dDetectorTemp = status.DetectorTemp;
    if (status.DeviceType == DPP_TYPE_TQ4G || status.DeviceType == DPP_TYPE_WK5)
        d.strDetectorTemp = status.DetectorTemp > 0 ? Format("%.1fK", status.DetectorTemp) : std::string();
    else
        d.strDetectorTemp = Format("%.0fK", status.DetectorTemp);
    d.nBoardTemp = static_cast<int>(status.BoardTemp);
    char board[32];
    std::snprintf(board, sizeof board, "%d\xB0"
                                       "C",
                  d.nBoardTemp);
    d.strBoardTemp = board;
    d.StatMcaEnabled = status.StatMcaEnabled;
    d.MCSDone = status.MCSDone;
    d.PresetCountExpired = status.PresetCountExpired;
    d.PresetRtDone = status.PresetRtDone;
    d.PresetLtDone = status.PresetLtDone;
    d.bClock80MHz = status.FpgaClock80MHz;
    d.bStatusB36Bit0 = status.Status36Bit0;
    const double deadTime = CCountRate().GetDeadTimePercent(status.FastCount, status.AccumulationTime, status.SlowCount);
    d.strDeadTime = deadTime > 0 ? Format("%.2f%%", deadTime) : std::string("      ");
    d.bTQ4G = status.DeviceType == DPP_TYPE_TQ4G;
    d.bKB7Present = status.KB7Present;
    d.bKB7B38Bit6 = status.Kb7StatusBit6;
}

void CMainFrame::RequestScopeTrace()
{
    CDppStatus& status = g_Data.dppStatus;
    if (!Connected() || !ScopeWindowOpen() || !status.ScopeDataReady)
        return;
    status.ScopeDataReady = 0;
    const bool rearm = g_Data.pProfile && g_Data.pProfile->ScopeAutoReArm;
    SendRequest(rearm ? REQ_SCOPE_DATA_REARM : REQ_SCOPE_DATA);
}

void CMainFrame::ForwardScopeData(const BYTE* trace, bool rearm)
{
    std::memcpy(g_Data.scopeTrace.data(), trace, g_Data.scopeTrace.size());
    m_bScopeDataReady = 1;
    if (Connected() && ScopeWindowOpen())
        ::SendMessage(g_Data.pScopeWnd, WM_SCOPE_DATA, 0, rearm ? 1 : 0);
}

void CMainFrame::StoreDeviceSpectrum(const UINT* counts, UINT channels)
{
    if (!Connected()) {
        UpdateAcquisitionState();
        SetStatusText(0, GetAcqStatusText());
        SetConnectButtonState(FALSE);
        SetAcquireButtonState(FALSE);
        return;
    }
    CAcq& acq = g_Data.acq;
    CSpectraList& list = g_Data.spectraList;
    CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
    const int n = std::min(static_cast<int>(channels), CAcq::kBufferChannels);
    acq.m_nChannels = n;
    if (!live)
        return;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_dTotalCounts = 0;
        live->m_nChannels = n;
        double total = 0;
        for (int i = 0; i < n; ++i) {
            acq.m_buffer[i] = counts[i];
            if (live->m_pData)
                live->m_pData[i] = static_cast<double>(counts[i]);
            total += static_cast<double>(counts[i]);
        }
        live->m_dTotalCounts = total;
    }
    FillSpectrumTimes(live);
    live->CalculateRois();
    acq.UpdateLiveSpectrum();
    if (g_Data.deviceData.bStartTimePending)
        g_Data.deviceData.bStartTimePending = 0;
    Call(SpectrumHooks().drawCursorValues);
    Call(SpectrumHooks().drawUnitLabel);
}

void CMainFrame::FillSpectrumTimes(CSpectrum* spectrum)
{
    if (!spectrum)
        return;
    const CDeviceDataRecord& d = g_Data.deviceData;
    CSingleLock<CCriticalLock> lock(spectrum->m_lock);
    std::snprintf(spectrum->m_szStartTime, sizeof spectrum->m_szStartTime, "%s", d.strStartTime.c_str());
    spectrum->m_dAccumulationTime = d.dAccumulationTime;
    spectrum->m_dRealTime = d.dRealTime;
    if (DeviceType() == MODEL_ORVELD) {
        spectrum->m_dLiveTime = d.dLiveTime;
    } else {
        // The dead time as shown, two decimals; a blank text counts as 0.
        const double deadTime = std::strtod(d.strDeadTime.c_str(), nullptr);
        spectrum->m_dLiveTime = (1.0 - deadTime / 100.0) * d.dAccumulationTime;
    }
}

// ---------------------------------------------------------------------------
// Acquisition control

UINT CMainFrame::DataPeriod()
{
    CSProfile* p = g_Data.pProfile;
    UINT period = p ? static_cast<UINT>(p->data_refresh) : kDefaultDataPeriod;
    if (period < kMinDataPeriod || period > kMaxDataPeriod) {
        period = kDefaultDataPeriod;
        if (p)
            p->data_refresh = kDefaultDataPeriod;
    }
    return period;
}

void CMainFrame::OnStartAcquisition()
{
    if (CSProfile* p = g_Data.pProfile) {
        p->m_bRepeatRunning = 0;
        p->m_nRepeatStep = -1;
    }
    UpdateAcquisitionState();
    StartStopAcquisition(g_Data.acq.m_acqStatus == ACQ_ACQUIRING);
    UpdateAcquisitionState();
    const bool acquiring = g_Data.acq.m_acqStatus == ACQ_ACQUIRING;
    if (acquiring) {
        SetStatusText(0, "Acquisition started...");
        m_timerData.period = DataPeriod();
        StartTimer(m_timerData);
    } else {
        SetStatusText(0, "Acquisition stopped...");
    }
    SetAcquisitionMenuText(acquiring);
    SetAcquireButtonState(acquiring);
}

void CMainFrame::StartStopAcquisition(bool stop)
{
    CAcq& acq = g_Data.acq;
    CDeviceDataRecord& d = g_Data.deviceData;
    const int before = acq.m_acqStatus;
    if (stop) {
        acq.m_acqStatus = ACQ_STOPPED;
        if (!m_bDestroying)
            Call(SpectrumHooks().refreshInfo);
        StopTimer(m_timerData);
        // The device is told to stop whether or not this program was
        // polling it. A spectrum asked for before the stop may still come
        // in, showing the device acquiring: the spectrum read after the
        // stop has the last word, and is the final spectrum. (A serial
        // request written at once would take the place of the first.)
        if (Connected()) {
            SendRequest(REQ_DISABLE_MCA);
            Wait(20);
            SendRequest(REQ_SPECTRUM_STATUS);
        }
        d.StatMcaEnabled = 0;
        acq.m_acqStatus = ACQ_STOPPED;
        SetAcquireButtonState(FALSE);
    } else if (Connected()) {
        acq.m_acqStatus = ACQ_ACQUIRING;
        SendRequest(REQ_ENABLE_MCA);
        // The last status predates the start: until the device's next one
        // tells otherwise, it is acquiring and no preset is reached.
        d.StatMcaEnabled = 1;
        d.PresetCountExpired = 0;
        d.PresetRtDone = 0;
        d.PresetLtDone = 0;
        d.MCSDone = 0;
        m_timerData.period = DataPeriod();
        StartTimer(m_timerData);
        if (!m_timerData.running) {
            AfxMessageBox("Data Timer Error");
        } else {
            d.strStartTime = NowText();
            OnRefreshSpectraList(0, 0);
            d.bStartTimePending = 1;
        }
    }
    const CSProfile* p = g_Data.pProfile;
    if (!stop && Connected() && p && p->RepeatMeasEnable && before == ACQ_STOPPED
        && acq.m_acqStatus == ACQ_ACQUIRING) {
        SendRequest(REQ_READBACK_STANDARD);
        StartRepeatRun(0, 0);
    }
}

void CMainFrame::OnDataTimer()
{
    // Over RS-232 a large spectrum takes longer than the data period: a tick
    // while it comes in would throw it away, so that tick asks for nothing.
    if (g_Data.g_nLinkType == LINK_RS232 && g_Data.packetIo.SerialReplyInProgress(platform::MonotonicMicros()))
        return;
    SendRequest(g_Data.deviceData.bDeltaMode ? REQ_SPECTRUM_STATUS_CLEAR : REQ_SPECTRUM_STATUS);
}

int CMainFrame::UpdateAcquisitionState()
{
    CAcq& acq = g_Data.acq;
    if (!Connected()) {
        acq.m_acqStatus = ACQ_DISCONNECTED;
        return acq.m_acqStatus;
    }
    const CDeviceDataRecord& d = g_Data.deviceData;
    const CSProfile* p = g_Data.pProfile;
    const bool repeatRunning = p && p->RepeatMeasEnable && p->m_bRepeatRunning;
    const int before = acq.m_acqStatus;
    // Finishing: the device is told to stop and its settings are read back.
    // The state is set first, so that a reply handled during the wait does
    // not finish the same acquisition again.
    auto finish = [this, &acq] {
        acq.m_acqStatus = ACQ_STOPPED;
        SendRequest(REQ_DISABLE_MCA);
        Wait(20);
        SendRequest(REQ_READBACK_STANDARD);
    };
    bool completed = false;
    if (d.AcqMode == 1) {
        if (d.MCSDone && d.StatMcaEnabled) {
            finish();
            completed = true;
            acq.m_acqStatus = ACQ_STOPPED;
        } else {
            acq.m_acqStatus = !d.MCSDone && d.StatMcaEnabled ? ACQ_ACQUIRING : ACQ_STOPPED;
        }
    } else if (d.StatMcaEnabled && !AnyPresetDone(d)) {
        acq.m_acqStatus = ACQ_ACQUIRING;
    } else {
        if (d.StatMcaEnabled) {
            finish();
            completed = true;
        } else if (d.bPresetTimeSet && before != ACQ_STOPPED && d.dPresetTime <= d.dAccumulationTime) {
            finish();
            completed = repeatRunning;
        }
        acq.m_acqStatus = ACQ_STOPPED;
    }
    if (completed && repeatRunning && acq.m_acqStatus == ACQ_STOPPED) {
        StopTimer(m_timerData);
        OnUpdateDataFromMca();
        OnAcquisitionComplete(0, 0);
    }
    return acq.m_acqStatus;
}

void CMainFrame::RefreshAcquisitionState()
{
    const int state = UpdateAcquisitionState();
    const bool acquiring = state == ACQ_ACQUIRING;
    SetStatusText(0, GetAcqStatusText());
    SetConnectButtonState(state != ACQ_DISCONNECTED);
    SetAcquireButtonState(acquiring);
    // The start/stop item says what it does next, also when the device
    // ended the acquisition by itself.
    SetStartItem(acquiring);
    Call(SpectrumHooks().refreshInfo);
}

std::string CMainFrame::GetAcqStatusText() const
{
    switch (g_Data.acq.m_acqStatus) {
    case ACQ_UNKNOWN: return "Acquisition status unknown";
    case ACQ_DISCONNECTED: return "Dpp device disconnected...";
    case ACQ_STOPPED: return "Acquisition stopped...";
    case ACQ_ACQUIRING: return "Acquisition started...";
    default: return std::string();
    }
}

void CMainFrame::SetAcquisitionMenuText(bool acquiring)
{
    HMENU mca = GetSubMenu(m_hMenu, 2);
    if (!IsMenu(mca) || GetMenuItemCount(mca) < 4)
        return;
    SetStatusText(0, acquiring ? "Acquisition started..." : "Acquisition stopped...");
    SetStartItem(acquiring);
}

void CMainFrame::SetStartItem(bool acquiring)
{
    int pos = -1;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_START, pos))
        owner->ModifyODMenuA(acquiring ? "&Stop Acquisition\tF3" : "&Start Acquisition\tF3", ID_MCA_START,
                             acquiring ? IDB_STOP_ACQ : IDB_START_ACQ);
}

LRESULT CMainFrame::OnExtStartStop(WPARAM, LPARAM)
{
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
    if (Connected())
        SendRequest(REQ_SPECTRUM_STATUS);
    Call(SpectrumHooks().refreshInfo);
}

void CMainFrame::OnDeleteDataResetTime()
{
    CDeviceDataRecord& d = g_Data.deviceData;
    ClearAndReadSpectrum();
    d.strStartTime = NowText();
    d.bStartTimePending = 1;
    OnUpdateDataFromMca();
    const bool acquiring = UpdateAcquisitionState() == ACQ_ACQUIRING;
    SetStatusText(0, GetAcqStatusText());
    SetAcquisitionMenuText(acquiring);
    SetAcquireButtonState(acquiring);
    if (Connected() && !d.StatMcaEnabled && AnyPresetDone(d)) {
        // A finished acquisition: its preset flags go with a second clear.
        platform::SleepMs(200);
        SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
        Wait(200);
        SendRequest(REQ_READBACK_STANDARD);
        Wait(200);
    }
}

void CMainFrame::ClearAndReadSpectrum()
{
    CSpectraList& list = g_Data.spectraList;
    const int remembered = list.m_nActive;
    list.SetActive(0);
    g_Data.acq.ClearData();
    list.SetActive(remembered);
    SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
    if (Connected()) {
        Wait(20);
        if (g_Data.g_nLinkType == LINK_RS232)
            Wait(100);
    }
}

void CMainFrame::RequestSpectrumClear()
{
    SendRequest(REQ_SPECTRUM_STATUS_CLEAR);
}

void CMainFrame::StopTimerAndRequestSpectrum()
{
    StopTimer(m_timerData);
    SendRequest(g_Data.deviceData.bDeltaMode ? REQ_SPECTRUM_STATUS_CLEAR : REQ_SPECTRUM_STATUS);
}

void CMainFrame::OnDeltaMode()
{
    BYTE& delta = g_Data.deviceData.bDeltaMode;
    delta = delta ? 0 : 1;
}

void CMainFrame::OnRepeatMeasureTest()
{
    // The sample-changer and repeat-measurement dialogs come with the
    // measurement procedures.
}

namespace {
const char* StateName(int state)
{
    static const char* const kNames[] = {"UNKNOWN", "DISCONNECTED", "STOPPED", "ACQUIRING"};
    return state >= 0 && state < 4 ? kNames[state] : "";
}
} // namespace

std::string CMainFrame::FormatAcqStateDebug(const std::string& prefix, const std::string& label, int acquire,
                                            const std::string& suffix) const
{
    const int state = g_Data.acq.m_acqStatus;
    char text[512];
    std::snprintf(text, sizeof text, "%s%s m_acqStatus %d %s bAcquire %d %s \r\n%s", prefix.c_str(), label.c_str(),
                  state, StateName(state), acquire, acquire ? "Acquiring" : "Stopped", suffix.c_str());
    return text;
}

std::string CMainFrame::FormatStatusFlagsDebug(const std::string& prefix) const
{
    const CDeviceDataRecord& d = g_Data.deviceData;
    const struct {
        const char* name;
        int value;
    } lines[] = {
        {"StatMcaEnabled", d.StatMcaEnabled}, {"PresetCountExpired", d.PresetCountExpired},
        {"PresetRtDone", d.PresetRtDone},     {"PresetLtDone", d.PresetLtDone},
        {"AcqMode", d.AcqMode},               {"MCSDone", d.MCSDone},
        {"m_acqStatus", g_Data.acq.m_acqStatus},
    };
    std::string text;
    for (const auto& l : lines) {
        char line[128];
        std::snprintf(line, sizeof line, "%s %s %d\r\n", prefix.c_str(), l.name, l.value);
        text += line;
    }
    text += std::string(39, '-') + "\r\n";
    return text;
}

bool CMainFrame::AppendLineToFile(const std::string& path, const std::string& line)
{
    std::FILE* f = std::fopen(path.c_str(), "a+");
    if (!f)
        return false;
    const bool ok = std::fprintf(f, "%s\n", line.c_str()) >= 0;
    return std::fclose(f) == 0 && ok;
}

namespace {
// The values that decide the acquisition state.
std::array<int, 7> StatusSnapshot()
{
    const CDeviceDataRecord& d = g_Data.deviceData;
    return {d.StatMcaEnabled, d.PresetCountExpired, d.PresetRtDone, d.PresetLtDone,
            d.AcqMode,        d.MCSDone,            g_Data.acq.m_acqStatus};
}
} // namespace

void CMainFrame::SaveStatusSnapshot()
{
    const std::array<int, 7> values = StatusSnapshot();
    std::copy(values.begin(), values.end(), m_statusSnapshot);
}

bool CMainFrame::HasStatusChanged() const
{
    const std::array<int, 7> values = StatusSnapshot();
    return !std::equal(values.begin(), values.end(), m_statusSnapshot);
}

// ---------------------------------------------------------------------------
// Device notes

LRESULT CMainFrame::OnReadDeviceNotes(WPARAM, LPARAM)
{
    m_bParseNotesPending = 1;
    SendRequest(REQ_MISC_DATA);
    return 0;
}

bool CMainFrame::ExtractSubString(std::string& out, const char* text, int index, char separator)
{
    out.clear();
    if (!text || index < 0)
        return false;
    const char* start = text;
    for (int i = 0; i < index; ++i) {
        start = std::strchr(start, separator);
        if (!start)
            return false;
        ++start;
    }
    const char* end = std::strchr(start, separator);
    out.assign(start, end ? end : start + std::strlen(start));
    return true;
}

void CMainFrame::ParseDeviceNotes(const std::string& text)
{
    static const char* const kTags[3] = {"<gen>", "<sys>", "<not>"};
    std::string parts[3];
    bool hasLine[3] = {false, false, false};
    bool tagged = false;
    std::string line;
    for (int index = 0; ExtractSubString(line, text.c_str(), index, '\n'); ++index) {
        if (line.size() <= 3)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (line.compare(0, 5, kTags[k]) != 0)
                continue;
            if (hasLine[k])
                parts[k] += '\n';
            parts[k] += line.size() > 5 ? line.substr(5) : std::string();
            hasLine[k] = true;
            tagged = true;
            break;
        }
    }
    CSpectrum* active = g_Data.spectraList.m_pActive;
    if (!tagged || !active)
        return;
    active->m_header.m_strGenNotes = parts[0];
    active->m_header.m_strSysNotes = parts[1];
    active->m_header.m_strNotes = parts[2];
}

LRESULT CMainFrame::OnWriteDeviceNotes(std::string notes)
{
    if (notes.empty())
        return 0;
    m_bMiscDataReceived = 0;
    SendRequest(REQ_MISC_DATA);
    for (int i = 0; i < kNotesReadTries; ++i)
        if (!m_bMiscDataReceived)
            Wait(kNotesReadStepMs);
    if (!m_bMiscDataReceived) {
        // Writing now would blank the title the device keeps beside the
        // notes.
        SetStatusText(0, "Device notes not written: the device did not answer.");
        return 0;
    }
    WriteDeviceNotes(m_strMiscText, notes);
    return 0;
}

void CMainFrame::WriteDeviceNotes(const std::string& first, const std::string& notes)
{
    BYTE block[DPP_MISC_DATA_SIZE] = {};
    std::memcpy(block, first.data(), std::min(first.size(), DPP_MISC_TEXT_SIZE));
    std::memcpy(block + DPP_MISC_NOTES_OFFSET, notes.data(), std::min(notes.size(), DPP_MISC_TEXT_SIZE));
    SendRequestWithData(REQ_WRITE_MISC_DATA, block, sizeof block);
}

void CMainFrame::CopyTextToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(text));
}

std::string CMainFrame::BuildTestNote()
{
    return std::string();
}

void CMainFrame::WriteTestNote()
{
    WriteDeviceNotes("VN2 ATE Test", BuildTestNote());
}

// ---------------------------------------------------------------------------
// USB device change and the links

void CMainFrame::SetLinkPaneText(const std::string& text)
{
    m_wndStatusBar.SetPaneText(2, platform::FromCodePage(text), TRUE);
}

LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM data)
{
    CDppUsb& usb = g_Data.usbLink;
    if (!CDppUsb::IsOwnDeviceEvent(UsbDeviceNotice::Current(data), usb.m_strDevicePath))
        return TRUE;
    if (event == DBT_DEVICEARRIVAL) {
        SetLinkPaneText("");
        SetLinkPaneText("Device Connected. Reconnecting to device.");
        ReconnectUsb();
        g_Data.g_bLinkConnected[LINK_USB] = usb.m_bConnected;
        const std::string text = usb.m_bConnected ? "WinUSB" : "WinUSB - DPP not found.";
        CheckConnection();
        SetConnectButtonState(g_Data.g_bConnected);
        SetLinkPaneText(text);
        RefreshAcquisitionState();
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        SetLinkPaneText("");
        SetLinkPaneText("USB device removal detected.");
        // The handles of the gone device are closed, so that nothing of it
        // stays claimed and the arrival opens it afresh.
        usb.m_bConnected = 0;
        usb.Close();
        g_Data.g_bLinkConnected[LINK_USB] = 0;
        g_Data.g_nConnState = CONN_NONE;
        CheckConnection();
        SetConnectButtonState(g_Data.g_bConnected);
        SetLinkPaneText("Device Removed");
        SetStatusText(1, "");
        RefreshAcquisitionState();
    }
    return TRUE;
}

void CMainFrame::CloseAllLinks()
{
    Trace("CloseAllLinks");
    CDppUsb& usb = g_Data.usbLink;
    usb.m_bConnected = 0;
    usb.Close();
    usb.UnregisterNotification();
    // Joins the serial reader, so that no byte arrives after this.
    g_Data.serialLink.ClosePort();
    if (g_Data.socketLink.IsOpen())
        g_Data.socketLink.CloseSocket();
}

void CMainFrame::ReconnectUsb()
{
    CDppUsb& usb = g_Data.usbLink;
    usb.Connect(usb.m_nSelectedDevice - 1);
}

int CMainFrame::GetUsbDeviceSerial()
{
    CDppUsb& usb = g_Data.usbLink;
    CDppPacketIo& io = g_Data.packetIo;
    usb.m_bConnected = 0;
    usb.Close();
    usb.UnregisterNotification();
    g_Data.g_bLinkConnected[LINK_USB] = 0;
    if (usb.Connect(usb.m_nSelectedDevice - 1) == 1)
        g_Data.g_nLinkType = LINK_USB;
    if (!usb.m_bConnected) {
        g_Data.g_bLinkConnected[LINK_USB] = 0;
        return 0;
    }
    g_Data.g_bLinkConnected[LINK_USB] = 1;
    if (!g_Data.packetBuilder.BuildRequest(io.m_txPacket, REQ_NETFINDER_PACKET)
        || !io.SendUsb(io.m_txPacket, usb, io.m_rxBuffer))
        return 0;
    CNetFinder finder;
    if (!finder.ParseIdentityPacket(io.m_rxBuffer, static_cast<std::size_t>(io.m_nUsbReceived)))
        return 0;
    char link[64];
    std::snprintf(link, sizeof link, "USB Device %d of %d", usb.m_nSelectedDevice, usb.m_nDeviceCount);
    const std::string entry = CNetFinder::GetLinkEntryText(finder.m_entries[0], link);
    const std::size_t mark = entry.find(NETFINDER_SERIAL_MARK);
    if (mark == std::string::npos || CNetFinder::RefusesConnection(entry))
        return 0;
    const std::size_t start = mark + std::strlen(NETFINDER_SERIAL_MARK);
    const std::size_t end = entry.find("\r\n", start);
    return std::atoi(entry.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

void CMainFrame::ConnectUsbBySerial(int serial)
{
    Trace("ConnectUsbBySerial", std::to_string(serial));
    CDppUsb& usb = g_Data.usbLink;
    g_Data.g_nLinkType = LINK_USB;
    const int count = usb.CountDevices();
    usb.m_nDeviceCount = count;
    for (int number = 1; number <= count; ++number) {
        usb.m_nSelectedDevice = number;
        if (GetUsbDeviceSerial() != serial)
            continue;
        const std::string text = usb.m_bConnected ? "WinUSB" : "";
        CheckConnection();
        SetConnectButtonState(g_Data.g_bConnected);
        if (g_Data.g_bConnected) {
            OnAutoscaleVertical();
            OnFullHorizontalRange();
            SendRequest(REQ_SPECTRUM_STATUS);
            SetLinkPaneText(text);
        } else {
            SetLinkPaneText("Set Communications");
        }
        return;
    }
    // No unit has that serial number: none stays connected, so that the
    // program never works with another unit than the one asked for.
    usb.m_bConnected = 0;
    usb.Close();
    usb.UnregisterNotification();
    g_Data.g_bLinkConnected[LINK_USB] = 0;
    CheckConnection();
    SetConnectButtonState(g_Data.g_bConnected);
    SetLinkPaneText("WinUSB - DPP S/N " + std::to_string(serial) + " not found.");
}

int CMainFrame::CheckConnection()
{
    CGlobalData& hub = g_Data;
    if (hub.g_nLinkType >= LINK_TYPE_COUNT) {
        hub.g_bConnected = 0;
        return 0;
    }
    hub.g_bConnected = hub.g_bLinkConnected[hub.g_nLinkType];
    if (hub.g_bConnected) {
        SendRequest(REQ_STATUS);
        Wait(500);
    }
    // The model comes from a status that really arrived; before the first
    // one, the model remembered in the profile stays.
    if (m_bStatusSeen) {
        const int model = hub.dppStatus.DeviceType + DPP_MODEL_CODE_OFFSET;
        hub.deviceData.nModelCode = model;
        if (CSProfile* p = hub.pProfile) {
            p->device_type = model;
            p->strDeviceModelName = CGlobalData::GetDeviceModelName(static_cast<unsigned>(model));
        }
    }
    hub.g_nConnState = hub.g_bConnected + 2 * hub.g_nLinkType;
    SetStatusText(1, "");
    ::PostMessageText(GetSafeHwnd(), WM_SET_STATUS_TEXT, 1, 0, std::string());
    return hub.g_bConnected;
}

void CMainFrame::AttachUsbNotifications()
{
    g_Data.usbLink.SetNotifyWindow(GetSafeHwnd());
    g_Data.usbLink.m_bConnected = 0;
}

// ---------------------------------------------------------------------------
// Requests for other windows

LRESULT CMainFrame::OnSendConfiguration(WPARAM, LPARAM)
{
    CGlobalData& hub = g_Data;
    if (Connected()) {
        if (hub.bPendingConfigFull) {
            SendRequest(REQ_CONFIG_TEXT_FILTERED);
            hub.bPendingConfigFull = 0;
        } else if (hub.bPendingConfigPartial) {
            SendRequest(REQ_CONFIG_TEXT);
            hub.bPendingConfigPartial = 0;
        }
    }
    if (Connected()) {
        Wait(100);
        SendRequest(REQ_READBACK_STANDARD);
        Wait(20);
        RequestPaCalibration(true);
    }
    return 0;
}

namespace {

// A read-back whose reply goes to the purpose the flag names.
void AskReadback(CMainFrame& frame, int& purpose, int kind)
{
    if (!Connected())
        return;
    purpose = 1;
    frame.SendRequest(kind);
}

} // namespace

LRESULT CMainFrame::OnReadbackConfiguration(WPARAM, LPARAM)
{
    AskReadback(*this, g_Data.deviceData.bReadbackToText, REQ_READBACK_FULL);
    return 0;
}

LRESULT CMainFrame::OnReadbackSetting(WPARAM, LPARAM)
{
    AskReadback(*this, g_Data.deviceData.bReadbackToText, REQ_READBACK_PENDING);
    return 0;
}

LRESULT CMainFrame::OnReadbackSca(WPARAM, LPARAM)
{
    AskReadback(*this, g_Data.deviceData.bScaReadback, REQ_READBACK_SCA);
    return 0;
}

LRESULT CMainFrame::OnRequestDiagnostics(WPARAM, LPARAM)
{
    RequestDiagnostics();
    return 0;
}

std::optional<std::string> CMainFrame::ReadConfigurationForFile()
{
    CGlobalData& hub = g_Data;
    hub.strReadbackSaveText.clear();
    if (Connected()) {
        auto ask = [this, &hub] {
            hub.strReadbackSaveText.clear();
            hub.bPendingConfigFull = 0;
            hub.deviceData.bReadbackForFile = 1;
            OnReadbackConfiguration(0, 0);
        };
        ask();
        // A repeat run asks twice.
        if (hub.pProfile && hub.pProfile->m_bRepeatRunning) {
            Wait(500);
            ask();
        }
    }
    Wait(500);
    if (!hub.bPendingConfigFull)
        return std::nullopt;
    return hub.strReadbackSaveText;
}

std::optional<std::string> CMainFrame::ReadConfigurationForPrint()
{
    CGlobalData& hub = g_Data;
    // Only a read-back asked for this printout counts: an earlier one (or
    // none at all while not connected) is never taken for the device's
    // configuration now.
    bool asked = false;
    if (Connected()) {
        hub.bPendingConfigFull = 0;
        hub.deviceData.bReadbackForPrint = 1;
        OnReadbackConfiguration(0, 0);
        asked = true;
    }
    Wait(500);
    std::optional<std::string> text;
    if (asked && hub.bPendingConfigFull && !hub.deviceData.bReadbackForPrint)
        text = hub.strReadbackText;
    hub.deviceData.bReadbackForPrint = 0;
    return text;
}

void CMainFrame::RequestDiagnostics()
{
    if (!Connected())
        return;
    g_Data.strDiagnosticsText.clear();
    g_Data.bDiagnosticsReady = 0;
    SendRequest(REQ_DIAGNOSTIC_DATA);
}

void CMainFrame::RequestMiscData()
{
    SendRequest(REQ_MISC_DATA);
}

void CMainFrame::SendFilteredConfiguration()
{
    SendRequest(REQ_CONFIG_TEXT_FILTERED);
}

LRESULT CMainFrame::OnArmScopeTrigger(WPARAM, LPARAM)
{
    SendRequest(REQ_ARM_SCOPE_TRIGGER);
    return 0;
}

LRESULT CMainFrame::OnScopePoll(WPARAM, LPARAM)
{
    if (!Connected() || !ScopeWindowOpen() || !g_Data.bNoiseTestActive)
        return 0;
    m_bAckSeen = 0;
    SendRequest(REQ_AUX_SCOPE_TRIGGER);
    const std::int64_t start = platform::MonotonicMicros();
    // Over RS-232 and UDP the acknowledge is handled inside this loop.
    while (!m_bAckSeen && ElapsedMicroseconds(start) < kScopeAckWaitMicros) {
    }
    WaitMicroseconds(kScopeSettleMicros);
    SendRequest(REQ_SCOPE_DATA_REARM);
    return 0;
}

void CMainFrame::OnScopePollTimer()
{
    if (!Connected() || !ScopeWindowOpen() || !g_Data.bNoiseTestActive || m_bScopePollBusy)
        return;
    m_bScopePollBusy = 1;
    if (m_scopeNoiseRunStarted && m_scopeNoiseRunStarted())
        OnScopePoll(0, 0);
    m_bScopePollBusy = 0;
}

double CMainFrame::WaitMicroseconds(double microseconds)
{
    const std::int64_t start = platform::MonotonicMicros();
    double elapsed;
    do {
        elapsed = static_cast<double>(platform::MonotonicMicros() - start);
        platform::PumpPending();
    } while (elapsed < microseconds);
    return elapsed;
}

double CMainFrame::ElapsedMicroseconds(std::int64_t startMicros)
{
    const double elapsed = static_cast<double>(platform::MonotonicMicros() - startMicros);
    platform::PumpPending();
    return elapsed;
}

void CMainFrame::OnDppSetup()
{
    CGlobalData& hub = g_Data;
    // The noise test goes on while the modal configuration window runs.
    const bool poll = Connected() && hub.bNoiseTestActive;
    if (poll) {
        m_bScopePollBusy = 0;
        StartTimer(m_timerScopePoll);
    }
    hub.deviceData.bClock80MHzForSetup = hub.deviceData.bClock80MHz;
    if (m_runDppConfigWindow)
        m_runDppConfigWindow();
    // The timer serves this run of the window only.
    if (poll)
        StopTimer(m_timerScopePoll);
}

// ---------------------------------------------------------------------------
// The device's pulse-amplitude calibration

void CMainFrame::RequestPaCalibration(bool checkFirst)
{
    CPaCalDevice d;
    d.connected = Connected();
    d.deviceType = DeviceType();
    d.usePaCal = g_Data.pProfile ? g_Data.pProfile->use_orveld_pa_cal : 0;
    d.optionCode = g_Data.dppStatus.OptionCode;
    d.channelCount = g_Data.deviceData.nChannelCount;
    d.gainA = g_Data.deviceData.strGainA;
    if (!m_paCalibration.ShouldRequestPaCalibration(checkFirst, d))
        return;
    SendRequest(REQ_READBACK_STANDARD);
    Wait(20);
    SendRequest(REQ_CALIBRATION_DATA);
}

void CMainFrame::ApplyPaCalibration(int groupOffset, const double values[8])
{
    // The values were asked for the live spectrum.
    CSpectraList& list = g_Data.spectraList;
    m_paCalibration.ApplyPaCalibration(list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr, groupOffset, values,
                                       g_Data.deviceData.nChannelCount,
                                       g_Data.pProfile ? g_Data.pProfile->m_nCalibEquationType : 1);
}

