#include "SimClients.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

namespace {
std::int64_t NowMs()
{
    // The steady clock keeps deadlines from jumping when the wall clock changes.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

std::uint32_t Loopback(std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // Returns 127.b.c.d in host order; for example, Loopback(1, 2, 3) is 0x7F010203. SendTo
    // converts it with htonl.
    return (127u << 24) | (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(c) << 8) | d;
}

UdpClient::UdpClient()
{
    // Leaving sa zeroed gives port 0, so bind picks a free port. The 1 MiB receive buffer lets a
    // many-datagram reply queue up before it is read.
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    const int buf = 1 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
}

UdpClient::~UdpClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

void UdpClient::SendTo(std::uint32_t address, std::uint16_t port, const probe::Bytes& bytes)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

bool UdpClient::Receive(probe::Bytes& datagram, int timeoutMs, std::uint32_t* fromAddress)
{
    pollfd pfd{m_fd, POLLIN, 0};
    // A time-out and a poll failure both return false.
    if (poll(&pfd, 1, timeoutMs) <= 0)
        return false;
    // 65536 bytes holds any UDP datagram; the vector is shrunk to the received size afterwards.
    datagram.assign(65536, 0);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(m_fd, datagram.data(), datagram.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return false;
    datagram.resize(static_cast<std::size_t>(n));
    if (fromAddress)
        *fromAddress = ntohl(from.sin_addr.s_addr);
    return true;
}

std::vector<probe::Bytes> UdpClient::Exchange(std::uint32_t address, std::uint16_t port,
                                              const probe::Bytes& request, std::size_t count,
                                              int timeoutMs)
{
    SendTo(address, port, request);
    probe::UdpReassembly reassembly;
    std::vector<probe::Bytes> done;
    // One deadline covers the whole exchange, so each wait gets only what is left of timeoutMs.
    const std::int64_t end = NowMs() + timeoutMs;
    while (done.size() < count) {
        const std::int64_t left = end - NowMs();
        probe::Bytes d;
        if (left <= 0 || !Receive(d, static_cast<int>(left)))
            break;
        // datagrams and largest accumulate over calls, and tests reset datagrams themselves.
        ++datagrams;
        largest = std::max(largest, d.size());
        // An oversized datagram fails the test but is still fed to reassembly.
        EXPECT_LE(d.size(), 1024u);
        reassembly.Feed(d, done);
    }
    return done;
}

SerialClient::SerialClient(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal, and O_NONBLOCK
    // leaves every wait to poll.
    m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return;
    termios tio{};
    tcgetattr(m_fd, &tio);
    // Raw mode passes bytes through unchanged, with no echo or line handling. The flush then
    // discards anything already queued.
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
    tcflush(m_fd, TCIOFLUSH);
}

SerialClient::~SerialClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

void SerialClient::Write(const probe::Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        // A full or failing write waits up to 100 ms for room and tries again. The loop ends only
        // when every byte is written.
        if (n <= 0) {
            pollfd pfd{m_fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
}

probe::Bytes SerialClient::Read(std::size_t want, int timeoutMs)
{
    probe::Bytes out;
    const std::int64_t end = NowMs() + timeoutMs;
    std::uint8_t buf[4096];
    while (out.size() < want) {
        const std::int64_t left = end - NowMs();
        if (left <= 0)
            break;
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            break;
        // Reads whatever is available, so out can end up longer than want.
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

probe::Bytes SerialClient::Exchange(const probe::Bytes& request, int timeoutMs)
{
    Write(request);
    // The length sits at bytes 4 and 5. If fewer than 6 bytes arrive, whatever came is returned,
    // possibly nothing.
    probe::Bytes head = Read(6, timeoutMs);
    if (head.size() < 6)
        return head;
    // Example: length bytes 0x00 0x40 give 64 + 8 = 72 bytes. The second read gets a fresh
    // timeoutMs of its own.
    const std::size_t total = head[4] * 256u + head[5] + 8;
    if (head.size() < total) {
        const probe::Bytes rest = Read(total - head.size(), timeoutMs);
        head.insert(head.end(), rest.begin(), rest.end());
    }
    return head;
}

bool SerialClient::HangsUp(int timeoutMs)
{
    const std::int64_t end = NowMs() + timeoutMs;
    std::uint8_t buf[256];
    while (NowMs() < end) {
        pollfd pfd{m_fd, POLLIN, 0};
        // Polls in 50 ms slices until the deadline, reading and discarding any incoming data. A
        // hang-up, an error flag or a read of 0 or less all count as hung up.
        const int r = poll(&pfd, 1, 50);
        if (r > 0 && (pfd.revents & (POLLHUP | POLLERR)))
            return true;
        if (r > 0 && (pfd.revents & POLLIN)) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

} // namespace simtest
