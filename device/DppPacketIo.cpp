/*
 * Sends a request over serial, UDP or USB and puts the device's reply together in the shared
 * m_rxBuffer. Each sender first marks the parsed record as pending. Serial bytes come one at a
 * time: ResetSerial at each request, StoreSerialByte per byte, and FrameSerial whenever a test is
 * due, first to read the header's length and then to judge completion. UDP datagrams go through
 * AcceptDatagram, with counters kept in the socket, and EndUdpReply after each handled reply; a
 * USB reply arrives in one bulk read.
 */
#include "device/DppPacketIo.h"

#include "device/DppComm.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "platform/Clock.h"
#include "platform/UsbBackend.h"

#include <cstring>

namespace {

bool StartsWithSync(const BYTE* bytes)
{
    return bytes[DPP_OFFSET_SYNC1] == DPP_SYNC1 && bytes[DPP_OFFSET_SYNC2] == DPP_SYNC2;
}

} // namespace

int CDppPacketIo::PacketLength(const BYTE* packet)
{
    // LEN is big-endian, and the frame overhead is added: LEN bytes 0x01 0x00 give 256 + 0 + 8 =
    // 264 bytes on the wire. The result is not bounded here.
    return packet[DPP_OFFSET_LEN_HIGH] * 256 + packet[DPP_OFFSET_LEN_LOW] + static_cast<int>(DPP_FRAME_OVERHEAD);
}

int CDppPacketIo::SendSerial(const BYTE* packet, CDppComm& link)
{
    // This is set before the write, so until a reply is parsed the record reads as awaiting one
    // rather than carrying the previous reply's status.
    m_packetIn.STATUS = RX_PENDING;
    link.WriteToPort(packet, PacketLength(packet));
    return 1;
}

int CDppPacketIo::SendUdp(const BYTE* packet, CDppSocket& socket)
{
    m_packetIn.STATUS = RX_PENDING;
    socket.SendTo(packet, PacketLength(packet), socket.m_nDeviceAddress, socket.m_nDevicePort);
    return 1;
}

bool CDppPacketIo::SendUsb(const BYTE* packet, CDppUsb& usb, BYTE* rx)
{
    const int length = PacketLength(packet);
    m_packetIn.STATUS = RX_PENDING;
    // This is cleared first, so a failed transfer leaves 0 bytes to judge rather than the count of
    // an earlier read.
    m_nUsbReceived = 0;
    const DppPid pid{packet[DPP_OFFSET_PID1], packet[DPP_OFFSET_PID2]};
    if (pid == PID_REQ_DIAGNOSTIC_DATA) {
        // The device takes longer to gather its diagnostics.
        usb.SetPipeTimeout(usb.m_nBulkInPipe, DPP_USB_DIAG_TIMEOUT_MS);
        // Clearing the flag makes the next ordinary request set the short time-out again; without
        // that the pipe would keep the long one.
        m_bUsbShortTimeoutSet = 0;
    } else if (!m_bUsbShortTimeoutSet) {
        usb.SetPipeTimeout(usb.m_nBulkInPipe, DPP_USB_TIMEOUT_MS);
        m_bUsbShortTimeoutSet = 1;
    }
    int written = 0;
    if (usb.WritePipe(usb.m_nBulkOutPipe, packet, length, &written) != platform::USB_SUCCESS)
        return false;
    int read = 0;
    if (usb.ReadPipe(usb.m_nBulkInPipe, rx, static_cast<int>(DPP_RX_BUFFER_SIZE), &read) != platform::USB_SUCCESS)
        return false;
    m_nUsbReceived = read;
    return true;
}

// ---------------------------------------------------------------------------
// Serial reassembly

void CDppPacketIo::ResetSerial()
{
    std::memset(m_rxBuffer, 0, sizeof m_rxBuffer);
    m_nSerialReceived = 0;
    m_bSerialHeaderSeen = 0;
    m_nSerialExpected = static_cast<int>(DPP_MIN_PACKET_SIZE);
}

int CDppPacketIo::StoreSerialByte(BYTE byte, int count, bool* frame)
{
    *frame = false;
    if (count == 0)
        return -1;
    const std::int64_t now = platform::MonotonicMicros();
    // A full buffer holds a reply that can no longer complete.
    if (m_nSerialReceived < 0 || m_nSerialReceived >= static_cast<int>(DPP_RX_BUFFER_SIZE)) {
        // Bytes that arrive with the buffer full are dropped but still stamped as stray, so
        // SerialStrayBytesComing keeps holding off the next request while the device goes on
        // sending.
        m_nLastStrayByteMicros = now;
        return 0;
    }
    m_rxBuffer[m_nSerialReceived] = byte;
    m_nSerialReceived += count;
    m_nLastSerialByteMicros = now;
    // Past a header without one seen: after a bad start, or after the reply
    // this request took.
    if (!m_bSerialHeaderSeen && (m_nSerialReceived > static_cast<int>(DPP_MIN_PACKET_SIZE) || !BeginsLikeHeader()))
        m_nLastStrayByteMicros = now;
    *frame = m_nSerialExpected == 0 || m_nSerialReceived >= m_nSerialExpected;
    return 0;
}

bool CDppPacketIo::BeginsLikeHeader() const
{
    return m_rxBuffer[DPP_OFFSET_SYNC1] == DPP_SYNC1
           && (m_nSerialReceived < 2 || m_rxBuffer[DPP_OFFSET_SYNC2] == DPP_SYNC2);
}

bool CDppPacketIo::FrameSerial()
{
    // This is the second pass, with the header already taken: the reply is complete only when the
    // count matches the expected length exactly. Either way the machine goes back to waiting for a
    // header.
    if (m_bSerialHeaderSeen) {
        m_bSerialHeaderSeen = 0;
        const bool complete = m_nSerialReceived == m_nSerialExpected;
        m_nSerialExpected = static_cast<int>(DPP_MIN_PACKET_SIZE);
        return complete;
    }
    if (m_nSerialReceived < m_nSerialExpected)
        return false;
    if (!StartsWithSync(m_rxBuffer)) {
        // The reply is lost.
        std::memset(m_rxBuffer, 0, sizeof m_rxBuffer);
        return false;
    }
    // From here the expected length is the whole packet: LEN bytes 0x00 0x10 make it 16 + 8 = 24
    // bytes.
    m_nSerialExpected = PacketLength(m_rxBuffer);
    m_bSerialHeaderSeen = 1;
    if (m_nSerialExpected == static_cast<int>(DPP_MIN_PACKET_SIZE))
        return FrameSerial(); // a header-only reply is complete already
    return false;
}

bool CDppPacketIo::SerialReplyInProgress(std::int64_t nowMicros) const
{
    // An empty buffer holds no reply, and a full one can no longer complete, so neither holds off
    // a request.
    if (m_nSerialReceived <= 0 || m_nSerialReceived >= static_cast<int>(DPP_RX_BUFFER_SIZE))
        return false;
    bool started = m_bSerialHeaderSeen != 0;
    // Part of a header: it counts once it begins like one.
    if (!started && m_nSerialReceived < static_cast<int>(DPP_MIN_PACKET_SIZE))
        started = BeginsLikeHeader();
    // With a header seen and the last byte 300,000 µs ago, the reply is still in progress; at
    // 600,000 µs it has stalled.
    return started && nowMicros - m_nLastSerialByteMicros < kSerialStallMicros;
}

bool CDppPacketIo::SerialStrayBytesComing(std::int64_t nowMicros) const
{
    return m_nLastStrayByteMicros != 0 && nowMicros - m_nLastStrayByteMicros < kSerialStallMicros;
}

// ---------------------------------------------------------------------------
// UDP reassembly

void CDppPacketIo::ResetUdp(CDppSocket& socket)
{
    // The buffer keeps its bytes: a reply is handed on with the count of
    // those it wrote, and nothing reads past them.
    socket.m_nUdpExpected = 0;
    socket.m_nUdpReceived = 0;
    socket.m_bUdpInPacket = 0;
}

void CDppPacketIo::EndUdpReply(CDppSocket& socket)
{
    socket.m_nUdpExpected = 0;
    socket.m_nUdpReceived = 0;
    socket.m_bUdpInPacket = 0;
}

CDppPacketIo::UdpResult CDppPacketIo::AcceptDatagram(const BYTE* data, int n, CDppSocket& socket)
{
    // A negative n is a receive error, and an n above the maximum is a datagram that did not fit;
    // neither touches the counters.
    if (n < 0 || n > static_cast<int>(DPP_UDP_DATAGRAM_MAX))
        return UdpResult::Ignored;
    if (socket.m_nUdpReceived < 0 || socket.m_nUdpReceived + n > static_cast<int>(DPP_RX_BUFFER_SIZE))
        return UdpResult::Dropped;
    if (socket.m_bUdpInPacket) {
        // Continuation datagrams are appended without a sync check. With 1,500 bytes expected, a
        // first datagram of 1,000 gives Stored, and a second of 500 reaches 1,500 and gives
        // Complete.
        std::memcpy(m_rxBuffer + socket.m_nUdpReceived, data, static_cast<std::size_t>(n));
        socket.m_nUdpReceived += n;
        return socket.m_nUdpReceived >= socket.m_nUdpExpected ? UdpResult::Complete : UdpResult::Stored;
    }
    if (n < static_cast<int>(DPP_MIN_PACKET_SIZE))
        return UdpResult::Ignored;
    if (!StartsWithSync(data)) {
        ResetUdp(socket);
        return UdpResult::BadStart;
    }
    // A reply starts only at a datagram's first byte, and its LEN fixes the total awaited, which
    // this one datagram may already meet.
    socket.m_nUdpExpected = PacketLength(data);
    socket.m_nUdpReceived = 0;
    socket.m_bUdpInPacket = 1;
    std::memcpy(m_rxBuffer, data, static_cast<std::size_t>(n));
    socket.m_nUdpReceived = n;
    return socket.m_nUdpReceived >= socket.m_nUdpExpected ? UdpResult::Complete : UdpResult::Stored;
}
