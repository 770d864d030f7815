// The running program and another program that talks to its main window
// through the local message endpoint: sent and posted messages, refusals,
// a second instance and a crashed one, and peers that hold frames open.
#include "platform/LocalEndpoint.h"
#include "tests/e2e/ProgramSandbox.h"
#include "tests/support/UnixSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

TEST(ProgramEndpoint, AnotherProgramSendsAndPostsAndIsRefusedWhatItMayNotSend)
{
    PIVLAR_SKIP_WITHOUT_NAMESPACE();
    Sandbox box;
    Program app(box, "a.log", {QString::fromStdString(box.File("home/missing.mca"))});
    ASSERT_TRUE(app.WaitStarted()) << app.Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_TRUE(app.Logged("OnOpenSpectrumFile " + box.File("home/missing.mca")));

    testsupport::ProgramResult r = RunMsg({"send", "OvikWindow", "WM_USER+256", "3", "4"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 3 4")) << app.Log();

    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "33081"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "0x8115"}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnStartAcquisition 33081"); }, 5000)) << app.Log();
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnDeleteDataResetTime"); }, 5000)) << app.Log();

    // Refused: Exit, and a status text whose lParam would be a pointer.
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "57665"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+301", "0", "140737488355328"}).out, "result 0\n");
    // A message that is accepted afterwards shows the refused ones were
    // passed over, not queued.
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "7", "0"}).out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 7 0"));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(app.Log().find("OnAppExit"), std::string::npos);
    EXPECT_EQ(app.Log().find("OnSetStatusText 0"), std::string::npos);
}

TEST(ProgramEndpoint, ASecondInstanceNeverTakesTheNameAndACrashedOneGivesItUp)
{
    PIVLAR_SKIP_WITHOUT_NAMESPACE();
    Sandbox box;
    auto first = std::make_unique<Program>(box, "first.log");
    ASSERT_TRUE(first->WaitStarted()) << first->Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));

    Program second(box, "second.log");
    ASSERT_TRUE(second.WaitStarted()) << second.Log();
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "5", "6"}).out, "result 0\n");
    EXPECT_TRUE(first->Logged("OnFpQuery 5 6"));
    EXPECT_FALSE(second.Logged("OnFpQuery 5 6"));

    // The first one crashes: its socket file stays, and nobody answers on
    // it, although the second one still runs.
    first->Kill();
    struct stat st {};
    EXPECT_EQ(lstat(box.File("runtime/pivlar/OvikWindow").c_str(), &st), 0);
    EXPECT_TRUE(second.Running());
    EXPECT_FALSE(platform::FindWindow("OvikWindow"));

    // A new start clears the stale file and takes the name.
    Program third(box, "third.log");
    ASSERT_TRUE(third.WaitStarted()) << third.Log();
    EXPECT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "8", "9"}).out, "result 0\n");
    EXPECT_TRUE(third.Logged("OnFpQuery 8 9"));
}

namespace {

// The resident memory of a process, in KiB.
long ResidentKiB(pid_t pid)
{
    const std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// The process that serves a window's socket.
pid_t ServerOf(const std::string& path)
{
    const int fd = testsupport::ConnectUnix(path);
    if (fd < 0)
        return -1;
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool ok = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    close(fd);
    return ok ? cred.pid : -1;
}

// Connections that each send all but the last byte of a frame of the largest
// legal size and then hold it open.
class FrameHolders {
public:
    FrameHolders(const std::string& path, int count)
    {
        platform::EndpointMessage m;
        m.kind = platform::ENDPOINT_SENT;
        m.msg = WM_COPYDATA;
        m.data.assign(platform::ENDPOINT_MAX_FRAME - platform::ENDPOINT_HEADER_SIZE, 'h');
        m_frame = platform::EncodeEndpointFrame(m);
        m_frame.pop_back();
        for (int i = 0; i < count; ++i) {
            const int fd = testsupport::ConnectUnix(path);
            if (fd < 0)
                continue;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            m_peers.push_back({fd});
        }
    }
    ~FrameHolders()
    {
        for (const Peer& p : m_peers)
            close(p.fd);
    }
    int Connected() const { return static_cast<int>(m_peers.size()); }
    // Sends what the sockets take; the number of connections the other side
    // has closed so far.
    int Step()
    {
        int closed = 0;
        for (Peer& p : m_peers) {
            if (!p.closed && p.sent < m_frame.size()) {
                const ssize_t n = send(p.fd, m_frame.data() + p.sent, m_frame.size() - p.sent, MSG_NOSIGNAL);
                if (n > 0)
                    p.sent += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    p.closed = true;
            }
            if (!p.closed) {
                char c;
                const ssize_t r = recv(p.fd, &c, 1, MSG_DONTWAIT);
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    p.closed = true;
            }
            closed += p.closed;
        }
        return closed;
    }

private:
    struct Peer {
        int fd;
        std::size_t sent = 0;
        bool closed = false;
    };
    std::string m_frame;
    std::vector<Peer> m_peers;
};

} // namespace

TEST(ProgramEndpoint, PeersHoldingUnfinishedFramesNeitherPinMemoryNorLockOthersOut)
{
    PIVLAR_SKIP_WITHOUT_NAMESPACE();
    // Freed memory goes back at once, so that what the program holds shows.
    const QByteArray savedAsan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", savedAsan + (savedAsan.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    Sandbox box;
    Program app(box, "a.log");
    qputenv("ASAN_OPTIONS", savedAsan);
    ASSERT_TRUE(app.WaitStarted()) << app.Log();
    const std::string socketPath = box.File("runtime/pivlar/OvikWindow");
    const pid_t pid = ServerOf(socketPath);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "1", "2"}).out, "result 0\n");
    const long before = ResidentKiB(pid);

    // 200 peers each hold a frame of 1 MiB open: all but the sixteen that
    // fit are closed at once.
    FrameHolders holders(socketPath, 200);
    ASSERT_EQ(holders.Connected(), 200);
    constexpr int kFit = static_cast<int>(platform::LocalEndpoint::kMaxBufferedTotal / platform::ENDPOINT_MAX_FRAME);
    long most = before;
    ASSERT_TRUE(PumpUntil(
        [&] {
            most = std::max(most, ResidentKiB(pid));
            return holders.Step() == 200 - kFit;
        },
        60000));
    most = std::max(most, ResidentKiB(pid));
    // Sixteen frames of 1 MiB, and room for the program's own ups and downs;
    // holding all 200 frames took some 200 MB.
    EXPECT_LT(most - before, 64L * 1024) << "KiB more resident while the peers held their frames";

    // Others are still served meanwhile.
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "3", "4"}).out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 3 4"));
    EXPECT_TRUE(app.Running());
}
