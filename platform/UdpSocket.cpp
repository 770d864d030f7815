#include "platform/UdpSocket.h"

#include "platform/MsgTarget.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// Datagrams taken from the system in one call. A reply comes as a burst of
// datagrams, and a call per datagram costs more than the datagram. Each slot
// holds the largest datagram there can be, so none is cut before the reader
// says how much it takes; the pages of a slot are touched only as far as
// its datagram reaches.
struct UdpSocket::Batch {
    static constexpr int kSlots = 32;
    static constexpr std::size_t kSlotSize = 65536;

    Batch() : bytes(new std::byte[kSlots * kSlotSize])
    {
        for (int i = 0; i < kSlots; ++i) {
            vectors[i].iov_base = bytes.get() + static_cast<std::size_t>(i) * kSlotSize;
            vectors[i].iov_len = kSlotSize;
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &senders[i];
        }
    }

    std::unique_ptr<std::byte[]> bytes;
    mmsghdr headers[kSlots]{};
    iovec vectors[kSlots]{};
    sockaddr_in senders[kSlots]{};
    int taken = 0; // datagrams in the slots
    int next = 0;  // the next one to read
};

std::string UdpAddressText(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

int UdpSocket::Open(std::uint32_t bindAddress, std::uint16_t port, bool broadcast)
{
    Close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    if (broadcast) {
        int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            int err = errno;
            ::close(fd);
            return err;
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = bindAddress;
    sa.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    // The event loop watches an epoll set that holds the socket rather than
    // the socket itself: the notice is armed and disarmed by changing the
    // set, which the loop does not have to be told of. Switching the
    // loop's own watch on and off makes it wake up once more each time.
    const int watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (watch < 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    epoll_event ev{};
    ev.data.fd = fd;
    if (::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &ev) != 0) {
        int err = errno;
        ::close(watch);
        ::close(fd);
        return err;
    }
    m_fd = fd;
    m_watch = watch;
    m_armed = false;
    m_lastError = 0;
    m_notifier = std::make_unique<QSocketNotifier>(watch, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    Arm();
    return 0;
}

void UdpSocket::Close()
{
    m_notifier.reset();
    m_announcing = false;
    m_armed = false;
    if (m_batch)
        m_batch->taken = m_batch->next = 0;
    if (m_watch >= 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int UdpSocket::SetBroadcast(bool on)
{
    if (m_fd < 0)
        return EBADF;
    int value = on ? 1 : 0;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : errno;
}

UdpPeer UdpSocket::LocalAddress() const
{
    UdpPeer peer;
    if (m_fd < 0)
        return peer;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
        peer.address = sa.sin_addr.s_addr;
        peer.port = ntohs(sa.sin_port);
    }
    return peer;
}

long UdpSocket::SendTo(const void* data, std::size_t count, std::uint32_t address, std::uint16_t port)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    ssize_t sent;
    do {
        sent = ::sendto(m_fd, data, count, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        m_lastError = errno;
        return -1;
    }
    return static_cast<long>(sent);
}

int UdpSocket::ReceiveFrom(void* buffer, std::size_t size, UdpDatagram* datagram)
{
    const std::byte* data = nullptr;
    const int err = ReceiveView(data, datagram);
    if (err != 0)
        return err;
    datagram->received = std::min(datagram->length, size);
    datagram->truncated = datagram->length > size;
    if (datagram->received > 0)
        std::memcpy(buffer, data, datagram->received);
    return 0;
}

bool UdpSocket::HasTaken() const
{
    return m_batch && m_batch->next < m_batch->taken;
}

int UdpSocket::ReceiveView(const std::byte*& data, UdpDatagram* datagram)
{
    *datagram = UdpDatagram{};
    data = nullptr;
    if (m_fd < 0)
        return EBADF;
    if (!m_batch || m_batch->next == m_batch->taken) {
        const int err = Fetch();
        if (err != 0) {
            Arm();
            return err;
        }
    }
    Batch& b = *m_batch;
    const int i = b.next++;
    // MSG_TRUNC made the system give each datagram's real length, so an
    // oversize datagram is seen as such instead of silently cut.
    datagram->length = b.headers[i].msg_len;
    datagram->received = std::min<std::size_t>(datagram->length, Batch::kSlotSize);
    datagram->truncated = datagram->length > Batch::kSlotSize;
    data = static_cast<const std::byte*>(b.vectors[i].iov_base);
    datagram->from.address = b.senders[i].sin_addr.s_addr;
    datagram->from.port = ntohs(b.senders[i].sin_port);
    if (b.next < b.taken)
        AnnounceTaken();
    else
        Arm();
    return 0;
}

int UdpSocket::Fetch()
{
    if (!m_batch)
        m_batch = std::make_unique<Batch>();
    Batch& b = *m_batch;
    b.taken = b.next = 0;
    // The system writes the sender's length and the flags back into each.
    for (mmsghdr& header : b.headers) {
        header.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        header.msg_hdr.msg_flags = 0;
        header.msg_len = 0;
    }
    int r;
    do {
        r = ::recvmmsg(m_fd, b.headers, Batch::kSlots, MSG_TRUNC | MSG_DONTWAIT, nullptr);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return errno;
    if (r == 0)
        return EAGAIN;
    b.taken = r;
    return 0;
}

// Datagrams already taken are not the system's to announce: the reader is
// told of them once it is back in its event loop, unless it has read them
// all by then.
void UdpSocket::AnnounceTaken()
{
    Disarm();
    // Without a target nobody is told: setting one announces them.
    if (m_announcing || !m_notifier || !m_target)
        return;
    m_announcing = true;
    QTimer::singleShot(0, m_notifier.get(), [this] {
        m_announcing = false;
        if (!m_batch || m_batch->next == m_batch->taken) {
            Arm();
            return;
        }
        if (m_target)
            ::PostMessage(m_target, m_msg, 0, 0);
    });
}

void UdpSocket::SetNotify(HWND target, UINT msg)
{
    m_target = target;
    m_msg = msg;
    if (m_notifier) {
        if (!target)
            Disarm();
        else if (m_batch && m_batch->next < m_batch->taken)
            AnnounceTaken();
        else
            Arm();
    }
}

void UdpSocket::Arm()
{
    if (m_notifier && m_target)
        Watch(true);
}

void UdpSocket::Disarm()
{
    if (m_notifier)
        Watch(false);
}

void UdpSocket::Watch(bool on)
{
    if (m_armed == on || m_watch < 0)
        return;
    epoll_event ev{};
    ev.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0U;
    ev.data.fd = m_fd;
    // Arming with a datagram already waiting makes the set readable at once.
    if (::epoll_ctl(m_watch, EPOLL_CTL_MOD, m_fd, &ev) == 0)
        m_armed = on;
}

void UdpSocket::OnReadable()
{
    // Readiness seen before the notice was disarmed in the same pass of the
    // loop is not a notice. (A disarmed set would still report a pending
    // socket error, but an unconnected UDP socket without IP_RECVERR is
    // never given one.)
    if (!m_armed)
        return;
    // One notice per read: stay quiet until somebody reads (or a new target
    // is set), however long the datagram stays unread.
    Disarm();
    if (m_target)
        ::PostMessage(m_target, m_msg, 0, 0);
}

} // namespace platform
