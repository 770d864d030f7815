// Connecting to the device: the operator's Connect (and the automatic
// connect one second after start-up) closes every link, lets the operator
// choose one in the connection dialog, reopens it with this window as its
// owner, checks that a device answers and brings the shown acquisition state
// in line with the device - resuming the polling of a device that is
// already acquiring.
//
// UI thread only. The waits pump messages: replies, timer ticks and other
// commands are handled in the middle of the sequence.
#include "app/MainFrame.h"

#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "device/LinkTypes.h"
#include "device/dialogs/SelectTQ4.h"
#include "hub/GlobalData.h"
#include "platform/Clock.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/WaitDialog.h"

#include <cstdio>

namespace {

// Status requests while waiting for the device's first status, and the wait
// after each.
constexpr int kFirstStatusTries = 20;
constexpr DWORD kFirstStatusWaitMs = 500;

bool Connected()
{
    return g_Data.g_bConnected != 0;
}

} // namespace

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
    m_bConnecting = 1;
    CWaitTimer wait;
    cWaitDialog busy;
    CGlobalData& hub = g_Data;
    CDeviceDataRecord& d = hub.deviceData;
    CAcq& acq = hub.acq;

    if (CSProfile* p = hub.pProfile) {
        p->m_nRepeatStep = 0;
        p->m_bRepeatRunning = 0;
    }

    SelectCommunications();
    wait.Wait(200);

    if (Connected()) {
        OnAutoscaleVertical();
        OnFullHorizontalRange();
        SendRequest(REQ_READBACK_STANDARD);
        if (hub.g_nLinkType == LINK_RS232 || hub.g_nLinkType == LINK_ETHERNET) {
            // Over USB every reply is handled inside its request.
            wait.Wait(hub.g_nLinkType == LINK_RS232 ? 500 : 200);
            SendRequest(REQ_STATUS);
            wait.Wait(100);
            SendRequest(REQ_READBACK_STANDARD);
            wait.Wait(100);
        }
    }

    wait.Wait(200);
    UpdateAcquisitionState();
    wait.Wait(200);
    const int earlier = acq.m_acqStatus;

    if (Connected()) {
        if (CSProfile* p = hub.pProfile)
            p->CurrentInterface = hub.g_nLinkType;
        if (acq.m_acqStatus == ACQ_ACQUIRING) {
            // The device was acquiring already: this program polls it again.
            OnUpdateDataFromMca();
            StartStopAcquisition(false);
        } else if (acq.m_acqStatus == ACQ_STOPPED) {
            OnUpdateDataFromMca();
            wait.Wait(200);
            OnUpdateDataFromMca();
            wait.Wait(200);
        }
    } else {
        acq.m_acqStatus = ACQ_DISCONNECTED;
    }

    if (Connected()) {
        const int state = acq.m_acqStatus;
        if (state != earlier || (state == ACQ_ACQUIRING && !m_timerData.running)) {
            wait.Wait(200);
            OnUpdateDataFromMca();
            wait.Wait(200);
        } else if (state == ACQ_STOPPED && d.nSerialNumber == 0) {
            // No status has come yet: ask for one a while, showing that the
            // program is busy.
            busy.m_strText = "Reading spectrum...please wait";
            busy.Show();
            for (int i = 0; i < kFirstStatusTries && d.nSerialNumber == 0; ++i) {
                SendRequest(REQ_STATUS);
                wait.Wait(kFirstStatusWaitMs);
            }
            busy.Close();
            if (d.nSerialNumber != 0) {
                if (d.StatMcaEnabled) {
                    SendRequest(REQ_READBACK_STANDARD);
                    wait.Wait(100);
                    if (d.StatMcaEnabled && UpdateAcquisitionState() == ACQ_ACQUIRING) {
                        OnUpdateDataFromMca();
                        StartStopAcquisition(false);
                    }
                } else {
                    OnUpdateDataFromMca();
                    wait.Wait(200);
                }
            }
        }
    } else {
        // Not connected, and the window says so.
        RefreshAcquisitionState();
    }

    if (const auto& invalidate = SpectrumHooks().invalidateInfo)
        invalidate();
    m_bConnecting = 0;
}

void CMainFrame::SelectCommunications()
{
    CGlobalData& hub = g_Data;
    CWaitTimer wait;
    cWaitDialog busy;
    CSelectTQ4 dialog(this);

    busy.m_strText = "Adjusting Communications...please wait";
    busy.Show();
    std::string status = "Select Communications";
    if (m_timerData.running) {
        StopTimer(m_timerData);
        wait.Wait(1000);
    }
    CloseAllLinks();
    wait.Wait(200);
    busy.Close();

    for (int& linked : hub.g_bLinkConnected)
        linked = 0;
    if (dialog.DoModal() != IDOK) {
        // The links are closed: the program is not connected, and shows it.
        CheckConnection();
        SetConnectButtonState(FALSE);
        SetLinkPaneText("Set Communications");
        return;
    }

    CSProfile* p = hub.pProfile;
    switch (hub.g_nLinkType) {
    case LINK_RS232:
        if (hub.g_bLinkConnected[LINK_RS232]) {
            CDppComm& serial = hub.serialLink;
            platform::SleepMs(100);
            if (serial.IsOpen())
                serial.ClosePort();
            platform::SleepMs(100);
            if (!serial.IsOpen()) {
                const int port = p ? p->ComPort : 1;
                const int baud = p ? p->baud_rate : 115200;
                if (serial.OpenPort(GetSafeHwnd(), port, baud, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER))
                    serial.StartReaderThread();
            }
            platform::SleepMs(100);
            if (serial.IsOpen()) {
                char text[32];
                std::snprintf(text, sizeof text, "RS232 - COM%d", serial.GetPortNumber());
                status = text;
            } else {
                // Found, but the port cannot be had again: not connected.
                hub.g_bLinkConnected[LINK_RS232] = 0;
            }
            platform::SleepMs(100);
        }
        break;
    case LINK_USB:
        if (hub.usbLink.m_bConnected)
            status = "WinUSB";
        break;
    case LINK_ETHERNET:
        if (hub.g_bLinkConnected[LINK_ETHERNET]) {
            status = "IP " + hub.strNetDeviceText;
            CDppSocket& socket = hub.socketLink;
            socket.CloseSocket();
            if (!socket.OpenSocket(GetSafeHwnd()))
                hub.g_bLinkConnected[LINK_ETHERNET] = 0;
            socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
        }
        break;
    default:
        break;
    }

    CheckConnection();
    SetConnectButtonState(hub.g_bConnected);
    if (Connected()) {
        if (p && p->device_type == MODEL_ORVELD)
            RequestPaCalibration(false);
        SendRequest(REQ_SPECTRUM_STATUS);
        SetLinkPaneText(status);
    } else {
        SetLinkPaneText("Set Communications");
    }
}
