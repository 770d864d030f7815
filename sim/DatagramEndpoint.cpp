/*
 * Wraps a non-blocking IPv4 UDP socket that is served by the EndpointThread's loop. Bind opens the
 * socket and Start launches the thread. Run waits in poll on the socket and on the wakeup event,
 * hands each received datagram to OnDatagram, and then sends whatever in the queue has come due.
 * Send and CloseAfterQueue only queue work and signal the wakeup event, so the sending and the
 * closing happen on the endpoint's own thread. A queued close marker shuts the socket, which ends
 * Run's loop.
 */
#include "sim/DatagramEndpoint.h"

#include "sim/SimClock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

bool ParseEndpoint(const std::string& text, std::uint16_t defaultPort, std::uint32_t& address,
                   std::uint16_t& port, std::string& error)
{
    std::string host = text;
    port = defaultPort;
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string p = text.substr(colon + 1);
        char* end = nullptr;
        const long v = std::strtol(p.c_str(), &end, 10);
        if (p.empty() || *end != 0 || v < 0 || v > 65535) {
            error = "bad port in " + text;
            return false;
        }
        port = static_cast<std::uint16_t>(v);
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
        error = "not an IPv4 address: " + host;
        return false;
    }
    // inet_pton yields network byte order; ntohl turns it into the host order that callers and
    // Bind work in.
    address = ntohl(a.s_addr);
    return true;
}

std::string EndpointText(std::uint32_t address, std::uint16_t port)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(port);
}

DatagramEndpoint::~DatagramEndpoint()
{
    Stop();
    if (m_fd >= 0)
        close(m_fd);
}

bool DatagramEndpoint::Bind(std::uint32_t address, std::uint16_t port, bool shared, std::string& error)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    // SO_REUSEADDR is set only for shared listeners. SO_BROADCAST is set on every socket.
    if (shared)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Replies of a few dozen datagrams go out back to back.
    const int buf = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = "cannot bind " + EndpointText(address, port) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    // Reads back the bound name, so that m_port holds the port the system picked when port 0 was
    // asked for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_fd = fd;
    m_address = address;
    m_port = ntohs(sa.sin_port);
    return true;
}

void DatagramEndpoint::Start()
{
    if (m_fd >= 0)
        StartThread();
}

void DatagramEndpoint::Send(const sockaddr_in& to, std::vector<std::vector<std::uint8_t>> datagrams,
                            int delayMs)
{
    // A negative delay counts as zero. All datagrams of one call get the same due time.
    const std::int64_t due = MonotonicMs() + std::max(0, delayMs);
    for (auto& d : datagrams)
        m_queue.Push(Pending{due, to, std::move(d), false});
    // Wakes the poll in Run, so it recomputes its timeout from the new due time instead of
    // sleeping on the old one.
    WakeupEvent().Signal();
}

void DatagramEndpoint::CloseAfterQueue()
{
    Pending p;
    p.closeAfter = true;
    // The close goes through the same queue as a marker, so FlushDue acts on it on the endpoint's
    // thread and not on the caller's.
    m_queue.PushLast(std::move(p), MonotonicMs());
    WakeupEvent().Signal();
}

void DatagramEndpoint::FlushDue(std::int64_t nowMs)
{
    Pending p;
    while (m_queue.PopDue(nowMs, p)) {
        // The marker closes the socket, sets m_closed for Closed(), and drops anything still
        // queued. Setting m_fd to -1 ends Run's loop.
        if (p.closeAfter) {
            m_closed = true;
            close(m_fd);
            m_fd = -1;
            m_queue.Clear();
            return;
        }
        // When the send buffer is full (EAGAIN or ENOBUFS), each try waits up to 10 ms for room,
        // for at most 50 tries (about 500 ms). Success or any other error moves on to the next
        // datagram.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const ssize_t n = sendto(m_fd, p.bytes.data(), p.bytes.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            if (n >= 0 || (errno != EAGAIN && errno != ENOBUFS))
                break;
            pollfd pfd{m_fd, POLLOUT, 0};
            poll(&pfd, 1, 10);
        }
    }
}

void DatagramEndpoint::Run()
{
    std::vector<std::uint8_t> buffer(65536);
    while (!Stopping() && m_fd >= 0) {
        const std::int64_t next = m_queue.NextDue();
        // With nothing queued, the timeout is -1 and poll blocks until traffic or a wakeup.
        // Otherwise it is the milliseconds until the next due time, clamped at 0 when overdue: due
        // at 1000 with the clock at 993 gives 7.
        const int timeout = next < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, next - MonotonicMs()));
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {WakeupEvent().Fd(), POLLIN, 0}};
        const int r = poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            WakeupEvent().Drain();
        if (Stopping())
            break;
        if (fds[0].revents & POLLIN) {
            // The socket is non-blocking, so this loop reads until recvfrom fails, emptying every
            // datagram already waiting.
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                // MSG_TRUNC makes recvfrom return the datagram's real length even when it exceeds
                // the buffer. OnDatagram therefore gets both the copied size and the full size.
                const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                           reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    break;
                const auto full = static_cast<std::size_t>(n);
                OnDatagram(buffer.data(), std::min(full, buffer.size()), full, from);
                if (m_fd < 0)
                    break;
            }
        }
        // Runs after every wake, whether from traffic, a wakeup or a timeout, so due datagrams go
        // out even while input keeps arriving.
        FlushDue(MonotonicMs());
    }
}

} // namespace sim
