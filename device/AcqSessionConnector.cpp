// The acquisition session as the connection dialog's connector: the search
// works on the session's own links, opened with the session's handle, and
// what the links bring while it runs goes to the search's listener.
#include "device/AcqSession.h"

#include "core/SProfile.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>

static_assert(IDeviceConnector::kDefaultNetDeviceAddress == CDppSocket::kDefaultDeviceAddress,
              "the search offers the address the link goes to before a device is found");

// ---------------------------------------------------------------------------
// The search

void CAcqSession::BeginSearch(IConnectorListener& listener)
{
    // The listener, the owner kind and the socket opened here stay in force until EndSearch is
    // called with this same listener.
    CDppSocket& socket = m_state.socketLink;
    // A search that takes over a running one keeps what was there before
    // that one, to give it back in the end.
    if (!m_pSearchListener)
        m_nSocketOwnerBeforeSearch = socket.m_nOwnerKind;
    // A later search replaces the listener, so replies go only to the newest one and an EndSearch
    // from the earlier one does nothing.
    m_pSearchListener = &listener;
    // Replies are treated as answers to a single query until SendNetFinderBroadcast sets the flag.
    m_state.bNetFinderBroadcast = 0;
    // While the socket is marked as the dialog's, HandleSearchMessage sends its datagrams to
    // OnSearchDatagram instead of the normal socket handling.
    socket.m_nOwnerKind = SOCKET_OWNER_CONNECT_DIALOG;
    socket.OpenSocket(GetSafeHwnd());
}

void CAcqSession::EndSearch(IConnectorListener& listener)
{
    // Only the listener that holds the search can end it; a listener that was replaced does
    // nothing here.
    if (m_pSearchListener != &listener)
        return;
    m_pSearchListener = nullptr;
    CDppComm& serial = m_state.serialLink;
    // The port is closed whenever it is open, not only when the search opened it, so the next
    // connect has to reopen it.
    if (m_bSearchSerial || serial.IsOpen())
        serial.ClosePort();
    m_bSearchSerial = false;
    CDppSocket& socket = m_state.socketLink;
    // The owner is cleared only if the dialog still owns the socket through this window; the owner
    // kind saved in BeginSearch is always put back.
    if (socket.m_nOwnerKind == SOCKET_OWNER_CONNECT_DIALOG && socket.GetOwner() == GetSafeHwnd())
        socket.ClearOwner();
    socket.m_nOwnerKind = m_nSocketOwnerBeforeSearch;
}

// Returns true when the message belonged to the search and result is set; on false the caller
// handles the message in its usual way.
bool CAcqSession::HandleSearchMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (!m_pSearchListener)
        return false;
    switch (msg) {
    // Serial messages are taken only while the search owns the port through OpenSerialPort;
    // otherwise they go to the normal handling.
    case WM_SERIAL_DATA:
        if (!m_bSearchSerial)
            return false;
        OnSearchSerialByte(wParam, lParam, result);
        return true;
    case WM_SERIAL_LINK_LOST:
        if (!m_bSearchSerial)
            return false;
        // A lost-line message is answered with 1 here, whether or not the port has been reopened.
        result = 1;
        // Opened again since the line went: that one is fine.
        if (m_state.serialLink.IsOpen())
            return true;
        m_bSearchSerial = false;
        m_pSearchListener->SerialPortLost(static_cast<platform::SerialEnd>(wParam));
        return true;
    case WM_SOCKET_DATA:
        if (m_state.socketLink.m_nOwnerKind != SOCKET_OWNER_CONNECT_DIALOG)
            return false;
        OnSearchDatagram();
        result = 0;
        return true;
    default:
        return false;
    }
}

void CAcqSession::OnSearchSerialByte(WPARAM byte, LPARAM count, LRESULT& result)
{
    CDppPacketIo& io = m_state.packetIo;
    bool frame = false;
    // A negative result from StoreSerialByte becomes -1; the listener is called only once a whole
    // frame is stored and FrameSerial accepts it.
    result = io.StoreSerialByte(static_cast<BYTE>(byte), static_cast<int>(count), &frame) < 0 ? -1 : 0;
    if (result < 0 || !frame || !io.FrameSerial())
        return;
    // The count is capped at the buffer size so the listener never reads past m_rxBuffer.
    const int received = std::min(io.m_nSerialReceived, static_cast<int>(DPP_RX_BUFFER_SIZE));
    m_pSearchListener->SerialReplyFramed(io.m_rxBuffer, static_cast<std::size_t>(received));
}

void CAcqSession::OnSearchDatagram()
{
    CDppSocket& socket = m_state.socketLink;
    // The listener receives the buffer's capacity as well as the received length.
    BYTE buffer[NETFINDER_RECEIVE_SIZE] = {};
    DWORD from = 0;
    WORD fromPort = 0;
    const int n = socket.ReceiveFrom(buffer, static_cast<int>(sizeof buffer), &from, &fromPort);
    if (n == SOCKET_ERROR) {
        // A notice with nothing left to read is no error.
        const int error = socket.GetLastError();
        // EAGAIN and EWOULDBLOCK mean no datagram was waiting, so they are not reported.
        if (error != EAGAIN && error != EWOULDBLOCK)
            m_pSearchListener->NetFinderReceiveFailed(error);
        return;
    }
    m_pSearchListener->NetFinderDatagram(buffer, static_cast<std::size_t>(n), sizeof buffer, from, fromPort);
}

// ---------------------------------------------------------------------------
// The link chosen and the found flags

bool CAcqSession::LinkFound(int link) const
{
    // An index outside the link range counts as not found instead of reading past the array.
    return link >= 0 && link < LINK_TYPE_COUNT && m_state.bLinkConnected[link] != 0;
}

void CAcqSession::SetLinkFound(int link, bool found)
{
    if (link >= 0 && link < LINK_TYPE_COUNT)
        m_state.bLinkConnected[link] = found ? 1 : 0;
}

// ---------------------------------------------------------------------------
// RS-232

bool CAcqSession::OpenSerialPort(int number)
{
    CDppComm& serial = m_state.serialLink;
    // A port opens only during a search and only when none is open already.
    if (!m_pSearchListener || serial.IsOpen())
        return false;
    CSProfile* p = m_pProfile;
    const int baud = p ? p->baud_rate : 115200;
    // The port is set to 8 data bits, no parity and 1 stop bit, at the profile's baud rate or at
    // 115200 when there is no profile.
    if (!serial.OpenPort(GetSafeHwnd(), number, baud, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER))
        return false;
    // Marking the port as the search's sends its bytes and its loss to the listener.
    m_bSearchSerial = true;
    serial.StartReaderThread();
    // The profile keeps the port number, and ConnectChosenLink reopens the port from it.
    if (p)
        p->ComPort = number;
    return true;
}

void CAcqSession::CloseSerialPort()
{
    // Only a port that the search opened is closed here.
    if (!m_bSearchSerial)
        return;
    m_bSearchSerial = false;
    m_state.serialLink.ClosePort();
}

bool CAcqSession::SerialPortOpen() const
{
    return m_bSearchSerial && m_state.serialLink.IsOpen();
}

std::string CAcqSession::LostSerialPortName() const
{
    return m_state.serialLink.LostPortName();
}

bool CAcqSession::ProbeSerialPort()
{
    if (!SerialPortOpen())
        return false;
    CDppPacketIo& io = m_state.packetIo;
    // Serial framing is reset before the request so the reply is framed from its first byte.
    io.ResetSerial();
    if (!m_state.packetBuilder.BuildRequest(io.m_txPacket, REQ_NETFINDER_PACKET))
        return false;
    // The reply comes back later through WM_SERIAL_DATA and reaches the listener as
    // SerialReplyFramed.
    m_state.serialLink.WriteToPort(io.m_txPacket, CDppPacketIo::PacketLength(io.m_txPacket));
    return true;
}

bool CAcqSession::SerialReplyInProgress() const
{
    return m_state.packetIo.SerialReplyInProgress(platform::MonotonicMicros());
}

// ---------------------------------------------------------------------------
// USB

int CAcqSession::CountUsbDevices()
{
    // Counting opens nothing of the link's own.
    m_state.usbLink.m_nDeviceCount = m_state.usbLink.CountDevices();
    return m_state.usbLink.m_nDeviceCount;
}

int CAcqSession::UsbDeviceCount() const
{
    return m_state.usbLink.m_nDeviceCount;
}

int CAcqSession::SelectedUsbDevice() const
{
    return m_state.usbLink.m_nSelectedDevice;
}

void CAcqSession::SelectUsbDevice(int number)
{
    m_state.usbLink.m_nSelectedDevice = number;
}

void CAcqSession::ResetUsbSelection()
{
    m_state.usbLink.m_nDeviceCount = 0;
    // Device numbers start at 1; Connect takes the number minus one, so number 1 means index 0.
    m_state.usbLink.m_nSelectedDevice = 1;
}

IDeviceConnector::UsbConnectResult CAcqSession::ConnectUsbDevice()
{
    CDppUsb& usb = m_state.usbLink;
    // The raw code is returned together with its text so the dialog can show why a connect failed.
    const int code = usb.Connect(usb.m_nSelectedDevice - 1);
    return UsbConnectResult{code, CDppUsb::GetConnectText(code)};
}

bool CAcqSession::UsbDeviceConnected() const
{
    return m_state.usbLink.m_bConnected != 0;
}

void CAcqSession::CloseUsbDevice()
{
    CDppUsb& usb = m_state.usbLink;
    // The connected flag is cleared before Close, and the device-change notification is dropped as
    // well.
    usb.m_bConnected = 0;
    usb.Close();
    usb.UnregisterNotification();
}

std::vector<BYTE> CAcqSession::ProbeUsbDevice()
{
    CDppUsb& usb = m_state.usbLink;
    CDppPacketIo& io = m_state.packetIo;
    if (!usb.m_bConnected || !m_state.packetBuilder.BuildRequest(io.m_txPacket, REQ_NETFINDER_PACKET)
        || !io.SendUsb(io.m_txPacket, usb, io.m_rxBuffer))
        return {};
    // The clamp turns a negative count into an empty reply and caps a count larger than the
    // buffer.
    const int received = std::clamp(io.m_nUsbReceived, 0, static_cast<int>(DPP_RX_BUFFER_SIZE));
    return std::vector<BYTE>(io.m_rxBuffer, io.m_rxBuffer + received);
}

// ---------------------------------------------------------------------------
// Ethernet

bool CAcqSession::SendNetFinderBroadcast(CNetFinder& finder, bool newId)
{
    // The flag is set even when no search is running, and it marks later replies as answers to a
    // broadcast.
    m_state.bNetFinderBroadcast = 1;
    // Replies reach nobody outside a search.
    return m_pSearchListener && finder.SendBroadcast(m_state.socketLink, newId);
}

bool CAcqSession::SendNetFinderQuery(DWORD address)
{
    m_state.bNetFinderBroadcast = 0;
    return m_pSearchListener && CNetFinder::SendQuery(m_state.socketLink, address);
}

bool CAcqSession::NetFinderBroadcast() const
{
    return m_state.bNetFinderBroadcast != 0;
}

void CAcqSession::SetNetDevice(DWORD address, WORD port)
{
    // The profile keeps the address as an int; ConnectChosenLink shows the text form as "IP "
    // followed by it, and the socket sends to the stored address and port.
    if (CSProfile* p = m_pProfile)
        p->SockAddr = static_cast<int>(address);
    m_state.strNetDeviceText = CNetFinder::AddressToText(address);
    m_state.socketLink.m_nDevicePort = port;
    m_state.socketLink.m_nDeviceAddress = address;
}

std::string CAcqSession::NetDeviceText() const
{
    return m_state.strNetDeviceText;
}

DWORD CAcqSession::NetDeviceAddress() const
{
    return m_state.socketLink.m_nDeviceAddress;
}

WORD CAcqSession::NetDevicePort() const
{
    return m_state.socketLink.m_nDevicePort;
}
