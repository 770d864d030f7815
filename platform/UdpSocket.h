#pragma once
// A UDP socket whose "a datagram is waiting" notice reaches a message
// target on the owner thread (the thread that opened it).
//
// The notice is posted once and then disarmed until the next ReceiveFrom,
// as with the readiness notices of asynchronous sockets: a datagram that
// nobody reads produces one notice, never a stream of them.
//
// Addresses are IPv4 in network byte order (as they travel in packets and
// records); ports are in host order.
#include "platform/Messages.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

struct UdpPeer {
    std::uint32_t address = 0; // network byte order
    std::uint16_t port = 0;    // host order

    bool operator==(const UdpPeer& other) const { return address == other.address && port == other.port; }
    bool operator!=(const UdpPeer& other) const { return !(*this == other); }
};

// "a.b.c.d" of an address in network byte order.
std::string UdpAddressText(std::uint32_t address);
// An address in network byte order from four octets, first octet first.
constexpr std::uint32_t UdpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // The value whose bytes lie in memory as a, b, c, d.
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8
               | static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
    else
        return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16
               | static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

constexpr std::uint32_t UDP_ANY_ADDRESS = 0;

// The outcome of one ReceiveFrom.
struct UdpDatagram {
    // Bytes copied into the buffer (at most its size).
    std::size_t received = 0;
    // The datagram's real length; above the buffer size when it did not fit
    // (the rest is lost: a datagram is always read whole or not at all).
    std::size_t length = 0;
    bool truncated = false;
    UdpPeer from;
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket bound to address:port (port 0: the system picks
    // one), optionally allowed to send broadcasts. A socket that is open is
    // closed first (its queued datagrams are lost with it). Returns 0 or
    // errno.
    int Open(std::uint32_t bindAddress = UDP_ANY_ADDRESS, std::uint16_t port = 0, bool broadcast = false);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    int SetBroadcast(bool on);
    // The bound local address and port (the port the system picked).
    UdpPeer LocalAddress() const;

    // Sends one datagram. Returns the bytes sent, or -1 with LastError().
    long SendTo(const void* data, std::size_t count, std::uint32_t address, std::uint16_t port);
    // Reads one datagram into buffer (never more than size bytes) and
    // re-arms the notice. Returns 0, or errno (EAGAIN: nothing waiting).
    // An oversize datagram is consumed and flagged as truncated. Datagrams
    // are taken from the system several at a time; those taken and not yet
    // read are read first and announced as waiting ones are.
    int ReceiveFrom(void* buffer, std::size_t size, UdpDatagram* datagram);
    // ReceiveFrom without the copy: data points at the datagram's first
    // datagram->received bytes (as many as were taken from the system), and
    // stays valid until the next receive or Close.
    int ReceiveView(const std::byte*& data, UdpDatagram* datagram);
    // Datagrams have been taken from the system and not yet read.
    bool HasTaken() const;
    // The errno of the last failed SendTo.
    int LastError() const { return m_lastError; }

    // Posts msg (wParam 0, lParam 0) to target when a datagram waits; a null
    // target stops the notices (datagrams stay queued). Setting a target
    // re-arms the notice, so a datagram already waiting is announced to it.
    void SetNotify(HWND target, UINT msg);
    HWND NotifyTarget() const { return m_target; }

private:
    struct Batch;

    void OnReadable();
    void Arm();
    void Disarm();
    void Watch(bool on);
    int Fetch();
    void AnnounceTaken();

    int m_fd = -1;
    // The epoll set the event loop watches in place of the socket.
    int m_watch = -1;
    bool m_armed = false;
    int m_lastError = 0;
    HWND m_target = nullptr;
    UINT m_msg = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<Batch> m_batch;
    bool m_announcing = false;
};

} // namespace platform
