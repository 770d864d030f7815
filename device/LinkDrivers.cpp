#include "device/LinkDrivers.h"

#include "device/DppComm.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>

// ---------------------------------------------------------------------------
// RS-232

bool CSerialDriver::Send(const BYTE* packet, int)
{
    if (!m_port.IsOpen())
        return false;
    m_io.ResetSerial();
    m_io.SendSerial(packet, m_port);
    return true;
}

bool CSerialDriver::ReplyComing(std::int64_t nowMicros) const
{
    return m_io.SerialReplyInProgress(nowMicros);
}

bool CSerialDriver::Quiet(std::int64_t nowMicros, std::int64_t gapMicros) const
{
    // Bytes that came but wait unread (the machine was busy) are a copy of
    // the reply as much as bytes read lately.
    return nowMicros - m_io.m_nLastSerialByteMicros >= gapMicros && m_port.UnreadBytes() == 0;
}

int CSerialDriver::OnByte(BYTE byte, int count)
{
    bool frame = false;
    if (m_io.StoreSerialByte(byte, count, &frame) < 0)
        return -1;
    // A long reply on a slow line is a device answering, byte by byte.
    m_sink.Heard();
    if (frame && m_io.FrameSerial()) {
        const int received = std::min(m_io.m_nSerialReceived, static_cast<int>(DPP_RX_BUFFER_SIZE));
        m_sink.ReplyBytes(m_io.m_rxBuffer, static_cast<std::size_t>(received));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// UDP

bool CUdpDriver::Send(const BYTE* packet, int)
{
    if (!m_socket.IsOpen())
        return false;
    m_io.ResetUdp(m_socket);
    m_io.SendUdp(packet, m_socket);
    return true;
}

bool CUdpDriver::ReplyComing(std::int64_t nowMicros) const
{
    // A reply whose rest does not come within a moment has lost a datagram.
    constexpr std::int64_t kRestWithinMicros = 200000;
    return m_socket.m_bUdpInPacket && nowMicros - m_nLastDatagramMicros < kRestWithinMicros;
}

bool CUdpDriver::Quiet(std::int64_t nowMicros, std::int64_t gapMicros) const
{
    return nowMicros - m_nLastDatagramMicros >= gapMicros;
}

void CUdpDriver::Drain()
{
    // Everything the system holds now: a copy that came right behind its
    // reply is read before the next request goes, and answers nothing.
    while (Read(kDatagramsPerNotice)) {
    }
}

void CUdpDriver::OnReadable()
{
    const bool came = Read(kDatagramsPerNotice);
    // The device sends the rest of a reply that came in part right after
    // it: the rest is read when a moment has passed. A reply whose rest does
    // not come waits for notices again (a datagram may be lost).
    constexpr unsigned kRestOfReplyMs = 1;
    if (came && m_socket.m_bUdpInPacket && m_socket.IsOpen())
        m_socket.GatherFor(kRestOfReplyMs);
}

void CUdpDriver::GatherFor(unsigned ms)
{
    m_socket.GatherFor(ms);
}

bool CUdpDriver::Read(int limit)
{
    // A reply comes as a burst of datagrams: those already waiting are
    // taken now. A bounded number, so that a flood cannot hold the thread.
    const HWND owner = m_socket.GetOwner();
    bool any = false;
    for (int taken = 0; taken < limit && m_socket.GetOwner() == owner; ++taken) {
        const BYTE* datagram = nullptr;
        const int n = m_socket.ReceiveReplyView(datagram);
        if (n == SOCKET_ERROR && m_socket.GetLastError() != EACCES)
            break; // nothing more waiting (or the socket has gone)
        if (n > 0) {
            any = true;
            m_nLastDatagramMicros = platform::MonotonicMicros();
            m_sink.Heard();
        }
        if (m_io.AcceptDatagram(datagram, n, m_socket) == CDppPacketIo::UdpResult::Complete) {
            const int received = m_socket.m_nUdpReceived;
            CDppPacketIo::EndUdpReply(m_socket);
            m_socket.ResumeNotices();
            m_sink.ReplyBytes(m_io.m_rxBuffer, static_cast<std::size_t>(received));
        }
    }
    return any;
}

// ---------------------------------------------------------------------------
// USB

bool CUsbDriver::Send(const BYTE* packet, int)
{
    if (!m_usb.m_bConnected)
        return false;
    m_reply.clear();
    m_bReadFailed = !m_io.SendUsb(packet, m_usb, m_io.m_rxBuffer);
    if (!m_bReadFailed) {
        const int n = std::clamp(m_io.m_nUsbReceived, 0, static_cast<int>(DPP_RX_BUFFER_SIZE));
        m_reply.assign(m_io.m_rxBuffer, m_io.m_rxBuffer + n);
    }
    if (!m_bPosted) {
        m_bPosted = true;
        m_poster.PostUsbReply();
    }
    return true;
}

void CUsbDriver::DeliverPosted()
{
    if (!m_bPosted)
        return;
    m_bPosted = false;
    if (m_bReadFailed) {
        m_sink.NoReply();
        return;
    }
    m_sink.Heard();
    const std::vector<BYTE> reply = std::move(m_reply);
    m_reply.clear();
    m_sink.ReplyBytes(reply.data(), reply.size());
}
