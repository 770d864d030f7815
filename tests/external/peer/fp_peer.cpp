// A second process for the analysis-program interface's tests, on the
// endpoint's own frame code.
//
//   fp_peer ask NAME MSG WPARAM LPARAM [COUNT]
//       sends the message COUNT times (default 1) asking for the replies,
//       and prints each reply as "reply <dwData> <text>" (the text up to its
//       zero byte) and each result as "result <n>"; exit 1 when an exchange
//       fails.
//   fp_peer half NAME
//       sends the first half of a query's frame, prints "half", and waits to
//       be killed.
//   fp_peer unread NAME
//       sends a query for the largest answer and prints "unread" without
//       reading anything, then waits to be killed.
//   fp_peer garbage NAME
//       sends bytes that are no frame and prints "closed" once the other
//       side has dropped the connection (exit 1 when it has not in 5 s).
//   fp_peer hold NAME COMMAND TEXT
//       connects, prints "pid <n>" (the window's process), has query 27
//       answered on that connection, prints "ready" and waits for a line on
//       its standard input; then sends WM_COPYDATA with COMMAND and TEXT on
//       the same connection and prints the replies and the result as "ask"
//       does. The connection is the window's already when the line comes.
#include "core/AppMessages.h"
#include "platform/LocalEndpoint.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

int Connect(const std::string& name)
{
    const std::string path = platform::EndpointPath(name);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::exit(1);
    return fd;
}

std::string QueryFrame(WPARAM query)
{
    platform::EndpointMessage m;
    m.kind = platform::ENDPOINT_SENT_FOR_REPLIES;
    m.msg = WM_FP_QUERY;
    m.wParam = query;
    return platform::EncodeEndpointFrame(m);
}

// Sends request on fd and prints the replies and the result; false when the
// exchange broke off.
bool Exchange(int fd, platform::EndpointMessage request)
{
    request.kind = platform::ENDPOINT_SENT_FOR_REPLIES;
    const std::string frame = platform::EncodeEndpointFrame(request);
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return false;
    platform::EndpointFrameReader reader(platform::EndpointFrameReader::Side::Sender);
    for (;;) {
        platform::EndpointMessage m;
        switch (reader.Next(m)) {
        case platform::EndpointFrameReader::Status::Frame:
            if (m.kind == platform::ENDPOINT_RESULT) {
                std::printf("result %lld\n", static_cast<long long>(m.lParam));
                return true;
            }
            std::printf("reply %llu %s\n", static_cast<unsigned long long>(m.dwData), m.data.c_str());
            continue;
        case platform::EndpointFrameReader::Status::Invalid:
            return false;
        case platform::EndpointFrameReader::Status::NeedMore:
            break;
        }
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        reader.Feed(buf, static_cast<std::size_t>(n));
    }
}

int Hold(int fd, const std::vector<std::string>& a)
{
    if (a.size() < 4)
        return 2;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return 1;
    std::printf("pid %d\n", static_cast<int>(peer.pid));
    platform::EndpointMessage query;
    query.msg = WM_FP_QUERY;
    query.wParam = 27;
    if (!Exchange(fd, query))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    platform::EndpointMessage command;
    command.msg = WM_COPYDATA;
    command.dwData = std::strtoull(a[2].c_str(), nullptr, 0);
    command.data = a[3] + '\0';
    if (!Exchange(fd, command))
        return 1;
    std::fflush(stdout);
    // The connection stays open until the test says so: it may need the
    // program's descriptors back before the program sees the peer go.
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    return 0;
}

[[noreturn]] void WaitToBeKilled()
{
    std::fflush(stdout);
    for (;;)
        pause();
}

int Ask(const std::vector<std::string>& a)
{
    if (a.size() < 5)
        return 2;
    platform::EndpointMessage m;
    m.msg = static_cast<UINT>(std::strtoul(a[2].c_str(), nullptr, 0));
    m.wParam = std::strtoull(a[3].c_str(), nullptr, 0);
    m.lParam = std::strtoll(a[4].c_str(), nullptr, 0);
    const int count = a.size() > 5 ? std::atoi(a[5].c_str()) : 1;
    for (int i = 0; i < count; ++i) {
        LRESULT result = 0;
        std::vector<platform::EndpointMessage> replies;
        if (!platform::SendRemoteForReplies(a[1], m, result, replies))
            return 1;
        for (const auto& r : replies)
            std::printf("reply %llu %s\n", static_cast<unsigned long long>(r.dwData), r.data.c_str());
        std::printf("result %lld\n", static_cast<long long>(result));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() < 2)
        return 2;
    if (a[0] == "ask")
        return Ask(a);
    const int fd = Connect(a[1]);
    if (a[0] == "hold")
        return Hold(fd, a);
    if (a[0] == "half") {
        const std::string frame = QueryFrame(2);
        (void)!write(fd, frame.data(), frame.size() / 2);
        std::printf("half\n");
        WaitToBeKilled();
    }
    if (a[0] == "unread") {
        const std::string frame = QueryFrame(2);
        (void)!write(fd, frame.data(), frame.size());
        std::printf("unread\n");
        WaitToBeKilled();
    }
    if (a[0] == "garbage") {
        const char junk[] = "\x07\x00\x00\x00garbage that is no frame at all.....";
        (void)!write(fd, junk, sizeof junk);
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 5000) == 1 && recv(fd, &c, 1, 0) == 0) {
            std::printf("closed\n");
            return 0;
        }
        return 1;
    }
    return 2;
}
