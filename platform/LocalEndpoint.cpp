#include "platform/LocalEndpoint.h"

#include "platform/MsgTarget.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

void PutLE(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t GetLE(const char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A blocking connection to path, or -1.
int ConnectTo(const std::string& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int r;
    do {
        r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

using Clock = std::chrono::steady_clock;

thread_local int t_endpointSendDepth = 0;

// Where the replies of the sent message being handled go (empty when its
// sender takes no replies), and how its result is deferred: one entry per
// nested handler.
using ReplySink = std::function<bool(const EndpointMessage&)>;
struct HandledSend {
    ReplySink sink;
    // Makes the deferral of this message's result (empty: it cannot be
    // deferred), and the one made.
    std::function<std::shared_ptr<DeferredResult::State>()> defer;
    std::weak_ptr<DeferredResult::State> deferred;
};
thread_local std::vector<HandledSend> t_sends;

struct SendScope {
    explicit SendScope(ReplySink sink = {}, std::function<std::shared_ptr<DeferredResult::State>()> defer = {})
    {
        ++t_endpointSendDepth;
        t_sends.push_back({std::move(sink), std::move(defer), {}});
    }
    ~SendScope()
    {
        t_sends.pop_back();
        --t_endpointSendDepth;
    }
    SendScope(const SendScope&) = delete;
    SendScope& operator=(const SendScope&) = delete;
};

int MillisLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool OnAppThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits until fd is ready for events or the deadline passes. On the
// application's thread the thread's events keep flowing meanwhile.
bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    const bool pump = OnAppThread();
    for (;;) {
        pollfd p{fd, events, 0};
        int slice = MillisLeft(deadline);
        if (pump && slice > 5)
            slice = 5;
        int r = poll(&p, 1, slice);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        if (pump)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Writes all of bytes without ever blocking in the kernel: a peer that does
// not read holds the caller only until the deadline, and on the
// application's thread its events keep flowing meanwhile.
bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

// What a deferred result holds: where the sender's replies go and how its
// result is given (empty once given).
struct DeferredResult::State {
    ReplySink sink;
    std::function<void(LRESULT)> give;
    ~State()
    {
        if (give)
            give(0);
    }
};

// ---------------------------------------------------------------------------
// Frames

std::string EncodeEndpointFrame(const EndpointMessage& m)
{
    std::string out;
    out.reserve(ENDPOINT_HEADER_SIZE + m.data.size());
    PutLE(out, m.kind, 4);
    PutLE(out, m.msg, 4);
    PutLE(out, m.wParam, 8);
    PutLE(out, static_cast<std::uint64_t>(m.lParam), 8);
    PutLE(out, m.dwData, 8);
    PutLE(out, static_cast<std::uint32_t>(m.data.size()), 4);
    out += m.data;
    return out;
}

namespace {

// A reader keeps at most this much memory once its frames are taken.
constexpr std::size_t kKeepCapacity = 64 * 1024;

} // namespace

void EndpointFrameReader::Feed(const char* data, std::size_t size)
{
    if (m_failed)
        return;
    // Keep only the unfinished frame: what was taken goes first, and the
    // room a large frame needed is given back once it is done.
    if (m_pos == m_buf.size()) {
        if (m_buf.capacity() > kKeepCapacity)
            std::string().swap(m_buf);
        else
            m_buf.clear();
        m_pos = 0;
    } else if (m_pos > 0) {
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    // Room for the whole frame under way as soon as its size is known, made
    // once and to the byte, so that what a connection holds is what its
    // frame needs.
    std::size_t want = m_buf.size() + size;
    if (m_buf.size() < ENDPOINT_HEADER_SIZE && want >= ENDPOINT_HEADER_SIZE) {
        char header[ENDPOINT_HEADER_SIZE];
        const std::size_t have = m_buf.size();
        std::memcpy(header, m_buf.data(), have);
        std::memcpy(header + have, data, ENDPOINT_HEADER_SIZE - have);
        const std::uint64_t cb = GetLE(header + 32, 4);
        if (cb <= ENDPOINT_MAX_FRAME - ENDPOINT_HEADER_SIZE)
            want = std::max<std::size_t>(want, ENDPOINT_HEADER_SIZE + static_cast<std::size_t>(cb));
    } else if (const std::size_t frame = NextFrameSize()) {
        want = std::max(want, frame);
    }
    if (want > m_buf.capacity()) {
        std::string grown;
        grown.reserve(want);
        grown.append(m_buf);
        m_buf.swap(grown);
    }
    m_buf.append(data, size);
}

std::size_t EndpointFrameReader::NextFrameSize() const
{
    if (Pending() < ENDPOINT_HEADER_SIZE)
        return 0;
    const std::uint64_t cb = GetLE(m_buf.data() + m_pos + 32, 4);
    if (cb > ENDPOINT_MAX_FRAME - ENDPOINT_HEADER_SIZE)
        return 0; // Next refuses it
    return ENDPOINT_HEADER_SIZE + static_cast<std::size_t>(cb);
}

bool EndpointFrameReader::Takes(DWORD kind) const
{
    if (m_side == Side::Listener)
        return kind == ENDPOINT_SENT || kind == ENDPOINT_POSTED || kind == ENDPOINT_SENT_FOR_REPLIES;
    return kind == ENDPOINT_REPLY || kind == ENDPOINT_RESULT;
}

EndpointFrameReader::Status EndpointFrameReader::Next(EndpointMessage& out)
{
    if (m_failed)
        return Status::Invalid;
    const std::size_t avail = m_buf.size() - m_pos;
    const char* p = m_buf.data() + m_pos;
    if (avail >= 4 && !Takes(static_cast<DWORD>(GetLE(p, 4)))) {
        m_failed = true;
        return Status::Invalid;
    }
    if (avail < ENDPOINT_HEADER_SIZE)
        return Status::NeedMore;
    const std::uint64_t cb = GetLE(p + 32, 4);
    if (cb > ENDPOINT_MAX_FRAME - ENDPOINT_HEADER_SIZE) {
        m_failed = true;
        return Status::Invalid;
    }
    if (avail < ENDPOINT_HEADER_SIZE + cb)
        return Status::NeedMore;
    out.kind = static_cast<DWORD>(GetLE(p, 4));
    out.msg = static_cast<UINT>(GetLE(p + 4, 4));
    out.wParam = GetLE(p + 8, 8);
    out.lParam = static_cast<LPARAM>(GetLE(p + 16, 8));
    out.dwData = GetLE(p + 24, 8);
    out.data.assign(p + ENDPOINT_HEADER_SIZE, static_cast<std::size_t>(cb));
    m_pos += ENDPOINT_HEADER_SIZE + static_cast<std::size_t>(cb);
    if (m_pos == m_buf.size() && m_buf.capacity() > kKeepCapacity) {
        // An idle connection keeps no large frame's room.
        std::string().swap(m_buf);
        m_pos = 0;
    }
    return Status::Frame;
}

std::string EndpointPath(const std::string& name, std::string* problem)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        if (problem)
            *problem = "\"" + name + "\" cannot name a window";
        return {};
    }
    std::string folder = RuntimeFolder(problem);
    if (folder.empty())
        return {};
    std::string path = folder + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        if (problem)
            *problem = "the socket path " + path + " is too long";
        return {};
    }
    return path;
}

// ---------------------------------------------------------------------------
// The listener
//
// Nothing here ever waits for a peer. A result goes out with a non-blocking
// send; what the socket does not take stays in the connection's output, and
// while output waits the connection's further frames wait in the socket too,
// so a peer that sends and never reads costs one result's worth of memory.
// A peer that takes nothing of its waiting output for the stall time-out is
// cut off, and so is one that has not finished a frame within that time of
// its first byte: otherwise peers could pin a frame's worth of memory and a
// connection each for ever, a byte now and then keeping them alive.
//
// A new peer that finds every connection in use waits in the socket's queue
// rather than being turned away. It takes the place of a connection that is
// idle, or else of one that has been busy with its peer for the stall time-
// out on end (frames that each finish in time, one after the other, or
// results taken slowly): so however peers use their connections, one that
// waits gets in within about the stall time-out.

namespace {

constexpr int kDefaultStallTimeoutMs = 10000;
// How long accepting rests after the system refused a new descriptor.
constexpr int kAcceptRetryMs = 200;
// Bytes taken from one connection per wake-up, so that a peer that sends
// without pause cannot hold the thread.
constexpr std::size_t kReadBudget = 256 * 1024;
// How often stalled peers are looked for, at most.
constexpr int kStallCheckMaxMs = 1000;

} // namespace

struct LocalEndpoint::Impl {
    struct Conn {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<QSocketNotifier> writable; // made when output first waits
        EndpointFrameReader reader;
        std::string out;                  // results the peer has not taken yet
        Clock::time_point lastProgress;   // when out last shrank or began to wait
        Clock::time_point lastInput;      // when bytes last came
        Clock::time_point frameStart;     // when the unfinished frame's first byte came
        Clock::time_point activeSince;    // when the connection last stopped being idle
        bool active = false;              // in the middle of something since activeSince
        bool busy = false;                // a frame of this connection is being handled
        bool ended = false;               // the peer sends nothing more
        bool closed = false;
    };

    HWND target = nullptr;
    Filter filter;
    PeerCheck peerCheck;
    std::string path;
    std::string failure;
    int listenFd = -1;
    int lockFd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::unique_ptr<QTimer> acceptRetry;
    std::unique_ptr<QTimer> stallWatch;
    bool roomWanted = false; // a new peer waits for a connection to end
    int stallTimeoutMs = kDefaultStallTimeoutMs;
    std::vector<std::shared_ptr<Conn>> conns;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Posted messages from outside, in the order they came, until their
    // turn in the program's message queue. A sent message that comes
    // meanwhile has them carried out first: a program that posts a command
    // and then sends another gets them done in that order, as Windows would
    // not promise but every caller expects. Shared with the queued calls,
    // which may outlive the endpoint.
    struct Post {
        HWND target;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::shared_ptr<std::deque<Post>> posts = std::make_shared<std::deque<Post>>();
    int refusedPeers = 0;
    int refusedMessages = 0;
    int stalledPeers = 0;
    int overLimitPeers = 0;

    ~Impl()
    {
        *alive = false;
        CloseAll();
    }

    static void Retire(std::unique_ptr<QSocketNotifier>& n)
    {
        if (!n)
            return;
        n->setEnabled(false);
        // Deleted later: this may run inside the notifier's own signal.
        n.release()->deleteLater();
    }

    void CloseConn(const std::shared_ptr<Conn>& c)
    {
        if (c->closed)
            return;
        c->closed = true;
        Retire(c->readable);
        Retire(c->writable);
        close(c->fd);
        c->fd = -1;
        std::erase(conns, c);
        RoomMayHaveFreed();
    }

    void CloseAll()
    {
        auto copy = conns;
        for (auto& c : copy)
            CloseConn(c);
        Retire(listenNotifier);
        acceptRetry.reset();
        stallWatch.reset();
        if (listenFd >= 0) {
            close(listenFd);
            listenFd = -1;
            unlink(path.c_str());
        }
        if (lockFd >= 0) {
            close(lockFd); // releases the lock
            lockFd = -1;
        }
    }

    void OnAccept()
    {
        for (;;) {
            if (conns.size() >= kMaxConnections && !MakeRoomForNewPeer())
                return;
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    PauseAccepting();
                return;
            }
            ucred cred{};
            socklen_t len = sizeof cred;
            bool ok = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
            if (!ok || !(peerCheck ? peerCheck(cred.uid) : cred.uid == geteuid())) {
                ++refusedPeers;
                close(fd);
                continue;
            }
            auto c = std::make_shared<Conn>();
            c->fd = fd;
            c->lastInput = Clock::now();
            c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            std::weak_ptr<Conn> weak = c;
            QObject::connect(c->readable.get(), &QSocketNotifier::activated, [this, weak] {
                if (auto conn = weak.lock())
                    OnReadable(conn);
            });
            conns.push_back(c);
        }
    }

    // Out of descriptors (or of memory): the connection stays queued and the
    // socket stays readable, so asking again at once would spin. Existing
    // connections are served meanwhile; the queued one is taken later.
    void PauseAccepting()
    {
        listenNotifier->setEnabled(false);
        if (!acceptRetry) {
            acceptRetry = std::make_unique<QTimer>();
            acceptRetry->setSingleShot(true);
            QObject::connect(acceptRetry.get(), &QTimer::timeout, [this] {
                if (listenNotifier)
                    listenNotifier->setEnabled(true);
            });
        }
        acceptRetry->start(kAcceptRetryMs);
    }

    // With every connection in use: closes one whose place a new peer may
    // take, when a peer is queued. False when none may be closed yet; the
    // queued peers then wait there (accepting rests) until one ends, turns
    // idle or passes the bound.
    bool MakeRoomForNewPeer()
    {
        pollfd p{listenFd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return false; // nobody waits: nothing is closed for nobody
        if (CloseLongestIdle() || CloseLongestActive())
            return true;
        roomWanted = true;
        listenNotifier->setEnabled(false);
        WatchStalls();
        return false;
    }

    // Lets a queued peer try again after a connection ended or turned idle,
    // or the time of the active ones moved on.
    void RoomMayHaveFreed()
    {
        if (!roomWanted || !listenNotifier)
            return;
        roomWanted = false;
        if (!acceptRetry || !acceptRetry->isActive())
            listenNotifier->setEnabled(true);
    }

    void OnReadable(const std::shared_ptr<Conn>& c)
    {
        if (c->closed || c->busy || c->ended || !c->out.empty())
            return;
        char buf[16384];
        std::size_t taken = 0;
        // A whole frame of the largest size waiting is handled before more
        // is taken in.
        while (taken < kReadBudget && c->reader.Pending() < ENDPOINT_MAX_FRAME) {
            ssize_t n = recv(c->fd, buf, sizeof buf, 0);
            if (n > 0) {
                const auto now = Clock::now();
                if (c->reader.Pending() == 0)
                    c->frameStart = now; // these bytes begin a frame
                if (!c->active) {
                    c->active = true;
                    c->activeSince = now;
                }
                c->reader.Feed(buf, static_cast<std::size_t>(n));
                taken += static_cast<std::size_t>(n);
                c->lastInput = now;
                if (c->reader.Failed())
                    break;
                if (BufferedTotal() > kMaxBufferedTotal && !MakeRoom(c))
                    return; // c itself had to go
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            c->ended = true; // orderly end or a broken connection
            break;
        }
        Process(c);
    }

    void OnWritable(const std::shared_ptr<Conn>& c)
    {
        if (c->closed || c->busy || !Flush(c))
            return;
        if (c->out.empty())
            Process(c); // the frames that waited behind the result
        else
            Arm(c);
    }

    // Sends what the socket takes now. False when the connection broke and
    // was closed.
    bool Flush(const std::shared_ptr<Conn>& c)
    {
        while (!c->out.empty()) {
            ssize_t n = send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c->out.erase(0, static_cast<std::size_t>(n));
                c->lastProgress = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            CloseConn(c);
            return false;
        }
        return true;
    }

    // Listens for what the connection can do next: read while nothing waits
    // to go out, write while something does.
    void Arm(const std::shared_ptr<Conn>& c)
    {
        if (c->closed)
            return;
        const bool waiting = !c->out.empty();
        if (c->readable)
            c->readable->setEnabled(!c->busy && !c->ended && !waiting);
        if (waiting && !c->writable) {
            c->writable = std::make_unique<QSocketNotifier>(c->fd, QSocketNotifier::Write);
            std::weak_ptr<Conn> weak = c;
            QObject::connect(c->writable.get(), &QSocketNotifier::activated, [this, weak] {
                if (auto conn = weak.lock())
                    OnWritable(conn);
            });
        }
        if (c->writable)
            c->writable->setEnabled(waiting);
        if (MayStall(*c))
            WatchStalls();
    }

    // Closes the connections whose unfinished frames have waited longest
    // for their next bytes until all fit the bound again; the one that is
    // reading counts as the newest. False when it had to go itself.
    bool MakeRoom(const std::shared_ptr<Conn>& reading)
    {
        while (BufferedTotal() > kMaxBufferedTotal) {
            std::shared_ptr<Conn> stalest;
            for (const auto& other : conns) {
                if (other != reading && !other->busy && other->reader.Pending() > 0 &&
                    (!stalest || other->lastInput < stalest->lastInput))
                    stalest = other;
            }
            ++overLimitPeers;
            if (!stalest) {
                CloseConn(reading);
                return false;
            }
            CloseConn(stalest);
        }
        return true;
    }

    // Makes room for a new connection by closing the one that has been idle
    // longest (nothing unfinished, nothing to take, nothing arrived unread):
    // a sender keeps its connection between messages and connects again when
    // it finds it closed, so idle connections cannot lock new peers out.
    // False when every connection is in the middle of something.
    bool CloseLongestIdle()
    {
        return CloseEarliest(
            [](const Conn& c) {
                return !c.busy && c.out.empty() && c.reader.Pending() == 0 && !BytesWaiting(c);
            },
            &Conn::lastInput);
    }

    // Makes room for a new connection by closing the one whose peer has
    // kept it in the middle of something longest, once that is the stall
    // time-out or more: a peer that finishes each frame just in time and
    // starts the next one at once holds its place no longer than one that
    // never finishes. A connection whose message is being handled stays.
    bool CloseLongestActive()
    {
        const auto since = Clock::now() - std::chrono::milliseconds(stallTimeoutMs);
        return CloseEarliest([since](const Conn& c) { return c.active && !c.busy && c.activeSince <= since; },
                             &Conn::activeSince);
    }

    // Closes, for a new peer's sake, the connection that may go and whose
    // time (a member) is the earliest. False when none may go.
    template <class MayGo>
    bool CloseEarliest(MayGo mayGo, Clock::time_point Conn::*time)
    {
        std::shared_ptr<Conn> earliest;
        for (const auto& c : conns) {
            if (mayGo(*c) && (!earliest || (*c).*time < (*earliest).*time))
                earliest = c;
        }
        if (!earliest)
            return false;
        ++overLimitPeers;
        CloseConn(earliest);
        return true;
    }

    // Whether the peer's bytes wait in the socket, not yet read: a peer just
    // accepted has usually sent its frame already.
    static bool BytesWaiting(const Conn& c)
    {
        int n = 0;
        return ioctl(c.fd, FIONREAD, &n) == 0 && n > 0;
    }

    std::size_t BufferedTotal() const
    {
        std::size_t total = 0;
        for (const auto& c : conns)
            total += c->reader.Buffered();
        return total;
    }

    // Whether the peer keeps the connection waiting on itself: a result
    // it has not taken, or a frame it has not finished.
    static bool MayStall(const Conn& c)
    {
        return !c.out.empty() || (!c.busy && c.reader.HasPartialFrame());
    }

    void WatchStalls()
    {
        if (!stallWatch) {
            stallWatch = std::make_unique<QTimer>();
            QObject::connect(stallWatch.get(), &QTimer::timeout, [this] { CutOffStalledPeers(); });
        }
        if (!stallWatch->isActive())
            stallWatch->start(std::clamp(stallTimeoutMs / 4, 10, kStallCheckMaxMs));
    }

    void CutOffStalledPeers()
    {
        const auto now = Clock::now();
        const auto limit = std::chrono::milliseconds(stallTimeoutMs);
        bool watching = false;
        auto copy = conns;
        for (auto& c : copy) {
            if (!MayStall(*c))
                continue;
            const bool stalled = !c->out.empty() ? now - c->lastProgress >= limit : now - c->frameStart >= limit;
            if (stalled) {
                ++stalledPeers;
                CloseConn(c);
            } else {
                watching = true;
            }
        }
        // A queued peer may now take the place of a connection whose peer
        // has held it too long.
        RoomMayHaveFreed();
        if (!watching && !roomWanted && stallWatch)
            stallWatch->stop();
    }

    // Handles the connection's complete frames in order, until one's result
    // has to wait for the peer.
    void Process(const std::shared_ptr<Conn>& c)
    {
        std::shared_ptr<bool> stillAlive = alive;
        EndpointMessage m;
        while (!c->closed && c->out.empty()) {
            auto status = c->reader.Next(m);
            if (status == EndpointFrameReader::Status::NeedMore)
                break;
            if (status == EndpointFrameReader::Status::Invalid) {
                CloseConn(c);
                return;
            }
            // The handler may wait and pump: keep this connection quiet
            // until its frame is answered, so frames are handled in order.
            c->busy = true;
            Arm(c);
            bool deferred = false;
            LRESULT result = Deliver(c, m, deferred);
            if (!*stillAlive)
                return; // the listener went away inside the handler
            if (c->closed)
                return;
            c->frameStart = Clock::now(); // what follows is the next frame
            if (deferred)
                return; // the connection stays quiet until its result is given
            c->busy = false;
            if (m.kind == ENDPOINT_SENT || m.kind == ENDPOINT_SENT_FOR_REPLIES) {
                AppendResult(*c, m.kind, m.msg, result);
                if (!Flush(c))
                    return;
            }
        }
        if (c->closed)
            return;
        if (c->ended && c->out.empty()) {
            CloseConn(c); // a frame left unfinished at the end is dropped
            return;
        }
        if (c->out.empty() && c->reader.Pending() == 0) {
            c->active = false;
            RoomMayHaveFreed(); // it may give its place to a queued peer
        }
        Arm(c);
    }

    static void AppendResult(Conn& c, DWORD kind, UINT msg, LRESULT result)
    {
        c.lastProgress = Clock::now();
        if (kind == ENDPOINT_SENT) {
            PutLE(c.out, static_cast<std::uint64_t>(result), 8);
            return;
        }
        EndpointMessage answer;
        answer.kind = ENDPOINT_RESULT;
        answer.msg = msg;
        answer.lParam = result;
        c.out += EncodeEndpointFrame(answer);
    }

    // A deferred result given: it goes out, and the connection's next frames
    // are taken from the event loop, never inside the caller of Finish.
    void GiveResult(const std::shared_ptr<Conn>& c, DWORD kind, UINT msg, LRESULT result)
    {
        if (c->closed || !c->busy)
            return;
        c->busy = false;
        AppendResult(*c, kind, msg, result);
        if (!Flush(c))
            return;
        Arm(c);
        if (!QCoreApplication::instance())
            return;
        std::weak_ptr<Conn> weak = c;
        const std::shared_ptr<bool> stillAlive = alive;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, weak, stillAlive] {
                if (!*stillAlive)
                    return;
                if (auto conn = weak.lock(); conn && !conn->closed && !conn->busy && conn->out.empty())
                    Process(conn);
            },
            Qt::QueuedConnection);
    }

    // Where the handler's replies to c go: into c's output ahead of the
    // result, for as long as the connection and the listener live.
    ReplySink SinkFor(const std::shared_ptr<Conn>& c)
    {
        std::weak_ptr<Conn> weak = c;
        std::shared_ptr<bool> stillAlive = alive;
        return [this, weak, stillAlive](const EndpointMessage& reply) {
            auto conn = weak.lock();
            if (!*stillAlive || !conn || conn->closed)
                return false;
            conn->out += EncodeEndpointFrame(reply);
            conn->lastProgress = Clock::now();
            return Flush(conn);
        };
    }

    // Hands the message to the target; deferred tells whether the handler
    // took its result to give later.
    LRESULT Deliver(const std::shared_ptr<Conn>& c, const EndpointMessage& m, bool& deferred)
    {
        const bool sent = m.kind == ENDPOINT_SENT || m.kind == ENDPOINT_SENT_FOR_REPLIES;
        bool accepted = filter && filter(m.msg, m.wParam);
        // WM_COPYDATA exists only as a sent message: a posted one would have
        // to carry a pointer to a block that is gone when it arrives.
        if (m.msg == WM_COPYDATA && !sent)
            accepted = false;
        if (!accepted) {
            ++refusedMessages;
            return 0;
        }
        if (!sent) {
            posts->push_back({target, m.msg, m.wParam, m.lParam});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [queue = posts] { DeliverFirstPost(*queue); }, Qt::QueuedConnection);
            return 0;
        }
        // What they do may end the endpoint or this connection.
        const std::shared_ptr<bool> stillAlive = alive;
        const std::shared_ptr<std::deque<Post>> earlier = posts;
        while (!earlier->empty()) {
            DeliverFirstPost(*earlier);
            if (!*stillAlive || c->closed)
                return 0;
        }
        const ReplySink sink = m.kind == ENDPOINT_SENT_FOR_REPLIES ? SinkFor(c) : ReplySink();
        std::weak_ptr<Conn> weak = c;
        auto defer = [this, weak, stillAlive, sink, &deferred, kind = m.kind, msg = m.msg] {
            deferred = true;
            auto state = std::make_shared<DeferredResult::State>();
            state->sink = sink;
            state->give = [this, weak, stillAlive, kind, msg](LRESULT result) {
                if (!*stillAlive)
                    return;
                if (auto conn = weak.lock())
                    GiveResult(conn, kind, msg, result);
            };
            return state;
        };
        SendScope scope(sink, defer);
        if (m.msg == WM_COPYDATA) {
            COPYDATASTRUCT cds;
            cds.dwData = m.dwData;
            cds.cbData = static_cast<DWORD>(m.data.size());
            cds.lpData = m.data.empty() ? nullptr : m.data.data();
            return ::SendMessage(target, WM_COPYDATA, m.wParam, reinterpret_cast<LPARAM>(&cds));
        }
        return ::SendMessage(target, m.msg, m.wParam, m.lParam);
    }

    static void DeliverFirstPost(std::deque<Post>& queue)
    {
        if (queue.empty())
            return; // a sent message had it carried out
        const Post p = queue.front();
        queue.pop_front();
        ::SendMessage(p.target, p.msg, p.wParam, p.lParam);
    }

    ListenResult Fail(std::string why)
    {
        failure = std::move(why);
        return ListenResult::Failed;
    }
};

LocalEndpoint::LocalEndpoint(std::string name, MsgTarget* target, Filter filter)
    : m_name(std::move(name)), m_impl(std::make_unique<Impl>())
{
    m_impl->target = target ? target->GetSafeHwnd() : nullptr;
    m_impl->filter = std::move(filter);
}

LocalEndpoint::~LocalEndpoint() = default;

void LocalEndpoint::SetPeerCheck(PeerCheck check) { m_impl->peerCheck = std::move(check); }
void LocalEndpoint::SetStallTimeout(int ms) { m_impl->stallTimeoutMs = ms > 0 ? ms : 1; }
int LocalEndpoint::RefusedPeers() const { return m_impl->refusedPeers; }
int LocalEndpoint::RefusedMessages() const { return m_impl->refusedMessages; }
int LocalEndpoint::StalledPeers() const { return m_impl->stalledPeers; }
int LocalEndpoint::OverLimitPeers() const { return m_impl->overLimitPeers; }
std::size_t LocalEndpoint::BufferedBytes() const { return m_impl->BufferedTotal(); }
int LocalEndpoint::Connections() const { return static_cast<int>(m_impl->conns.size()); }
bool LocalEndpoint::IsListening() const { return m_impl->listenFd >= 0; }
std::string LocalEndpoint::SocketPath() const { return m_impl->path; }
const std::string& LocalEndpoint::FailureReason() const { return m_impl->failure; }

void LocalEndpoint::Close() { m_impl->CloseAll(); }

LocalEndpoint::ListenResult LocalEndpoint::Listen()
{
    if (IsListening())
        return ListenResult::Listening;
    Impl& d = *m_impl;
    d.failure.clear();
    std::string problem;
    d.path = EndpointPath(m_name, &problem);
    if (d.path.empty())
        return d.Fail(problem);
    auto failedWith = [&](const char* what, int error) {
        return d.Fail(std::string("the socket ") + d.path + " cannot be " + what + " (" + std::strerror(error) + ")");
    };

    // The lock file serialises listeners of one name: whoever holds it owns
    // the socket path, so two programs starting at once cannot remove each
    // other's fresh socket.
    const std::string lockPath = d.path + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        const int error = errno;
        return d.Fail("the lock file " + lockPath + " cannot be opened (" + std::strerror(error) + ")");
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(lockFd);
        if (error == EWOULDBLOCK)
            return ListenResult::NameTaken;
        return d.Fail("the lock file " + lockPath + " cannot be locked (" + std::strerror(error) + ")");
    }

    struct stat st {};
    if (lstat(d.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
            close(lockFd); // not ours to remove
            return d.Fail(d.path + " is in the way and is not a socket of this user");
        }
        int probe = ConnectTo(d.path);
        if (probe >= 0) {
            close(probe); // a live program holds the name without the lock
            close(lockFd);
            return ListenResult::NameTaken;
        }
        unlink(d.path.c_str()); // stale: nobody answers
    }

    sockaddr_un addr;
    FillAddress(d.path, addr);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        close(lockFd);
        return failedWith("made", error);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        close(fd);
        close(lockFd);
        return error == EADDRINUSE ? ListenResult::NameTaken : failedWith("made", error);
    }
    chmod(d.path.c_str(), 0600);
    // Peers queue there while every connection is in use.
    if (listen(fd, static_cast<int>(kMaxConnections)) != 0) {
        const int error = errno;
        close(fd);
        unlink(d.path.c_str());
        close(lockFd);
        return failedWith("listened on", error);
    }
    d.listenFd = fd;
    d.lockFd = lockFd;
    d.listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(d.listenNotifier.get(), &QSocketNotifier::activated, [impl] { impl->OnAccept(); });
    return ListenResult::Listening;
}

// ---------------------------------------------------------------------------
// The client side

bool InEndpointSend() { return t_endpointSendDepth > 0; }

void DeferredResult::Finish(LRESULT result) const
{
    if (!m_state || !m_state->give)
        return;
    const std::function<void(LRESULT)> give = std::exchange(m_state->give, nullptr);
    give(result);
}

DeferredResult::Resumed::Resumed(const DeferredResult& result)
{
    if (!result.m_state)
        return;
    ++t_endpointSendDepth;
    t_sends.push_back({result.m_state->sink, {}, result.m_state});
    m_active = true;
}

DeferredResult::Resumed::~Resumed()
{
    if (!m_active)
        return;
    t_sends.pop_back();
    --t_endpointSendDepth;
}

DeferredResult DeferResult()
{
    if (t_sends.empty())
        return {};
    HandledSend& send = t_sends.back();
    if (auto made = send.deferred.lock())
        return DeferredResult(std::move(made));
    if (!send.defer)
        return {};
    auto state = send.defer();
    send.deferred = state;
    return DeferredResult(std::move(state));
}

bool ReplyToSender(UINT msg, WPARAM wParam, ULONG_PTR dwData, const std::string& bytes)
{
    if (t_sends.empty() || !t_sends.back().sink)
        return false;
    if (bytes.size() > ENDPOINT_MAX_FRAME - ENDPOINT_HEADER_SIZE)
        return false;
    EndpointMessage reply;
    reply.kind = ENDPOINT_REPLY;
    reply.msg = msg;
    reply.wParam = wParam;
    reply.dwData = dwData;
    reply.data = bytes;
    // The sink may pump nothing and call no handler, so the innermost entry
    // stays in place while it runs.
    return t_sends.back().sink(reply);
}

bool FindWindow(const std::string& name)
{
    int fd = ConnectTo(EndpointPath(name));
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

namespace {

// One connection per named window and thread, kept so that the messages of
// one sender arrive in the order they were sent.
struct ClientCache {
    std::map<std::string, int> fds;
    ~ClientCache()
    {
        for (auto& [name, fd] : fds)
            close(fd);
    }
    // reused (out): whether the connection came from the cache, the only
    // case in which a failure may be a restarted program worth one retry.
    int Get(const std::string& name, bool fresh, bool* reused = nullptr)
    {
        if (reused)
            *reused = false;
        auto it = fds.find(name);
        if (it != fds.end()) {
            if (!fresh) {
                if (reused)
                    *reused = true;
                return it->second;
            }
            close(it->second);
            fds.erase(it);
        }
        int fd = ConnectTo(EndpointPath(name));
        if (fd >= 0)
            fds[name] = fd;
        return fd;
    }
    void Drop(const std::string& name)
    {
        auto it = fds.find(name);
        if (it != fds.end()) {
            close(it->second);
            fds.erase(it);
        }
    }
};

thread_local ClientCache t_clients;

// Whether a cached connection was closed by the other side (a restarted
// program): readable with nothing to read.
bool PeerHungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR))
        return true;
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

constexpr std::size_t kMaxReplyBytes = 16u << 20;

// Reads the answer to a request for replies: reply frames, then the result
// frame. False (the connection dropped) on a broken or bad answer, the
// deadline, or replies beyond the limit.
bool ReadAnswers(int fd, Clock::time_point deadline, LRESULT& result, std::vector<EndpointMessage>& replies)
{
    EndpointFrameReader reader(EndpointFrameReader::Side::Sender);
    std::size_t replyBytes = 0;
    char buf[16384];
    for (;;) {
        EndpointMessage frame;
        auto status = reader.Next(frame);
        if (status == EndpointFrameReader::Status::Invalid)
            return false;
        if (status == EndpointFrameReader::Status::Frame) {
            if (frame.kind == ENDPOINT_RESULT) {
                result = frame.lParam;
                return true;
            }
            replyBytes += ENDPOINT_HEADER_SIZE + frame.data.size();
            if (replyBytes > kMaxReplyBytes)
                return false;
            replies.push_back(std::move(frame));
            continue;
        }
        if (!WaitReady(fd, POLLIN, deadline))
            return false;
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            reader.Feed(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return false; // closed: refused or gone
    }
}

bool Transmit(const std::string& name, const EndpointMessage& m, LRESULT* result, int timeoutMs,
              std::vector<EndpointMessage>* replies = nullptr)
{
    if (m.data.size() > ENDPOINT_MAX_FRAME - ENDPOINT_HEADER_SIZE)
        return false;
    const std::string frame = EncodeEndpointFrame(m);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = false;
        int fd = t_clients.Get(name, attempt > 0, &reused);
        if (fd < 0)
            return false;
        // Only a cached connection may have been closed by a program that
        // restarted since; a fresh one that fails was refused, and asking
        // again would only be refused again.
        if (reused && PeerHungUp(fd)) {
            t_clients.Drop(name);
            continue;
        }
        if (!WriteAll(fd, frame, deadline)) {
            t_clients.Drop(name);
            if (!reused)
                return false;
            continue;
        }
        if (!result)
            return true;
        if (replies) {
            replies->clear();
            if (!ReadAnswers(fd, deadline, *result, *replies)) {
                t_clients.Drop(name); // a late answer must not be read as the next one
                return false;
            }
            return true;
        }
        char buf[8];
        std::size_t got = 0;
        while (got < sizeof buf) {
            if (!WaitReady(fd, POLLIN, deadline)) {
                t_clients.Drop(name); // a late answer must not be read as the next one
                return false;
            }
            ssize_t n = recv(fd, buf + got, sizeof buf - got, MSG_DONTWAIT);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            t_clients.Drop(name); // closed: refused or gone
            return false;
        }
        *result = static_cast<LRESULT>(GetLE(buf, 8));
        return true;
    }
    return false;
}

} // namespace

bool SendRemoteMessage(const std::string& name, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                       int timeoutMs)
{
    EndpointMessage m;
    m.kind = ENDPOINT_SENT;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    return Transmit(name, m, &result, timeoutMs);
}

bool PostRemoteMessage(const std::string& name, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EndpointMessage m;
    m.kind = ENDPOINT_POSTED;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    return Transmit(name, m, nullptr, 5000);
}

bool SendRemoteCopyData(const std::string& name, WPARAM wParam, ULONG_PTR dwData, const std::string& bytes,
                        LRESULT& result, int timeoutMs)
{
    EndpointMessage m;
    m.kind = ENDPOINT_SENT;
    m.msg = WM_COPYDATA;
    m.wParam = wParam;
    m.dwData = dwData;
    m.data = bytes;
    return Transmit(name, m, &result, timeoutMs);
}

bool SendRemoteForReplies(const std::string& name, const EndpointMessage& request, LRESULT& result,
                          std::vector<EndpointMessage>& replies, int timeoutMs)
{
    EndpointMessage m = request;
    m.kind = ENDPOINT_SENT_FOR_REPLIES;
    if (m.msg != WM_COPYDATA)
        m.data.clear();
    return Transmit(name, m, &result, timeoutMs, &replies);
}

} // namespace platform
