// A second process for the local message endpoint's tests.
//
//   endpoint_peer flood NAME
//       connects to NAME, sends it "sent" frames and never reads a result.
//       Prints "stuck" once the endpoint stops taking frames, then "closed"
//       when the endpoint drops the connection (exit 0; 1 on time-out).
//
//   endpoint_peer hold NAME COUNT
//       opens COUNT connections to NAME and sends on each all but the last
//       byte of a frame of the largest size, then keeps them open. Prints
//       "closed <n>" each time the endpoint has closed more of them, and
//       ends (exit 0) when it has closed them all (1 on time-out).
//
//   endpoint_peer fdlimit NAME
//       serves NAME itself with the descriptor limit lowered so that
//       accepting fails, and reports on standard output what it costs and
//       whether connections are still served:
//         cpu_ms=<process CPU time while accepting fails> wall_ms=<that time>
//         existing=<result of a message on a connection made before>
//         queued=<result of a message on a connection made meanwhile>
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"
#include "platform/Wait.h"
#include "tests/support/UnixSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr LRESULT kAnswer = 7;

std::string SentFrame()
{
    platform::EndpointMessage m;
    m.kind = platform::ENDPOINT_SENT;
    m.msg = WM_USER + 256;
    return platform::EncodeEndpointFrame(m);
}

int Flood(const std::string& name)
{
    const int fd = testsupport::ConnectUnix(platform::EndpointPath(name));
    if (fd < 0) {
        std::printf("no window\n");
        return 1;
    }
    const std::string frame = SentFrame();
    std::size_t offset = 0;
    bool stuck = false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        ssize_t n = send(fd, frame.data() + offset, frame.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            offset = (offset + static_cast<std::size_t>(n)) % frame.size();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!stuck) {
                std::printf("stuck\n");
                std::fflush(stdout);
                stuck = true;
            }
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        std::printf("closed\n"); // the endpoint let go of us
        return 0;
    }
    std::printf("never closed\n");
    return 1;
}

int Hold(const std::string& name, int count)
{
    platform::EndpointMessage m;
    m.kind = platform::ENDPOINT_SENT;
    m.msg = WM_COPYDATA;
    m.data.assign(platform::ENDPOINT_MAX_FRAME - platform::ENDPOINT_HEADER_SIZE, 'h');
    std::string frame = platform::EncodeEndpointFrame(m);
    frame.pop_back();

    struct Peer {
        int fd;
        std::size_t sent = 0;
        bool closed = false;
    };
    std::vector<Peer> peers;
    const std::string path = platform::EndpointPath(name);
    for (int i = 0; i < count; ++i) {
        const int fd = testsupport::ConnectUnix(path);
        if (fd < 0) {
            std::printf("no window\n");
            return 1;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        peers.push_back({fd});
    }
    int closed = 0;
    QElapsedTimer t;
    t.start();
    while (closed < count && t.elapsed() < 120000) {
        std::vector<pollfd> wait;
        for (Peer& p : peers) {
            if (p.closed)
                continue;
            if (p.sent < frame.size()) {
                const ssize_t n = send(p.fd, frame.data() + p.sent, frame.size() - p.sent, MSG_NOSIGNAL);
                if (n > 0) {
                    p.sent += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    p.closed = true;
                    ++closed;
                    std::printf("closed %d\n", closed);
                    std::fflush(stdout);
                    continue;
                }
            }
            char c;
            const ssize_t r = recv(p.fd, &c, 1, MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                p.closed = true;
                ++closed;
                std::printf("closed %d\n", closed);
                std::fflush(stdout);
                continue;
            }
            wait.push_back({p.fd, static_cast<short>(POLLIN | (p.sent < frame.size() ? POLLOUT : 0)), 0});
        }
        if (!wait.empty())
            poll(wait.data(), wait.size(), 100);
    }
    for (Peer& p : peers)
        close(p.fd);
    return closed == count ? 0 : 1;
}

class Answerer : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return kAnswer; }
};

// Sends a frame on fd and waits for its result while this thread serves the
// endpoint. -1 when no result came.
long long Ask(int fd, int ms)
{
    const std::string frame = SentFrame();
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return -1;
    char buf[8];
    std::size_t got = 0;
    QElapsedTimer t;
    t.start();
    while (got < sizeof buf && t.elapsed() < ms) {
        platform::PumpWait(5);
        ssize_t n = recv(fd, buf + got, sizeof buf - got, MSG_DONTWAIT);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0)
            return -1;
    }
    if (got < sizeof buf)
        return -1;
    long long v = 0;
    std::memcpy(&v, buf, sizeof v); // little-endian like the machine
    return v;
}

double CpuMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int FdLimit(const std::string& name)
{
    Answerer target;
    platform::LocalEndpoint ep(name, &target, [](UINT, WPARAM) { return true; });
    if (ep.Listen() != platform::LocalEndpoint::ListenResult::Listening) {
        std::printf("cannot listen: %s\n", ep.FailureReason().c_str());
        return 1;
    }
    const int existing = testsupport::ConnectUnix(ep.SocketPath());
    // Connected once descriptors have run out.
    const int queued = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    platform::PumpWait(50);
    // One exchange first: the sanitizers' type checks pipe() on first use of
    // a type, which fails once descriptors run out.
    if (existing < 0 || queued < 0 || ep.Connections() != 1 || Ask(existing, 3000) != kAnswer) {
        std::printf("setup failed\n");
        return 1;
    }

    // Fill every descriptor up to a lowered limit.
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(spare + 16);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::printf("setrlimit failed\n");
        return 1;
    }
    std::vector<int> filler{spare};
    for (int fd; (fd = dup(spare)) >= 0;)
        filler.push_back(fd);
    if (errno != EMFILE) {
        std::printf("descriptors not exhausted\n");
        return 1;
    }
    const sockaddr_un addr = testsupport::UnixAddress(ep.SocketPath());
    if (connect(queued, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("queued connect failed\n");
        return 1;
    }

    const double cpu0 = CpuMillis();
    QElapsedTimer wall;
    wall.start();
    platform::PumpWait(600);
    const double cpu = CpuMillis() - cpu0;
    std::printf("cpu_ms=%.0f wall_ms=%lld\n", cpu, static_cast<long long>(wall.elapsed()));
    std::printf("existing=%lld\n", Ask(existing, 3000));

    for (int fd : filler)
        close(fd);
    std::printf("queued=%lld\n", Ask(queued, 3000));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "hold")
        return Hold(argv[2], std::atoi(argv[3]));
    if (argc != 3)
        return 2;
    const std::string verb = argv[1];
    if (verb == "flood")
        return Flood(argv[2]);
    if (verb == "fdlimit")
        return FdLimit(argv[2]);
    return 2;
}
