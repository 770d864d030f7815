// The acquisition session's connecting: the link chosen opened and the
// device asked what it is, the state brought in line with it, the USB
// device's coming and going, and every link closed.
#include "device/AcqSession.h"

#include "device/AcqSessionParts.h"
#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/CountRate.h"
#include "device/DeviceModelName.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "device/PendingConfig.h"
#include "device/RepeatRunListener.h"
#include "platform/Clock.h"
#include "platform/UsbBackend.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/Wait.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

using namespace acqsession;

// ---------------------------------------------------------------------------
// USB device change and the links

LRESULT CAcqSession::OnDeviceChange(WPARAM event, LPARAM data)
{
    CDppUsb& usb = m_state.usbLink;
    if (!CDppUsb::IsOwnDeviceEvent(UsbDeviceNotice::Current(data), usb.m_strDevicePath))
        return TRUE;
    CAcqSessionSeam& windows = Windows();
    if (event == DBT_DEVICEARRIVAL) {
        windows.LinkDescribed("");
        windows.LinkDescribed("Device Connected. Reconnecting to device.");
        ReconnectUsb();
        m_state.bLinkConnected[LINK_USB] = usb.m_bConnected;
        const std::string text = usb.m_bConnected ? "WinUSB" : "WinUSB - DPP not found.";
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        windows.LinkDescribed(text);
        RefreshAcquisitionState();
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        windows.LinkDescribed("");
        windows.LinkDescribed("USB device removal detected.");
        // The handles of the gone device are closed, so that nothing of it
        // stays claimed and the arrival opens it afresh.
        usb.m_bConnected = 0;
        usb.Close();
        m_state.bLinkConnected[LINK_USB] = 0;
        m_state.nConnState = CONN_NONE;
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        windows.LinkDescribed("Device Removed");
        windows.ConnectionChanged();
        RefreshAcquisitionState();
        windows.PostAnnouncement(
            DeviceWarning("The USB device " + usb.m_strDevicePath
                          + " has been removed: the program is not connected to it.\n\n"
                            "It is connected again when it is plugged back in, or use MCA/Connect (F2)."));
    }
    return TRUE;
}

void CAcqSession::CloseAllLinks()
{
    // What was queued for the device that goes is not sent to the next, and
    // nothing is owed by it.
    m_configQueue.Clear();
    m_ledger.Forget();
    StopTimer(m_timerWatchdog);
    m_nUnansweredSinceMicros = 0;
    m_bNotResponding = 0;
    // A new connect takes the unit it finds, with its data.
    ReleaseLiveData(false);
    m_unit = {};
    m_strUnitConfiguration.clear();
    m_strReadConfiguration.clear();
    m_nUnitConfigurationSerial = 0;
    m_bWentBackOnce = false;
    m_bFinalSpectrumMissing = 0;
    m_bSpectrumDeferred = false;
    m_bClearedSpectrumDue = false;
    m_bAnsweredAgain = false;
    CloseUsbDevice();
    // Joins the serial reader, so that no byte arrives after this.
    m_state.serialLink.ClosePort();
    if (m_state.socketLink.IsOpen())
        m_state.socketLink.CloseSocket();
}

void CAcqSession::ReconnectUsb()
{
    CDppUsb& usb = m_state.usbLink;
    usb.Connect(usb.m_nSelectedDevice - 1);
}

int CAcqSession::GetUsbDeviceSerial()
{
    CDppUsb& usb = m_state.usbLink;
    CloseUsbDevice();
    m_state.bLinkConnected[LINK_USB] = 0;
    if (usb.Connect(usb.m_nSelectedDevice - 1) == 1)
        m_state.nLinkType = LINK_USB;
    if (!usb.m_bConnected) {
        m_state.bLinkConnected[LINK_USB] = 0;
        return 0;
    }
    m_state.bLinkConnected[LINK_USB] = 1;
    const std::vector<BYTE> reply = ProbeUsbDevice();
    CNetFinder finder;
    if (reply.empty() || !finder.ParseIdentityPacket(reply.data(), reply.size()))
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

void CAcqSession::ConnectUsbBySerial(int serial)
{
    CDppUsb& usb = m_state.usbLink;
    CAcqSessionSeam& windows = Windows();
    m_state.nLinkType = LINK_USB;
    const int count = CountUsbDevices();
    for (int number = 1; number <= count; ++number) {
        usb.m_nSelectedDevice = number;
        if (GetUsbDeviceSerial() != serial)
            continue;
        const std::string text = usb.m_bConnected ? "WinUSB" : "";
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        if (IsConnected()) {
            windows.WholeSpectrumDue();
            SendRequest(REQ_SPECTRUM_STATUS);
            windows.LinkDescribed(text);
        } else {
            windows.LinkDescribed("Set Communications");
        }
        return;
    }
    // No unit has that serial number: none stays connected, so that the
    // program never works with another unit than the one asked for.
    CloseUsbDevice();
    m_state.bLinkConnected[LINK_USB] = 0;
    CheckConnection();
    windows.ConnectedChanged(IsConnected());
    windows.LinkDescribed("WinUSB - DPP S/N " + std::to_string(serial) + " not found.");
}

int CAcqSession::CheckConnection()
{
    CDeviceState& p = m_state;
    if (p.nLinkType >= LINK_TYPE_COUNT) {
        p.bConnected = 0;
        return 0;
    }
    p.bConnected = p.bLinkConnected[p.nLinkType];
    if (!p.bConnected)
        m_configQueue.Clear();
    if (p.bConnected) {
        SendRequest(REQ_STATUS);
        Wait(500);
    }
    // The model comes from a status that really arrived; before the first
    // one, the model remembered in the profile stays. A status that comes
    // later brings its model with it.
    if (m_bStatusSeen)
        TakeModelFromStatus();
    p.nConnState = p.bConnected + 2 * p.nLinkType;
    FollowConnectionWithWatchdog();
    Windows().ConnectionChanged();
    Windows().PostConnectionChanged();
    return p.bConnected;
}

// ---------------------------------------------------------------------------
// Connecting

void CAcqSession::ConnectChosenLink()
{
    const BusyScope busy(*this);
    const HWND owner = GetSafeHwnd();
    CDeviceState& dev = m_state;
    CSProfile* p = m_pProfile;
    std::string status = "Select Communications";
    switch (dev.nLinkType) {
    case LINK_RS232:
        if (dev.bLinkConnected[LINK_RS232]) {
            CDppComm& serial = dev.serialLink;
            platform::SleepMs(100);
            if (serial.IsOpen())
                serial.ClosePort();
            platform::SleepMs(100);
            if (!serial.IsOpen()) {
                const int port = p ? p->ComPort : 1;
                const int baud = p ? p->baud_rate : 115200;
                if (serial.OpenPort(owner, port, baud, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER))
                    serial.StartReaderThread();
            }
            platform::SleepMs(100);
            if (serial.IsOpen()) {
                char text[32];
                std::snprintf(text, sizeof text, "RS232 - COM%d", serial.GetPortNumber());
                status = text;
            } else {
                // Found, but the port cannot be had again: not connected.
                dev.bLinkConnected[LINK_RS232] = 0;
            }
            platform::SleepMs(100);
        }
        break;
    case LINK_USB:
        if (dev.usbLink.m_bConnected)
            status = "WinUSB";
        break;
    case LINK_ETHERNET:
        if (dev.bLinkConnected[LINK_ETHERNET]) {
            status = "IP " + dev.strNetDeviceText;
            CDppSocket& socket = dev.socketLink;
            socket.CloseSocket();
            if (!socket.OpenSocket(owner))
                dev.bLinkConnected[LINK_ETHERNET] = 0;
            socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
        }
        break;
    default:
        break;
    }

    CheckConnection();
    Windows().ConnectedChanged(IsConnected());
    if (IsConnected()) {
        if (p && p->device_type == MODEL_ORVELD)
            RequestPaCalibration(false);
        m_nConnectMark = m_ledger.LastTicket();
        SendRequest(REQ_SPECTRUM_STATUS);
        Windows().LinkDescribed(status);
    } else {
        Windows().LinkDescribed("Set Communications");
    }
}

void CAcqSession::ResumeAfterConnect()
{
    const BusyScope busy(*this);
    CDeviceState& dev = m_state;
    CDeviceDataRecord& d = dev.deviceData;
    CAcq& acq = m_acq;

    if (IsConnected()) {
        Windows().WholeSpectrumDue();
        // The connect asked for the spectrum: over the serial line it is let
        // in before the next request, which would throw it away.
        if (dev.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        SendRequest(REQ_READBACK_STANDARD);
        if (dev.nLinkType == LINK_RS232 || dev.nLinkType == LINK_ETHERNET) {
            // Over USB every reply is handled inside its request.
            Wait(dev.nLinkType == LINK_RS232 ? 500 : 200);
            SendRequest(REQ_STATUS);
            Wait(100);
            SendRequest(REQ_READBACK_STANDARD);
            Wait(100);
        }
        // A reply lost on the way would leave another model's name and
        // settings shown for the whole run, and the state below would be
        // taken from no status at all.
        AskAgainUntilAnswered(REQ_STATUS, m_nLastStatusTicket, m_nConnectMark);
        AskAgainUntilAnswered(REQ_READBACK_STANDARD, m_nLastReadbackTicket, m_nConnectMark);
    }

    Wait(200);
    UpdateAcquisitionState();
    Wait(200);
    const int earlier = acq.m_acqStatus;

    if (IsConnected()) {
        if (CSProfile* p = m_pProfile)
            p->CurrentInterface = dev.nLinkType;
        if (acq.m_acqStatus == ACQ_ACQUIRING) {
            // The device was acquiring already: this program polls it again.
            UpdateDataFromMca();
            StartStopAcquisition(false);
        } else if (acq.m_acqStatus == ACQ_STOPPED) {
            UpdateDataFromMca();
            Wait(200);
            UpdateDataFromMca();
            Wait(200);
        }
    } else {
        acq.m_acqStatus = ACQ_DISCONNECTED;
    }

    if (!IsConnected()) {
        // Not connected, and the windows say so.
        RefreshAcquisitionState();
        return;
    }
    const int state = acq.m_acqStatus;
    if (state != earlier || (state == ACQ_ACQUIRING && !m_timerData.running)) {
        Wait(200);
        UpdateDataFromMca();
        Wait(200);
    } else if (state == ACQ_STOPPED && d.nSerialNumber == 0) {
        // No status has come yet: ask for one a while, showing that the
        // program is busy.
        Windows().WaitBegins("Reading spectrum...please wait");
        for (int i = 0; i < kFirstStatusTries && d.nSerialNumber == 0; ++i) {
            SendRequest(REQ_STATUS);
            Wait(kFirstStatusWaitMs);
        }
        Windows().WaitEnds();
        if (d.nSerialNumber != 0) {
            if (d.StatMcaEnabled) {
                SendRequest(REQ_READBACK_STANDARD);
                Wait(100);
                if (d.StatMcaEnabled && UpdateAcquisitionState() == ACQ_ACQUIRING) {
                    UpdateDataFromMca();
                    StartStopAcquisition(false);
                }
            } else {
                UpdateDataFromMca();
                Wait(200);
            }
        }
    }
}
