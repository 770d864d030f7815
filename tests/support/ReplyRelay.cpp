/*
 * Runs a thread that relays UDP datagrams between the program and a device over loopback through
 * two sockets. The program sends to m_programSocket (port Port()), and m_deviceSocket passes
 * requests on to the device port and takes in its replies. Run polls both sockets and a wake pipe:
 * FromProgram forwards requests, or queues them while requests are held, and FromDevice
 * reassembles replies by header length, applies the loss rules and queues each datagram with a due
 * time. Deliver sends due datagrams to the port the program last sent from. All shared state is
 * under m_mutex, so the setters and counters may be called from the test thread while Run goes on.
 */
#include "tests/support/ReplyRelay.h"

#include "device/DppConstants.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

namespace {

int BoundSocket(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

void SendTo(int fd, const std::vector<std::uint8_t>& bytes, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace

ReplyRelay::ReplyRelay(std::uint16_t devicePort) : m_devicePort(devicePort)
{
    // The device-side port is not needed: the device replies to whatever source port it sees.
    std::uint16_t unused = 0;
    m_programSocket = BoundSocket(m_port);
    m_deviceSocket = BoundSocket(unused);
    // Without the wake pipe the destructor could not interrupt poll, so the thread is not started.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    if (IsOpen() && m_wake[0] >= 0)
        m_thread = std::thread([this] { Run(); });
}

ReplyRelay::~ReplyRelay()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    // Descriptors are closed only after the join, so the thread never polls a closed descriptor.
    for (int fd : {m_programSocket, m_deviceSocket, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void ReplyRelay::HoldReplies(std::chrono::milliseconds hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
}

void ReplyRelay::HoldRequests(bool hold)
{
    // Waiting requests are swapped out under the lock and sent after it, in the order they came,
    // to the device port current at release.
    std::vector<std::vector<std::uint8_t>> waiting;
    std::uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHoldRequests = hold;
        if (!hold)
            waiting.swap(m_waitingRequests);
        port = m_devicePort;
    }
    for (const auto& bytes : waiting)
        SendTo(m_deviceSocket, bytes, port);
}

void ReplyRelay::SetDevicePort(std::uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devicePort = port;
}

void ReplyRelay::LoseDatagrams(double share, std::uint32_t seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lossShare = share;
    // The request stream is seeded with seed and the reply stream with the sequence {seed, 1}, so
    // the two ways draw different numbers yet each repeats for the same seed; each call restarts
    // both streams.
    m_requestRandom.seed(seed);
    std::seed_seq replies{seed, 1u};
    m_replyRandom.seed(replies);
}

void ReplyRelay::LoseReplies(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> which)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostReplies = std::move(which);
}

void ReplyRelay::LoseRequests(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> which)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostRequests = std::move(which);
}

void ReplyRelay::LoseRepliesTo(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> to)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostRepliesTo = std::move(to);
}

bool ReplyRelay::Loses(bool reply, std::uint8_t pid1, std::uint8_t pid2)
{
    // The PID rule is checked first and short-circuits, so the reply random stream is drawn only
    // for datagrams the rule lets through.
    if (reply && m_lostReplies && m_lostReplies(pid1, pid2))
        return true;
    std::mt19937& random = reply ? m_replyRandom : m_requestRandom;
    // A share of 0 draws nothing. With a share of 0.25, a draw of 0.1 loses the datagram and a
    // draw of 0.3 passes it.
    return m_lossShare > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random) < m_lossShare;
}

int ReplyRelay::Outstanding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding;
}

int ReplyRelay::HeldReplies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only datagrams that start a reply are counted, so a reply held in three datagrams counts
    // once.
    return static_cast<int>(std::count_if(m_held.begin(), m_held.end(), [](const Held& h) { return h.starts; }));
}

int ReplyRelay::MostOutstanding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_most;
}

void ReplyRelay::ResetMost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The maximum restarts from the present count rather than zero, because requests still out
    // stay counted.
    m_most = m_outstanding;
}

std::vector<ReplyRelay::Passage> ReplyRelay::Passages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passages;
}

void ReplyRelay::Run()
{
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            if (!m_held.empty()) {
                // The front is always the earliest due, because due times never decrease along
                // m_held. The +1 keeps poll from waking just early after truncation: 2.7 ms left
                // truncates to 2 and waits 3; a past due time gives 0, so poll returns at once.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_held.front().due - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count() + 1));
            }
        }
        pollfd fds[3] = {{m_programSocket, POLLIN, 0}, {m_deviceSocket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 3, timeout);
        if (fds[2].revents & POLLIN) {
            char drain[16];
            // The pipe is drained until read fails, so later polls do not report the same wake
            // again.
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN)
            FromProgram();
        if (fds[1].revents & POLLIN)
            FromDevice();
        // Runs on every pass, whether a socket, the pipe or the timeout ended the poll.
        Deliver(Clock::now());
    }
}

void ReplyRelay::FromProgram()
{
    std::uint8_t buffer[4096];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    for (;;) {
        // Reads every queued datagram on each wake, stopping when the non-blocking receive fails.
        const ssize_t n = ::recvfrom(m_programSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        std::vector<std::uint8_t> bytes(buffer, buffer + n);
        std::uint16_t port = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            port = m_devicePort;
            // Each datagram's source port becomes where replies go.
            m_programPort = ntohs(from.sin_port);
            // The discovery query is no request of the device's.
            const bool request =
                n >= static_cast<ssize_t>(DPP_HEADER_SIZE) && buffer[0] == DPP_SYNC1 && buffer[1] == DPP_SYNC2;
            // A lost request is dropped before counting, so it is neither outstanding nor in
            // m_unanswered. A datagram that is not a request is still subject to random loss.
            if ((request && m_lostRequests && m_lostRequests(buffer[2], buffer[3])) || Loses(false, 0, 0))
                continue;
            if (request) {
                // Counted at arrival, even when it is then held below.
                m_unanswered.emplace_back(buffer[2], buffer[3]);
                ++m_outstanding;
                m_most = std::max(m_most, m_outstanding);
                m_passages.push_back({Clock::now(), true, buffer[2], buffer[3]});
            }
            if (m_bHoldRequests) {
                m_waitingRequests.push_back(std::move(bytes));
                continue;
            }
        }
        SendTo(m_deviceSocket, bytes, port);
    }
}

void ReplyRelay::FromDevice()
{
    std::uint8_t buffer[4096];
    for (;;) {
        // No source is checked: every datagram on the device socket is taken as part of a reply.
        const ssize_t n = ::recv(m_deviceSocket, buffer, sizeof buffer, 0);
        if (n < 0)
            return;
        Held held;
        held.bytes.assign(buffer, buffer + n);
        std::lock_guard<std::mutex> lock(m_mutex);
        // A reply comes in datagrams: its header names its length.
        if (m_replyLeft == 0 && n >= static_cast<ssize_t>(DPP_HEADER_SIZE) && buffer[0] == DPP_SYNC1
            && buffer[1] == DPP_SYNC2) {
            held.starts = true;
            held.pid1 = m_replyPid1 = buffer[2];
            held.pid2 = m_replyPid2 = buffer[3];
            // The 16-bit length is read big-endian from bytes 4 and 5: 0x01, 0x00 gives 256, so
            // the reply totals DPP_FRAME_OVERHEAD + 256 bytes, and what this datagram did not
            // carry is still expected.
            const std::size_t total = DPP_FRAME_OVERHEAD + (std::size_t{buffer[4]} << 8 | buffer[5]);
            m_replyLeft = total > static_cast<std::size_t>(n) ? total - static_cast<std::size_t>(n) : 0;
            m_replyLostAsAnswer = false;
            // The reply is paired with the oldest unanswered request, so the rule set by
            // LoseRepliesTo is asked once per reply.
            if (!m_unanswered.empty()) {
                const auto [pid1, pid2] = m_unanswered.front();
                m_unanswered.pop_front();
                m_replyLostAsAnswer = m_lostRepliesTo && m_lostRepliesTo(pid1, pid2);
            }
        } else {
            // A continuation datagram longer than what is left clamps the count to zero instead of
            // wrapping.
            m_replyLeft = m_replyLeft > static_cast<std::size_t>(n) ? m_replyLeft - static_cast<std::size_t>(n) : 0;
        }
        // m_replyLostAsAnswer stays set for the continuation datagrams, so all of that reply is
        // dropped. Random loss is drawn per datagram, so a reply can lose only some of its
        // datagrams.
        if (m_replyLostAsAnswer || Loses(true, m_replyPid1, m_replyPid2)) {
            // Its request is owed nothing more: the reply is broken.
            if (held.starts)
                m_outstanding = std::max(0, m_outstanding - 1);
            continue;
        }
        // The hold is read at arrival, so a later HoldReplies call changes only replies that come
        // afterwards.
        held.due = Clock::now() + m_hold;
        // In the order they came, whatever hold each got.
        if (!m_held.empty())
            held.due = std::max(held.due, m_held.back().due);
        m_held.push_back(std::move(held));
    }
}

void ReplyRelay::Deliver(Clock::time_point now)
{
    for (;;) {
        Held held;
        std::uint16_t to = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Since due times never decrease, stopping at the first datagram not yet due leaves no
            // due datagram behind it.
            if (m_held.empty() || m_held.front().due > now)
                return;
            held = std::move(m_held.front());
            m_held.pop_front();
            to = m_programPort;
            // Only a reply's first datagram ends its request's outstanding count and records a
            // passage.
            if (held.starts) {
                m_outstanding = std::max(0, m_outstanding - 1);
                m_passages.push_back({now, false, held.pid1, held.pid2});
            }
        }
        // Before the program has sent anything its port is 0, and the datagram is dropped though
        // its reply counts as delivered.
        if (to != 0)
            SendTo(m_programSocket, held.bytes, to);
    }
}

} // namespace testsupport
