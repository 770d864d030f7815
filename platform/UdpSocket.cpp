#include "platform/UdpSocket.h"

#include "platform/MsgTarget.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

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
    m_fd = fd;
    m_lastError = 0;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_notifier->setEnabled(false);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    Arm();
    return 0;
}

void UdpSocket::Close()
{
    m_notifier.reset();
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
    *datagram = UdpDatagram{};
    if (m_fd < 0)
        return EBADF;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t r;
    do {
        // MSG_TRUNC makes the call return the datagram's real length, so an
        // oversize datagram is seen as such instead of silently cut.
        r = ::recvfrom(m_fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    } while (r < 0 && errno == EINTR);
    int err = r < 0 ? errno : 0;
    Arm();
    if (r < 0)
        return err;
    datagram->length = static_cast<std::size_t>(r);
    datagram->received = std::min(datagram->length, size);
    datagram->truncated = datagram->length > size;
    datagram->from.address = sa.sin_addr.s_addr;
    datagram->from.port = ntohs(sa.sin_port);
    return 0;
}

void UdpSocket::SetNotify(HWND target, UINT msg)
{
    m_target = target;
    m_msg = msg;
    if (m_notifier) {
        if (target)
            Arm();
        else
            m_notifier->setEnabled(false);
    }
}

void UdpSocket::Arm()
{
    if (m_notifier && m_target)
        m_notifier->setEnabled(true);
}

void UdpSocket::OnReadable()
{
    // One notice per read: stay quiet until somebody reads (or a new target
    // is set), however long the datagram stays unread.
    m_notifier->setEnabled(false);
    if (m_target)
        ::PostMessage(m_target, m_msg, 0, 0);
}

} // namespace platform
