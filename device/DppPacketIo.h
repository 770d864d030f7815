#pragma once
// The request and reply buffers of the device link and the three per-link
// senders, with the reassembly of replies from what each link delivers:
// single bytes over RS-232, datagrams over UDP, one bulk read over USB.
//
// The reassembly is a pair of plain state machines: the owner feeds them
// and, when one reports a complete reply, parses the receive buffer and
// hands the reply on. Nothing here knows windows or handlers.
//
// RS-232 carries one reply per request: after a complete reply, and after a
// bad start, further bytes are discarded until the next request resets the
// reassembly. UDP accepts several replies after one request, each starting
// at the beginning of a datagram.
//
// One instance: the acquisition session's packetIo. UI thread only.
#include "device/DppConstants.h"
#include "device/DppProtocol.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

class CDppComm;
class CDppSocket;
class CDppUsb;

class CDppPacketIo {
public:
    // A serial reply whose last byte came longer ago than this has stalled:
    // it no longer holds off the next request.
    static constexpr std::int64_t kSerialStallMicros = 500000;

    CDppPacketIo() = default;
    ~CDppPacketIo() = default;
    CDppPacketIo(const CDppPacketIo&) = delete;
    CDppPacketIo& operator=(const CDppPacketIo&) = delete;

    // LEN + 8 of the packet at packet.
    static int PacketLength(const BYTE* packet);

    // ---- The senders ----
    // Each marks the parsed reply as not yet received (STATUS 255).
    // Hands the packet to the serial link; returns 1.
    int SendSerial(const BYTE* packet, CDppComm& link);
    // Sends the packet as one datagram to the socket's device address and
    // port; the send result is not looked at. Returns 1.
    int SendUdp(const BYTE* packet, CDppSocket& socket);
    // Writes the packet to the bulk OUT pipe and reads the reply from the
    // bulk IN pipe into rx (at most DPP_RX_BUFFER_SIZE bytes). The IN pipe's
    // time-out is 2500 ms for a diagnostics request and 500 ms otherwise,
    // written only when it changes. True when both transfers succeeded; the
    // bytes read are then in m_nUsbReceived (the reply is judged against
    // them, never against bytes of an earlier read).
    bool SendUsb(const BYTE* packet, CDppUsb& usb, BYTE* rx);

    // ---- Serial reassembly ----
    // A new request: the buffer is zeroed and the reassembly waits for a
    // header.
    void ResetSerial();
    // Stores one received byte (count is 1 for every byte the link hands
    // on). Returns -1 when count is 0 (nothing stored), else 0; *frame is set
    // when the header and completion test is due (FrameSerial).
    int StoreSerialByte(BYTE byte, int count, bool* frame);
    // The header and completion test: true when a complete reply now stands
    // at the start of the buffer (m_nSerialReceived bytes).
    bool FrameSerial();
    // A serial reply has started, is not complete and its last byte came
    // within kSerialStallMicros of now (microseconds on the monotonic
    // clock). A new request would throw it away.
    bool SerialReplyInProgress(std::int64_t nowMicros) const;
    // A byte that belongs to no reply being put together (the rest of a
    // reply a request cut, or bytes after the reply this request took) came
    // within kSerialStallMicros of now: the device is still sending, and a
    // request now would meet its bytes.
    bool SerialStrayBytesComing(std::int64_t nowMicros) const;
    // The serial bytes stored so far begin like a reply's header.
    bool BeginsLikeHeader() const;

    // ---- UDP reassembly (the counters live in the socket) ----
    enum class UdpResult {
        Ignored,   // an error result, an oversize datagram, or a short one between replies
        Dropped,   // it would overrun the buffer; the counters keep their values
        Stored,    // appended to the reply in progress
        Complete,  // a reply is complete at the start of the buffer
        BadStart,  // a reply that does not start with the sync bytes: buffer and counters reset
    };
    void ResetUdp(CDppSocket& socket);
    // One datagram of n bytes (n as ReceiveFrom returned it: negative for an
    // error, above DPP_UDP_DATAGRAM_MAX when it did not fit).
    UdpResult AcceptDatagram(const BYTE* data, int n, CDppSocket& socket);
    // After a complete reply has been handled: ready for the next one.
    static void EndUdpReply(CDppSocket& socket);

    // ---- fields ----
    BYTE m_rxBuffer[DPP_RX_BUFFER_SIZE] = {};
    int m_nSerialReceived = 0;
    int m_nSerialExpected = 0;
    int m_bSerialHeaderSeen = 0;
    BYTE m_txPacket[DPP_TX_PACKET_SIZE] = {};
    PACKET_IN m_packetIn;
    int m_bUsbShortTimeoutSet = 0;
    // Bytes of the last USB read.
    int m_nUsbReceived = 0;
    // When the last serial byte was stored, and the last one of no reply
    // (monotonic microseconds).
    std::int64_t m_nLastSerialByteMicros = 0;
    std::int64_t m_nLastStrayByteMicros = 0;
};
