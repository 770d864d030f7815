/*
 * Opens a serial device for exclusive use, applies its line settings and checks that the driver
 * kept them. A reader thread then polls the device and a wake eventfd, sends queued transmit bytes
 * and posts each chunk it reads to a receiver on the owner thread. The owner queues chunks and end
 * notices in m_pending, and Drain hands them to the handlers in passes limited by time and bytes.
 * A generation counter makes bytes from before a purge, flush or close stale, an epoch does the
 * same for end notices, and an in-flight count pauses the reader when the owner lags. ReadDirect
 * and WriteDirect work only while no reader thread exists.
 */
#include "platform/SerialPort.h"

#include "platform/MsgTarget.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// A chunk carries its generation in wParam and its text with the message. An end notice carries
// its epoch in wParam and the end kind and error packed into lParam. A drain request carries
// nothing.
constexpr UINT kMsgChunk = WM_USER + 1;
constexpr UINT kMsgEnd = WM_USER + 2;
constexpr UINT kMsgDrain = WM_USER + 3;

constexpr std::size_t kReadSize = 4096;
// The reader pauses while this much has been read and not yet handed to the
// data handler, and goes on once the owner has caught up.
constexpr std::size_t kMaxInFlight = 1 << 20;
// The bytes handed to the data handler in one pass of the owner's event
// loop end after this long (looked at every kBytesPerLook bytes) or this
// many bytes: whatever else the thread has to do (painting, timers, the
// message endpoint) gets its turn between passes, however fast bytes pour
// in.
constexpr auto kTimePerPass = std::chrono::milliseconds(4);
constexpr std::size_t kBytesPerPass = 64 * 1024;
constexpr std::size_t kBytesPerLook = 256;

// Natural order: "ttyS2" before "ttyS10".
bool NaturalLess(const std::string& a, const std::string& b)
{
    // Runs of digits compare by value and everything else byte by byte. For example, "ttyS007" and
    // "ttyS7" reach equal runs and continue past them, so neither sorts before the other.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2])))
                ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2])))
                ++j2;
            // Compare the digit runs by value: longer (without leading zeros) is larger.
            std::string da = a.substr(i, i2 - i), db = b.substr(j, j2 - j);
            // The min keeps an all-zero run such as "000" from passing npos to erase; the run
            // becomes empty and compares as the smallest value.
            da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
            db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = i2;
            j = j2;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name is used up, the one with less left over is smaller, so "ttyS" sorts before
    // "ttyS0".
    return (a.size() - i) < (b.size() - j);
}

// Linear lookup of an exact rate: 9600 gives B9600 with ok set, and a rate missing from the table,
// such as 14400, gives B0 with ok cleared.
speed_t BaudConstant(int baud, bool* ok)
{
    struct Rate {
        int baud;
        speed_t constant;
    };
    static const Rate rates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& r : rates) {
        if (r.baud == baud) {
            *ok = true;
            return r.constant;
        }
    }
    *ok = false;
    return B0;
}

// The line settings as termios bits; EINVAL for what the line cannot do.
int BuildTermios(const SerialSettings& s, termios& t)
{
    bool ok = false;
    speed_t speed = BaudConstant(s.baud, &ok);
    if (!ok)
        return EINVAL;

    // Raw: packets carry every byte value, CR, LF, XON and XOFF included.
    cfmakeraw(&t);
    // Clears software flow control, parity checking and every framing bit, so that the switches
    // below build the frame from nothing.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the line ignore modem control lines, and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return EINVAL;
    }
    // The parity letter is taken in either case. Mark is odd parity with stick parity (CMSPAR),
    // and space is even parity with stick parity.
    switch (std::toupper(static_cast<unsigned char>(s.parity))) {
    case 'N': break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: return EINVAL;
    }
    switch (s.stopBits) {
    case SerialStopBits::One: break;
    case SerialStopBits::Two: t.c_cflag |= CSTOPB; break;
    case SerialStopBits::OnePointFive:
        // The line sends 1.5 stop bits only with 5 data bits.
        if (s.dataBits != 5)
            return EINVAL;
        t.c_cflag |= CSTOPB;
        break;
    }
    // With both at 0 a read returns at once with whatever is there; the waiting is done by poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return EINVAL;
    return 0;
}

// A pseudo-terminal has no line to frame: the kernel keeps it at eight
// data bits without parity whatever is asked.
bool IsPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    unsigned maj = major(st.st_rdev);
    return (maj >= 136 && maj <= 143) || maj == 3;
}

// Applies the settings and checks that the driver took all of them:
// tcsetattr succeeds when any part was applied.
int ApplySettings(int fd, const SerialSettings& s)
{
    // Starts from the device's current state, so flags the settings do not touch stay as they
    // were.
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return errno;
    int err = BuildTermios(s, t);
    if (err != 0)
        return err;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return errno;
    termios back{};
    if (tcgetattr(fd, &back) != 0)
        return errno;
    // On a pseudo-terminal only the stop bit and hardware flow flags are compared, since its data
    // bits and parity do not follow the request.
    const tcflag_t mask = IsPseudoTerminal(fd) ? tcflag_t(CSTOPB | CRTSCTS)
                                               : tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // The speed must read back as set, and no software flow control may remain on.
    if ((back.c_cflag & mask) != (t.c_cflag & mask) || cfgetospeed(&back) != cfgetospeed(&t)
        || (back.c_iflag & (IXON | IXOFF)) != 0)
        return EINVAL;
    return 0;
}

// The whole text must be one decimal number within [lo, hi]. Empty text fails, "12x" fails at
// *end, and an out-of-range value fails through errno or the bounds check.
bool ParseInt(const std::string& text, long lo, long hi, long* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Lists /dev entries that start with ttyS, ttyUSB or ttyACM in natural order, then appends each
// colon-separated path from PIVLAR_SERIAL_PORTS not already listed. The position in this list is
// the port number.
std::vector<std::string> SerialPortPaths()
{
    std::vector<std::string> devices;
    if (DIR* dir = opendir("/dev")) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind("ttyS", 0) == 0 || name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
                devices.push_back("/dev/" + name);
        }
        closedir(dir);
    }
    std::sort(devices.begin(), devices.end(), NaturalLess);
    if (const char* extra = std::getenv("PIVLAR_SERIAL_PORTS")) {
        std::string list = extra;
        std::size_t start = 0;
        // The <= lets the last segment after the final colon be read. For example, "a::b:" yields
        // a and b, and the empty segments are skipped.
        while (start <= list.size()) {
            std::size_t colon = list.find(':', start);
            if (colon == std::string::npos)
                colon = list.size();
            std::string path = list.substr(start, colon - start);
            if (!path.empty() && std::find(devices.begin(), devices.end(), path) == devices.end())
                devices.push_back(path);
            start = colon + 1;
        }
    }
    return devices;
}

// Numbers are 1-based and looked up in a fresh list on every call, so a number can point at
// another device after devices appear or vanish.
std::string SerialPortPath(int number)
{
    if (number < 1)
        return {};
    std::vector<std::string> paths = SerialPortPaths();
    if (static_cast<std::size_t>(number) > paths.size())
        return {};
    return paths[static_cast<std::size_t>(number) - 1];
}

int SerialPortNumber(const std::string& path)
{
    std::vector<std::string> paths = SerialPortPaths();
    auto it = std::find(paths.begin(), paths.end(), path);
    return it == paths.end() ? 0 : static_cast<int>(it - paths.begin()) + 1;
}

// A non-blocking read-only open, closed at once, only tests whether the device can be opened now.
bool SerialPortOpens(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Tokens are split on blanks or commas, and each must be key=value with a key in any case. The
// work is done on a copy, so any bad token returns false and leaves settings unchanged. For
// example, "baud=9600, parity=e data=7" sets 9600, 'E' and 7 and keeps the stop bits. Empty text
// succeeds and changes nothing.
bool BuildSerialSettings(const std::string& text, SerialSettings& settings)
{
    SerialSettings s = settings;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) || text[pos] == ','))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ',')
            ++end;
        std::string token = text.substr(pos, end - pos);
        pos = end;
        std::size_t eq = token.find('=');
        if (eq == std::string::npos)
            return false;
        std::string key = Lower(token.substr(0, eq));
        std::string value = token.substr(eq + 1);
        long v = 0;
        if (key == "baud") {
            if (!ParseInt(value, 1, 100000000, &v))
                return false;
            s.baud = static_cast<int>(v);
        } else if (key == "parity") {
            if (value.size() != 1)
                return false;
            char p = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
            if (std::string("NOEMS").find(p) == std::string::npos)
                return false;
            s.parity = p;
        } else if (key == "data") {
            if (!ParseInt(value, 5, 8, &v))
                return false;
            s.dataBits = static_cast<int>(v);
        } else if (key == "stop") {
            // Only the exact strings "1", "1.5" and "2" are accepted.
            if (value == "1")
                s.stopBits = SerialStopBits::One;
            else if (value == "1.5")
                s.stopBits = SerialStopBits::OnePointFive;
            else if (value == "2")
                s.stopBits = SerialStopBits::Two;
            else
                return false;
        } else {
            return false;
        }
    }
    settings = s;
    return true;
}

// Names the step that failed, for error messages; SerialStep::None gives an empty string.
const char* SerialStepName(SerialStep step)
{
    switch (step) {
    case SerialStep::None: return "";
    case SerialStep::Open: return "open";
    case SerialStep::GetState: return "tcgetattr";
    case SerialStep::Exclusive: return "exclusive access";
    case SerialStep::SetState: return "tcsetattr";
    case SerialStep::ModemLines: return "modem lines";
    case SerialStep::Purge: return "tcflush";
    }
    return "";
}

// Receives the reader's chunks on the owner thread.
class SerialPort::Receiver : public MsgTarget {
public:
    explicit Receiver(SerialPort* port) : m_port(port) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kMsgChunk) {
            const std::string* text = CurrentMessageText();
            // A chunk posted without text arrives as an empty string.
            m_port->OnChunk(wParam, text ? *text : std::string());
            return 0;
        }
        if (msg == kMsgEnd) {
            // The end kind comes from the high 32 bits of lParam and the error from the low 32,
            // matching the packing in PostEnd.
            m_port->OnEnd(wParam, static_cast<SerialEnd>(lParam >> 32), static_cast<int>(lParam & 0xFFFFFFFF));
            return 0;
        }
        if (msg == kMsgDrain) {
            // The flag is cleared before Drain runs, so a pass that leaves items behind can post
            // the next request.
            m_port->m_bDrainQueued = false;
            m_port->Drain();
            return 0;
        }
        return MsgTarget::WindowProc(msg, wParam, lParam);
    }

private:
    SerialPort* m_port;
};

// If eventfd fails, m_wakeFd stays negative and every Open fails with EMFILE.
SerialPort::SerialPort() : m_receiver(std::make_unique<Receiver>(this))
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SerialPort::~SerialPort()
{
    Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

SerialOpenResult SerialPort::Open(const std::string& path, const SerialSettings& settings)
{
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno, SerialStep::Open};
    bool exclusive = false;
    // Lifts the exclusive mark, if it was set, before closing, so a failed open does not leave the
    // device locked.
    auto fail = [&](SerialStep step, int err) {
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return SerialOpenResult{err, step};
    };
    if (m_wakeFd < 0)
        return fail(SerialStep::Open, EMFILE);

    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return fail(SerialStep::GetState, errno);
    // TIOCEXCL keeps other openers out (except privileged ones); the lock
    // also keeps out other instances of the program run as root.
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(SerialStep::Exclusive, errno);
    exclusive = true;
    // An flock already held elsewhere is reported as EBUSY rather than EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(SerialStep::Exclusive, errno == EWOULDBLOCK ? EBUSY : errno);
    if (int err = ApplySettings(fd, settings); err != 0)
        return fail(SerialStep::SetState, err);
    int lines = TIOCM_DTR | TIOCM_RTS;
    // DTR and RTS are raised or lowered together. ENOTTY from a device without modem lines is not
    // treated as a failure.
    if (::ioctl(fd, settings.modemLinesOn ? TIOCMBIS : TIOCMBIC, &lines) != 0 && errno != ENOTTY)
        return fail(SerialStep::ModemLines, errno);
    // Discards bytes the device buffered before this open.
    if (tcflush(fd, TCIOFLUSH) != 0)
        return fail(SerialStep::Purge, errno);

    m_fd = fd;
    m_path = path;
    // Bumping both counters makes any chunk or end notice still queued from an earlier reading
    // stale.
    m_generation.fetch_add(1);
    m_epoch.fetch_add(1);
    m_reading.store(false);
    return {};
}

// Needs an open port and no reader thread. The epoch is captured at start, so this reading's end
// notice is dropped once a later Close or Open bumps it.
bool SerialPort::StartReader(DataHandler onData, EndHandler onEnd)
{
    if (m_fd < 0 || m_thread.joinable())
        return false;
    m_onData = std::move(onData);
    m_onEnd = std::move(onEnd);
    m_stop.store(false);
    m_reading.store(true);
    // Thread creation can throw; the reading flag is then reset so Write is not refused.
    try {
        m_thread = std::thread(&SerialPort::ReaderLoop, this, m_fd, m_epoch.load());
    } catch (...) {
        m_reading.store(false);
        return false;
    }
    return true;
}

bool SerialPort::IsReading() const { return m_reading.load(); }

// Holding m_ioLock keeps the reader from being in the middle of a read. The generation bump makes
// chunks already posted stale, and unsent transmit bytes are discarded as well.
int SerialPort::Purge()
{
    if (m_fd < 0)
        return EBADF;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(m_ioLock);
        m_generation.fetch_add(1);
        if (tcflush(m_fd, TCIOFLUSH) != 0)
            err = errno;
        m_txQueue.clear();
        m_txDone = 0;
    }
    DropPending();
    return err;
}

std::size_t SerialPort::Unread() const
{
    // Under the reader's lock: bytes it has taken from the system are
    // either still in the system or counted in flight, never neither.
    std::lock_guard<std::mutex> lock(m_ioLock);
    int waiting = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting < 0)
        waiting = 0;
    return m_inFlight.load() + static_cast<std::size_t>(waiting);
}

bool SerialPort::Write(const BYTE* data, std::size_t count)
{
    if (m_fd < 0)
        return false;
    // Before the reader starts the bytes wait for it; after it has ended
    // nobody would send them.
    if (m_thread.joinable() && !m_reading.load())
        return false;
    // An empty write succeeds without waking the reader.
    if (count == 0)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_ioLock);
        m_txQueue.insert(m_txQueue.end(), data, data + count);
    }
    Wake();
    return true;
}

void SerialPort::Wake()
{
    if (m_wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
    }
}

// Sets the stop flag, wakes poll through the eventfd and joins. Reading the eventfd afterwards
// empties its counter, so a leftover wake does not rouse the next reader at once.
void SerialPort::StopReader()
{
    if (m_thread.joinable()) {
        m_stop.store(true);
        Wake();
        m_thread.join();
        m_stop.store(false);
    }
    m_reading.store(false);
    if (m_wakeFd >= 0) {
        std::uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &v, sizeof v);
    }
}

void SerialPort::Close()
{
    // The thread is stopped first, so it never polls or reads a descriptor that has been closed.
    StopReader();
    if (m_fd >= 0) {
        // The exclusive mark stays on the terminal while anybody (such as a
        // device simulator holding the other side) keeps it open; lift it so
        // that the port can be opened again.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
    m_generation.fetch_add(1);
    m_epoch.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(m_ioLock);
        m_txQueue.clear();
        m_txDone = 0;
    }
    // Chunks still queued to the owner subtract their size when they arrive
    // (and are dropped as stale).
    DropPending();
    // A later reader starts unpaused.
    m_throttled.store(false);
}

void SerialPort::PostEnd(std::uint64_t epoch, SerialEnd how, int error)
{
    LPARAM l = (static_cast<LPARAM>(how) << 32) | static_cast<LPARAM>(static_cast<std::uint32_t>(error));
    ::PostMessage(m_receiver->GetSafeHwnd(), kMsgEnd, epoch, l);
}

void SerialPort::ReaderLoop(int fd, std::uint64_t epoch)
{
    std::string buffer(kReadSize, '\0');
    auto end = [&](SerialEnd how, int error) {
        PostEnd(epoch, how, error);
        m_reading.store(false);
    };
    for (;;) {
        if (m_stop.load())
            return;
        bool wantRead = true;
        // Pauses reading above kMaxInFlight; Handed wakes the reader again once the count falls to
        // half of that.
        if (m_inFlight.load() > kMaxInFlight) {
            // Announce the pause before looking again, so that the owner
            // either sees the flag and wakes us or we see its progress.
            m_throttled.store(true);
            if (m_inFlight.load() > kMaxInFlight)
                wantRead = false;
            else
                m_throttled.store(false);
        }
        bool wantWrite;
        {
            std::lock_guard<std::mutex> lock(m_ioLock);
            wantWrite = m_txDone < m_txQueue.size();
        }
        pollfd fds[2];
        // The eventfd is always watched, so Write, StopReader and the owner's progress can
        // interrupt a poll that has no timeout.
        fds[0] = {m_wakeFd, POLLIN, 0};
        fds[1] = {fd, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
        // While paused, a hang-up must not make poll return at once forever.
        if (!wantRead && !wantWrite)
            fds[1].fd = -1;
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return end(SerialEnd::ReadError, errno);
        }
        // A wake means stop, new transmit bytes, or the owner catching up. Clearing the pause here
        // lets the loop's top decide again.
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &v, sizeof v);
            if (m_stop.load())
                return;
            m_throttled.store(false);
        }
        const short re = fds[1].revents;
        // POLLNVAL means the descriptor is no longer valid, which ends the reading as EBADF.
        if (re & POLLNVAL)
            return end(SerialEnd::ReadError, EBADF);
        if (wantRead && (re & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got;
            int err;
            std::uint64_t gen;
            {
                std::lock_guard<std::mutex> lock(m_ioLock);
                got = ::read(fd, buffer.data(), buffer.size());
                err = errno;
                // The generation is read under the same lock as the read, so a purge either comes
                // before these bytes and keeps them or comes after and makes them stale.
                gen = m_generation.load();
                if (got > 0)
                    m_inFlight.fetch_add(static_cast<std::size_t>(got));
            }
            if (got > 0) {
                ::PostMessageText(m_receiver->GetSafeHwnd(), kMsgChunk, gen, got,
                                  std::string(buffer.data(), static_cast<std::size_t>(got)));
                continue;
            }
            // A raw terminal (VMIN = VTIME = 0) reads 0 bytes both when it
            // has hung up and when it simply has none: a purge on the owner
            // thread may have taken what poll saw. Only the hang-up ends the
            // reading.
            if (got == 0 && (re & (POLLHUP | POLLERR)))
                return end(SerialEnd::HangUp, 0);
            if (got == 0)
                continue;
            // Nothing to read, but the poll result tells the end kind: a hang-up or a device
            // error.
            if (err == EAGAIN || err == EINTR) {
                if (re & POLLHUP)
                    return end(SerialEnd::HangUp, 0);
                if (re & POLLERR)
                    return end(SerialEnd::ReadError, EIO);
            } else if (err == EIO && (re & POLLHUP)) {
                return end(SerialEnd::HangUp, 0);
            } else {
                return end(SerialEnd::ReadError, err);
            }
        }
        // Writes as much of the queue as the device takes; partial writes advance m_txDone and the
        // rest waits for the next POLLOUT.
        if (wantWrite && (re & (POLLOUT | POLLERR | POLLHUP))) {
            int err = 0;
            {
                std::lock_guard<std::mutex> lock(m_ioLock);
                if (m_txDone < m_txQueue.size()) {
                    ssize_t w = ::write(fd, m_txQueue.data() + m_txDone, m_txQueue.size() - m_txDone);
                    if (w > 0) {
                        m_txDone += static_cast<std::size_t>(w);
                        // The queue is emptied only when fully sent, so m_txDone always indexes
                        // into it.
                        if (m_txDone == m_txQueue.size()) {
                            m_txQueue.clear();
                            m_txDone = 0;
                        }
                    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                        err = errno;
                    }
                }
            }
            if (err != 0) {
                if (err == EIO && (re & POLLHUP))
                    return end(SerialEnd::HangUp, 0);
                return end(SerialEnd::WriteError, err);
            }
        }
    }
}

// A stale chunk is never shown to the handler; its size only leaves the in-flight count.
void SerialPort::OnChunk(std::uint64_t gen, std::string bytes)
{
    if (gen != m_generation.load()) {
        Handed(bytes.size());
        return;
    }
    Item item;
    item.tag = gen;
    item.bytes = std::move(bytes);
    m_pending.push_back(std::move(item));
    ScheduleDrain();
}

void SerialPort::Handed(std::size_t count)
{
    m_inFlight.fetch_sub(count);
    // Wakes the reader only if it announced a pause and the count has fallen to half the limit, so
    // it does not resume and pause again on every chunk.
    if (m_throttled.load() && m_inFlight.load() <= kMaxInFlight / 2)
        Wake();
}

void SerialPort::DropPending()
{
    // The end of the reading is no input: a purge must not make a hang-up
    // go unreported (a close makes it stale through the epoch).
    std::size_t left = 0;
    std::deque<Item> ends;
    for (Item& item : m_pending) {
        if (item.end)
            ends.push_back(std::move(item));
        else
            left += item.bytes.size() - item.offset;
    }
    m_pending = std::move(ends);
    Handed(left);
}

void SerialPort::ScheduleDrain()
{
    // One pass at a time, queued behind what the thread already has to do.
    if (!m_bDrainQueued) {
        m_bDrainQueued = true;
        ::PostMessage(m_receiver->GetSafeHwnd(), kMsgDrain, 0, 0);
    }
}

void SerialPort::OnEnd(std::uint64_t epoch, SerialEnd how, int error)
{
    if (epoch != m_epoch.load())
        return;
    Item item;
    item.end = true;
    item.tag = epoch;
    item.how = how;
    item.error = error;
    m_pending.push_back(std::move(item));
    ScheduleDrain();
}

// Each pass hands over bytes until the pending queue is empty or kBytesPerPass bytes or
// kTimePerPass have gone by. Handlers are copied before they are called, so a handler may replace
// them.
void SerialPort::Drain()
{
    // A handler that pumps messages must not see later bytes before the rest
    // of the current chunk: nested arrivals only queue, the outer loop hands
    // them over in order.
    if (m_draining)
        return;
    m_draining = true;
    const auto start = std::chrono::steady_clock::now();
    std::size_t passed = 0;
    const auto spent = [&] {
        return passed >= kBytesPerPass || std::chrono::steady_clock::now() - start >= kTimePerPass;
    };
    bool more = true;
    while (!m_pending.empty() && more) {
        Item item = std::move(m_pending.front());
        m_pending.pop_front();
        if (item.end) {
            if (item.tag == m_epoch.load() && m_onEnd) {
                EndHandler handler = m_onEnd;
                handler(item.how, item.error);
            }
            continue;
        }
        const std::size_t size = item.bytes.size();
        const std::size_t from = item.offset;
        DataHandler handler = m_onData;
        std::size_t at = from;
        // The generation is checked before each byte, so a purge or close done inside the handler
        // stops delivery at once.
        while (handler && at < size && item.tag == m_generation.load()) {
            const std::size_t look = std::min(size, at + kBytesPerLook);
            const std::size_t before = at;
            for (; at < look && item.tag == m_generation.load(); ++at)
                handler(static_cast<BYTE>(item.bytes[at]));
            passed += at - before;
            if (spent()) {
                more = false;
                break;
            }
        }
        // For example, if the budget runs out after 1024 of 4096 bytes, 1024 leave the in-flight
        // count, offset becomes 1024 and the item goes back to the front of the queue.
        if (handler && at < size && item.tag == m_generation.load()) {
            // The rest waits for the next pass, ahead of what came later.
            Handed(at - from);
            item.offset = at;
            m_pending.push_front(std::move(item));
        } else {
            // Handed over, or dropped: a purge or close (also one in the
            // handler) drops what came before it.
            Handed(size - from);
        }
    }
    m_draining = false;
    // Whatever is left gets a later pass, after the other messages already queued.
    if (!m_pending.empty())
        ScheduleDrain();
}

// For use without a reader thread. A timeout returns 0 with got at 0, and a read of 0 bytes after
// poll reports the hang-up as EIO.
int SerialPort::ReadDirect(BYTE* buffer, std::size_t count, int timeoutMs, std::size_t* got)
{
    *got = 0;
    if (m_fd < 0)
        return EBADF;
    if (m_thread.joinable())
        return EBUSY;
    if (count == 0)
        return 0;
    pollfd p{m_fd, POLLIN, 0};
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0)
        return errno;
    if (n == 0)
        return 0;
    ssize_t r = ::read(m_fd, buffer, count);
    if (r > 0) {
        *got = static_cast<std::size_t>(r);
        return 0;
    }
    if (r == 0)
        return EIO; // hung up
    // No data after poll signalled: a hang-up gives EIO, otherwise 0 with nothing read.
    if (errno == EAGAIN || errno == EINTR)
        return (p.revents & POLLHUP) ? EIO : 0;
    return errno;
}

// Writes until all bytes are sent or the deadline passes. Each time the device is full it polls
// for room with what is left of timeoutMs, and returns ETIMEDOUT once none is left.
int SerialPort::WriteDirect(const BYTE* data, std::size_t count, int timeoutMs)
{
    if (m_fd < 0)
        return EBADF;
    if (m_thread.joinable())
        return EBUSY;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < count) {
        ssize_t w = ::write(m_fd, data + done, count - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return errno;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

// Discards only input. Chunks already queued stay in m_pending, but Drain drops them because their
// tag no longer matches the generation.
int SerialPort::FlushInput()
{
    if (m_fd < 0)
        return EBADF;
    std::lock_guard<std::mutex> lock(m_ioLock);
    m_generation.fetch_add(1);
    return tcflush(m_fd, TCIFLUSH) == 0 ? 0 : errno;
}

int SerialPort::GetModemStatus(int* status)
{
    *status = 0;
    if (m_fd < 0)
        return EBADF;
    if (::ioctl(m_fd, TIOCMGET, status) != 0) {
        *status = 0;
        // A device without modem lines (ENOTTY) reports no lines set and succeeds.
        return errno == ENOTTY ? 0 : errno;
    }
    return 0;
}

} // namespace platform
