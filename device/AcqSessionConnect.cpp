// The acquisition session's connecting: the link chosen opened and the
// device asked what it is, the state brought in line with it, the USB
// device's coming and going, and every link closed.
#include "device/AcqSession.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/DppComm.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "platform/Clock.h"
#include "platform/UsbDeviceWatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

using acqsession::DeviceWarning;
using acqsession::kAskAgain;

namespace {

// After a connect the device's first status is asked for this long while
// none has come.
constexpr std::int64_t kFirstStatusForMicros = 10000000;

} // namespace

// ---------------------------------------------------------------------------
// USB device change and the links

LRESULT CAcqSession::OnDeviceChange(WPARAM event, LPARAM data)
{
    CDppUsb& usb = m_state.usbLink;
    if (!CDppUsb::IsOwnDeviceEvent(UsbDeviceNotice::Current(data), usb.m_strDevicePath))
        return TRUE;
    CAcqSessionSeam& windows = m_parts.Windows();
    if (event == DBT_DEVICEARRIVAL) {
        windows.LinkDescribed("");
        windows.LinkDescribed("Device Connected. Reconnecting to device.");
        ReconnectUsb();
        m_state.bLinkConnected[LINK_USB] = usb.m_bConnected;
        const std::string text = usb.m_bConnected ? "WinUSB" : "WinUSB - DPP not found.";
        CheckConnection();
        windows.ConnectedChanged(IsConnected());
        windows.LinkDescribed(text);
        m_acquisition.RefreshState();
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        const bool wasInUse = IsConnected() && m_state.nLinkType == LINK_USB;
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
        m_acquisition.RefreshState();
        const std::string removed = "The USB device " + usb.m_strDevicePath
                                    + " has been removed: the program is not connected to it.";
        TellLinkClosed(wasInUse, removed, "It is connected again when it is plugged back in, or use MCA/Connect (F2).",
                       "\n\n");
    }
    return TRUE;
}

void CAcqSession::CloseAllLinks()
{
    // What was queued for the device that goes is not sent to the next, and
    // nothing is owed by it; nothing goes out until a link is chosen and
    // checked again (a command given while the connection dialog is open is
    // refused, not sent through the socket its search opens).
    m_state.bConnected = 0;
    m_queue.Clear();
    m_channel.Reset();
    m_timerWatchdog.Stop(*this);
    m_parts.notResponding = false;
    m_nSilentLosses = 0;
    // A new connect takes the unit it finds, with its data.
    ReleaseLiveData(nullptr);
    m_units.Forget();
    m_readbacks.LinkClosed();
    m_acquisition.LinkClosed();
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
    CAcqSessionSeam& windows = m_parts.Windows();
    m_state.nLinkType = LINK_USB;
    const int count = CountUsbDevices();
    for (int number = 1; number <= count; ++number) {
        usb.m_nSelectedDevice = number;
        if (GetUsbDeviceSerial() != serial)
            continue;
        const std::string text = usb.m_bConnected ? "WinUSB" : "";
        UseChosenLink();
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
    if (!p.bConnected) {
        // Nothing queued goes to a device that is not there.
        m_queue.Clear();
        m_channel.Reset();
        m_acquisition.LinkClosed();
    } else {
        SendRequest(REQ_STATUS);
    }
    // The model comes from a status that really arrived; before the first
    // one, the model remembered in the profile stays. A status that comes
    // later brings its model with it.
    if (m_bStatusSeen)
        TakeModelFromStatus();
    p.nConnState = p.bConnected + 2 * p.nLinkType;
    FollowConnectionWithWatchdog();
    m_parts.Windows().ConnectionChanged();
    m_parts.Windows().PostConnectionChanged();
    return p.bConnected;
}

void CAcqSession::UseChosenLink()
{
    m_channel.Reset();
    m_channel.UseLink(m_state.nLinkType, m_pProfile ? m_pProfile->baud_rate : 0);
}

// ---------------------------------------------------------------------------
// Connecting

void CAcqSession::ConnectChosenLink()
{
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

    UseChosenLink();
    CheckConnection();
    m_parts.Windows().ConnectedChanged(IsConnected());
    if (IsConnected()) {
        if (p && p->device_type == MODEL_ORVELD)
            RequestPaCalibration(false);
        SendRequest(REQ_SPECTRUM_STATUS);
        m_parts.Windows().LinkDescribed(status);
    } else {
        m_parts.Windows().LinkDescribed("Set Communications");
    }
}

void CAcqSession::ResumeAfterConnect()
{
    if (!IsConnected()) {
        // Not connected, and the windows say so.
        m_parts.acq.m_acqStatus = ACQ_DISCONNECTED;
        m_acquisition.RefreshState();
        return;
    }
    m_parts.Windows().WholeSpectrumDue();
    CDeviceJob job("Connect");
    // A reply lost on the way would leave another model's name and settings
    // shown for the whole run, and the state below would be taken from no
    // status at all: each is asked again while none comes.
    m_parts.AskUntilAnswered(job, REQ_READBACK_STANDARD, CAskOptions::For(ReadbackPurpose::Values), kAskAgain + 1);
    // Over the serial line and UDP the status, and the settings once more
    // after it (over USB the connect's own requests were answered at once).
    if (m_state.nLinkType != LINK_USB) {
        m_parts.AskUntilAnswered(job, REQ_STATUS, CAskOptions{}, kAskAgain + 1);
        m_parts.AskUntilAnswered(job, REQ_READBACK_STANDARD, CAskOptions::For(ReadbackPurpose::Values),
                                 kAskAgain + 1);
    }
    auto earlier = std::make_shared<int>(ACQ_UNKNOWN);
    job.Do([this, earlier](CDeviceJob& j) {
        m_acquisition.UpdateState();
        *earlier = m_parts.acq.m_acqStatus;
        if (CSProfile* p = m_pProfile)
            p->CurrentInterface = m_state.nLinkType;
        if (*earlier == ACQ_ACQUIRING) {
            // The device was acquiring already: this program polls it again.
            m_acquisition.AddPollStep(j, REQ_SPECTRUM_STATUS);
            m_acquisition.AddStartSteps(j);
        } else if (*earlier == ACQ_STOPPED) {
            m_acquisition.AddPollStep(j, REQ_SPECTRUM_STATUS);
        }
    });
    auto waitShown = std::make_shared<bool>(false);
    job.Do([this, earlier, waitShown](CDeviceJob& j) {
        if (!IsConnected())
            return;
        const int state = m_parts.acq.m_acqStatus;
        if (state != *earlier || (state == ACQ_ACQUIRING && !IsPolling())) {
            m_acquisition.AddPollStep(j, REQ_SPECTRUM_STATUS);
            return;
        }
        if (state != ACQ_STOPPED || m_state.deviceData.nSerialNumber != 0)
            return;
        // No status has come yet: ask for one a while, showing that the
        // program is busy.
        m_parts.Windows().WaitBegins("Reading spectrum...please wait");
        *waitShown = true;
        AddFirstStatusAsk(j, platform::MonotonicMicros() + kFirstStatusForMicros, waitShown);
    });
    job.OnDropped([this, waitShown] {
        if (std::exchange(*waitShown, false))
            m_parts.Windows().WaitEnds();
    });
    m_queue.Add(std::move(job));
}

void CAcqSession::AddFirstStatusAsk(CDeviceJob& job, std::int64_t untilMicros, std::shared_ptr<bool> waitShown)
{
    job.Ask(REQ_STATUS, m_parts.Request(REQ_STATUS),
            [this, untilMicros, waitShown](CDeviceJob& j, const CAskOutcome&) {
                const CDeviceDataRecord& d = m_state.deviceData;
                if (d.nSerialNumber == 0 && IsConnected() && platform::MonotonicMicros() < untilMicros) {
                    AddFirstStatusAsk(j, untilMicros, waitShown);
                    return;
                }
                if (std::exchange(*waitShown, false))
                    m_parts.Windows().WaitEnds();
                if (d.nSerialNumber == 0)
                    return;
                if (!d.StatMcaEnabled) {
                    m_acquisition.AddPollStep(j, REQ_SPECTRUM_STATUS);
                    return;
                }
                j.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {},
                      CAskOptions::For(ReadbackPurpose::Values));
                j.Do([this](CDeviceJob& k) {
                    if (m_state.deviceData.StatMcaEnabled && m_acquisition.UpdateState() == ACQ_ACQUIRING) {
                        m_acquisition.AddPollStep(k, REQ_SPECTRUM_STATUS);
                        m_acquisition.AddStartSteps(k);
                    }
                });
            });
}

LRESULT CAcqSession::OnSerialLinkLost(WPARAM how, LPARAM error)
{
    CDeviceState& p = m_state;
    // Opened again since the line went (a new connect): that one is fine.
    if (p.serialLink.IsOpen())
        return 1;
    const bool inUse = p.nLinkType == LINK_RS232 && p.bLinkConnected[LINK_RS232];
    const bool wasConnected = inUse && IsConnected();
    p.bLinkConnected[LINK_RS232] = 0;
    if (!inUse)
        return 1;
    StopDataTimer();
    CheckConnection();
    m_parts.Windows().ConnectedChanged(false);
    m_parts.Windows().LinkDescribed("Set Communications");
    m_acquisition.RefreshState();

    std::string why;
    switch (static_cast<platform::SerialEnd>(how)) {
    case platform::SerialEnd::HangUp: why = "the line hung up"; break;
    case platform::SerialEnd::ReadError:
        why = std::string("reading failed (") + std::strerror(static_cast<int>(error)) + ")";
        break;
    case platform::SerialEnd::WriteError:
        why = std::string("writing failed (") + std::strerror(static_cast<int>(error)) + ")";
        break;
    }
    const std::string lost = "The connection to the device on " + p.serialLink.LostPortName() + " is lost: " + why
                             + ".\n\nThe program is not connected.";
    TellLinkClosed(wasConnected, lost, "Use MCA/Connect (F2) to connect again.", " ");
    return 1;
}

void CAcqSession::TellLinkClosed(bool wasInUse, const std::string& text, const std::string& advice,
                                 const char* joint)
{
    // A procedure under way says it in its own ending; otherwise the
    // operator is told here.
    CDeviceNews news;
    news.kind = CDeviceNews::Kind::LinkClosed;
    news.text = text;
    news.advice = advice;
    if (!wasInUse || !m_parts.Tell(news))
        m_parts.Windows().PostAnnouncement(DeviceWarning(text + joint + advice));
}
