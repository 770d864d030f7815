/*
 * Serves one pseudo-terminal from its own thread. Open creates the terminal pair, sets the
 * terminal side raw and links it at the requested path. Start runs Run, which loops on poll over
 * the master and a wakeup event and hands incoming bytes to OnBytes. Send and CloseAfterQueue
 * queue timed replies and signal the event, and WriteSome writes them out at the baud rate until
 * it reaches a close marker.
 */
#include "sim/PtyEndpoint.h"

#include "sim/SimClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

speed_t SpeedFor(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // Rates not listed fall back to 115200 for the terminal setting; the pacing in WriteSome still
    // uses m_baud itself.
    default: return B115200;
    }
}

} // namespace

PtyEndpoint::~PtyEndpoint()
{
    // The thread is stopped first, so Run never polls or writes a descriptor that CloseLine has
    // already closed.
    Stop();
    CloseLine();
}

bool PtyEndpoint::Open(const std::string& linkPath, std::string& error)
{
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // The master is non-blocking, so a full terminal buffer makes write fail instead of stalling
    // the thread inside WriteSome.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            close(master);
        return false;
    }
    char name[PATH_MAX] = {};
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        close(master);
        return false;
    }
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        close(master);
        return false;
    }
    // Raw line, so that nothing is echoed or translated before the program
    // opens the port and sets it up itself.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, SpeedFor(m_baud));
        cfsetospeed(&tio, SpeedFor(m_baud));
        tcsetattr(slave, TCSANOW, &tio);
    }
    // Any earlier link is replaced here, because lstat above has already refused a file that is
    // not a link. The members are set only after every step has succeeded, so a failed Open leaves
    // the endpoint as it was.
    unlink(linkPath.c_str());
    if (symlink(name, linkPath.c_str()) != 0) {
        error = "cannot create link " + linkPath + ": " + std::strerror(errno);
        close(slave);
        close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = name;
    m_linkPath = linkPath;
    m_closed = false;
    return true;
}

void PtyEndpoint::CloseLine()
{
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        close(m_slave);
        m_slave = -1;
    }
    if (!m_linkPath.empty()) {
        // Remove the link only while it still names our terminal.
        char target[PATH_MAX] = {};
        // readlink does not terminate the string, so only its n bytes are compared.
        const ssize_t n = readlink(m_linkPath.c_str(), target, sizeof target - 1);
        if (n > 0 && m_slavePath == std::string(target, static_cast<std::size_t>(n)))
            unlink(m_linkPath.c_str());
    }
}

void PtyEndpoint::Start()
{
    // Without a successful Open there is nothing to serve, so no thread is started.
    if (m_master >= 0)
        StartThread();
}

void PtyEndpoint::Send(std::vector<std::uint8_t> bytes, int delayMs)
{
    m_queue.Push(Pending{MonotonicMs() + std::max(0, delayMs), std::move(bytes), false});
    // This wakes Run so that it recomputes its poll timeout for the new entry.
    WakeupEvent().Signal();
}

void PtyEndpoint::CloseAfterQueue()
{
    Pending p;
    p.closeAfter = true;
    m_queue.PushLast(std::move(p), MonotonicMs());
    WakeupEvent().Signal();
}

void PtyEndpoint::DiscardQueue()
{
    // Only queued entries are dropped; a reply already being written from m_current carries on.
    m_queue.Clear();
}

// Writes what the pacing allows now; false when the line was closed.
bool PtyEndpoint::WriteSome(std::int64_t nowMs)
{
    for (;;) {
        if (m_sent >= m_current.size()) {
            if (m_currentCloses) {
                // Hanging up discards what the program has not read yet: let it
                // read the last reply first (for a while).
                // The terminal hands written bytes on a moment later, so give
                // them that moment before looking at what is still unread.
                int waiting = 0;
                // Example: the marker is reached at 5000 ms, so the deadline is 7000. Until 5100
                // the thread always waits. After that it closes as soon as FIONREAD on the
                // terminal side reports nothing unread, and at 7000 it closes anyway.
                if (m_closeDeadlineMs == 0)
                    m_closeDeadlineMs = nowMs + 2000;
                if (nowMs < m_closeDeadlineMs - 1900)
                    return true;
                if (ioctl(m_slave, FIONREAD, &waiting) == 0 && waiting > 0 && nowMs < m_closeDeadlineMs)
                    return true;
                m_closed = true;
                CloseLine();
                return false;
            }
            Pending next;
            if (!m_queue.PopDue(nowMs, next))
                return true;
            m_current = std::move(next.bytes);
            m_currentCloses = next.closeAfter;
            m_sent = 0;
            continue;
        }
        std::size_t chunk = m_current.size() - m_sent;
        // Each byte takes ten bit times. At 57600 baud that is 5.76 bytes per ms, so each write
        // takes a 57-byte slice and adds about 9.9 ms of line time. A baud of 0 turns pacing off
        // and writes the rest at once.
        const double bytesPerMs = m_baud > 0 ? m_baud / 10.0 / 1000.0 : 0;
        if (bytesPerMs > 0) {
            if (static_cast<double>(nowMs) < m_lineFreeMs)
                return true;
            // Up to 10 ms of line time per write keeps the pacing smooth.
            const auto slice = static_cast<std::size_t>(std::max(1.0, bytesPerMs * 10.0));
            chunk = std::min(chunk, slice);
        }
        const ssize_t n = write(m_master, m_current.data() + m_sent, chunk);
        if (n < 0)
            return true;  // the terminal's buffer is full; wait for room
        m_sent += static_cast<std::size_t>(n);
        // The line-free time advances from now or from the previous end, whichever is later, so
        // idle time never builds up as credit.
        if (bytesPerMs > 0)
            m_lineFreeMs = std::max(m_lineFreeMs, static_cast<double>(nowMs)) +
                           static_cast<double>(n) / bytesPerMs;
    }
}

void PtyEndpoint::Run()
{
    std::uint8_t buffer[4096];
    while (!Stopping() && m_master >= 0) {
        const std::int64_t now = MonotonicMs();
        if (!WriteSome(now))
            break;
        std::int64_t wakeAt = -1;
        // wakeAt keeps the earliest non-negative time offered; -1 means there is no deadline.
        auto consider = [&](std::int64_t t) {
            if (t >= 0 && (wakeAt < 0 || t < wakeAt))
                wakeAt = t;
        };
        bool wantOut = false;
        // While closing, the loop checks every 10 ms so the unread-bytes test in WriteSome runs
        // again.
        if (m_currentCloses && m_sent >= m_current.size()) {
            consider(now + 10);
        } else if (m_sent < m_current.size()) {
            if (m_baud > 0 && static_cast<double>(now) < m_lineFreeMs)
                consider(static_cast<std::int64_t>(m_lineFreeMs) + 1);
            else
                wantOut = true;
        } else {
            consider(m_queue.NextDue());
        }
        consider(NextIdleMs());
        const int timeout = wakeAt < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, wakeAt - now));
        pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
                         {WakeupEvent().Fd(), POLLIN, 0}};
        const int r = poll(fds, 2, timeout);
        // An interrupted poll just runs the loop again; any other error ends the thread.
        if (r < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            WakeupEvent().Drain();
        if (Stopping())
            break;
        if (fds[0].revents & POLLIN) {
            // Reading the master gives what the program wrote to the terminal side.
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0)
                OnBytes(buffer, static_cast<std::size_t>(n), MonotonicMs());
        }
        OnIdle(MonotonicMs());
    }
}

} // namespace sim
