// The serial port over pseudo-terminal pairs: the test holds the master side
// (the "device") and a slave descriptor, as the device simulator does.
#include "platform/SerialPort.h"
#include "platform/Wait.h"

#include "tests/support/TempDir.h"

#include "tests/platform/PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::SerialEnd;
using platform::SerialPort;
using platform::SerialSettings;
using platform::SerialStep;

using testplatform::PumpUntil;

namespace {

// Owns the master end of a pseudo-terminal and one slave descriptor. If any setup step fails, the
// constructor returns early, leaving Ok false. The master is raw and non-blocking.
class Pty {
public:
    Pty()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // ptsname returns a shared static buffer, so the name is copied at once.
        m_path = ::ptsname(m_master);
        // Holding a slave keeps the pair alive across the port's reopening.
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Raw mode on the master passes bytes through unchanged, without echo, line editing or
        // character translation.
        termios t{};
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        CloseMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    bool Ok() const { return m_master >= 0 && m_slave >= 0; }
    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }
    // Bytes waiting to be read on the terminal side (by whoever reads first).
    int Unread() const
    {
        // Stays -1 when the ioctl fails, so a caller polling for an exact count keeps waiting.
        int n = -1;
        return ::ioctl(m_slave, FIONREAD, &n) == 0 ? n : -1;
    }
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        // Reset to -1 so a second close is a no-op and the destructor skips it.
        m_master = -1;
    }
    void CloseSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }

    // Writes everything (the pty buffer may need draining by the reader).
    void Send(const std::string& bytes)
    {
        // The master is non-blocking, so a full buffer makes write fail; the loop sleeps 1 ms and
        // retries until everything is written or 5 s pass.
        std::size_t done = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            ssize_t w = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A gtest ASSERT inside a void helper only returns from Send; the test is still marked
        // failed.
        ASSERT_EQ(done, bytes.size());
    }

    // Reads what the port sent, waiting up to ms for want bytes.
    std::string Receive(std::size_t want, int ms)
    {
        // Polls in 10 ms steps so the deadline is checked often; a read may take up to 4096 bytes,
        // so more than want can come back.
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[4096];
                ssize_t r = ::read(m_master, buf, sizeof buf);
                if (r > 0)
                    got.append(buf, static_cast<std::size_t>(r));
            }
        }
        return got;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// Bytes 0 through 255 in order, one of each.
std::string AllByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// Byte i is (i*7 + i/251) & 0xFF: i=1 gives 7, i=37 gives 259&0xFF = 3, and i=251 gives
// (1757+1)&0xFF = 222. The i/251 term shifts the sequence every 251 bytes, so the pattern does not
// repeat every 256 bytes.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Records what a reader hands over: every delivered byte, the number of end reports, and the last
// end's kind and error. Before any end, how and error hold ReadError and -1.
struct Collector {
    std::string bytes;
    int ends = 0;
    SerialEnd how = SerialEnd::ReadError;
    int error = -1;

    // The handlers capture this, so the Collector must outlive the port's reader.
    SerialPort::DataHandler Data()
    {
        return [this](BYTE b) { bytes.push_back(static_cast<char>(b)); };
    }
    SerialPort::EndHandler End()
    {
        return [this](SerialEnd h, int e) {
            ++ends;
            how = h;
            error = e;
        };
    }
};

class SerialPortTest : public ::testing::Test {
protected:
    // Every test in the fixture needs a working pair; without one it stops here with the system's
    // reason.
    void SetUp() override { ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal: " << std::strerror(errno); }

    // Opens with default settings and then starts the reader, in that order.
    void OpenAndRead(SerialPort& port, Collector& c)
    {
        ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
        ASSERT_TRUE(port.StartReader(c.Data(), c.End()));
    }

    Pty pty;
};

} // namespace

// PIVLAR_SERIAL_PORTS adds colon-separated paths after the system's ports; without it, every
// listed port starts with /dev/tty.
TEST(SerialPortNumbering, ExtraPathsFollowTheSystemPortsInTheirGivenOrder)
{
    ::unsetenv("PIVLAR_SERIAL_PORTS");
    std::vector<std::string> system = platform::SerialPortPaths();
    for (const std::string& p : system)
        EXPECT_TRUE(p.rfind("/dev/tty", 0) == 0) << p;

    ::setenv("PIVLAR_SERIAL_PORTS", "/tmp/b/ttyDPP1::/tmp/a/ttyDPP0:/tmp/b/ttyDPP1", 1);
    std::vector<std::string> all = platform::SerialPortPaths();
    ::unsetenv("PIVLAR_SERIAL_PORTS");
    // Of the three entries, the empty one and the second /tmp/b/ttyDPP1 are dropped, and the rest
    // keep their first-seen order.
    ASSERT_EQ(all.size(), system.size() + 2); // the empty entry and the repeat are skipped
    EXPECT_EQ(all[system.size()], "/tmp/b/ttyDPP1");
    EXPECT_EQ(all[system.size() + 1], "/tmp/a/ttyDPP0");
}

TEST(SerialPortNumbering, NumberAndPathAreInverse)
{
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", pty.Path().c_str(), 1);
    // A port's number is positive; a path not in the list gives 0.
    int n = platform::SerialPortNumber(pty.Path());
    EXPECT_GT(n, 0);
    EXPECT_EQ(platform::SerialPortPath(n), pty.Path());
    // Numbers outside 1..count, such as 0 or one past the last, give an empty path.
    EXPECT_EQ(platform::SerialPortPath(0), "");
    EXPECT_EQ(platform::SerialPortPath(n + 1), "");
    EXPECT_EQ(platform::SerialPortNumber("/nowhere/ttyX"), 0);
    ::unsetenv("PIVLAR_SERIAL_PORTS");
}

TEST(SerialPortNumbering, APortThatOpensIsOfferedAndAMissingOneIsNot)
{
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // SerialPortOpens is a probe: true for a path that can be opened, false for a missing one.
    EXPECT_TRUE(platform::SerialPortOpens(pty.Path()));
    EXPECT_FALSE(platform::SerialPortOpens("/nowhere/ttyX"));
}

TEST(SerialSettingsText, ParsesTheSettingsTextAndRefusesBadValues)
{
    SerialSettings s;
    // Keys are matched regardless of case and the parity letter comes back upper-cased, so
    // "parity=s" gives 'S'.
    ASSERT_TRUE(platform::BuildSerialSettings("baud=57600 parity=s data=7 stop=2", s));
    EXPECT_EQ(s.baud, 57600);
    EXPECT_EQ(s.parity, 'S');
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, platform::SerialStopBits::Two);
    ASSERT_TRUE(platform::BuildSerialSettings("BAUD=115200 Parity=N data=8 stop=1", s));
    EXPECT_EQ(s.baud, 115200);
    EXPECT_EQ(s.stopBits, platform::SerialStopBits::One);

    // Each bad text is refused: zero or malformed baud, unknown or doubled parity letter, data
    // bits outside 5..8, stop 3, unknown key, a key without '=', and an empty value.
    const char* bad[] = {"baud=0", "baud=12x", "parity=X", "parity=NN", "data=9", "data=4",
                         "stop=3", "speed=9600", "baud", "baud=9600 parity="};
    for (const char* text : bad) {
        SerialSettings before;
        before.baud = 4800;
        SerialSettings t = before;
        EXPECT_FALSE(platform::BuildSerialSettings(text, t)) << text;
        // No partial update: even in "baud=9600 parity=", where the baud part is valid, baud stays
        // 4800.
        EXPECT_EQ(t.baud, 4800) << text; // unchanged on failure
    }
}

TEST(SerialPortOpen, AFailedStepIsNamedAndLeavesThePortClosed)
{
    SerialPort port;
    // The result converts to bool and names the step that failed along with its errno.
    auto r = port.Open("/nowhere/ttyDPP9", SerialSettings{});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.step, SerialStep::Open);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_FALSE(port.IsOpen());

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("notatty"), "x"));
    r = port.Open(dir.File("notatty"), SerialSettings{});
    // A regular file opens, but reading terminal state from it fails with ENOTTY.
    EXPECT_EQ(r.step, SerialStep::GetState);
    EXPECT_EQ(r.error, ENOTTY);
    EXPECT_FALSE(port.IsOpen());

    Pty pty;
    ASSERT_TRUE(pty.Ok());
    SerialSettings odd;
    // A rate the terminal layer does not accept is refused when applying the state, with EINVAL.
    odd.baud = 123456; // no such line rate
    r = port.Open(pty.Path(), odd);
    EXPECT_EQ(r.step, SerialStep::SetState);
    EXPECT_EQ(r.error, EINVAL);
    EXPECT_FALSE(port.IsOpen());

    // The refused open left nothing behind: the same port opens now.
    EXPECT_TRUE(port.Open(pty.Path(), SerialSettings{}));
    EXPECT_TRUE(port.IsOpen());
    // Path reports the device that was opened.
    EXPECT_EQ(port.Path(), pty.Path());
}

TEST_F(SerialPortTest, OpensWithEveryLineShapeAPseudoTerminalTakes)
{
    // The modem-line calls fail with ENOTTY on a pseudo-terminal: not a failure.
    struct Case {
        int baud;
        char parity;
        int data;
        platform::SerialStopBits stop;
        // Passed as modemLinesOn, so shapes with the modem lines both on and off are opened.
        bool lines;
    } cases[] = {
        {115200, 'N', 8, platform::SerialStopBits::One, true},
        {57600, 'S', 8, platform::SerialStopBits::One, false},
        {9600, 'E', 7, platform::SerialStopBits::Two, true},
        {4800, 'M', 5, platform::SerialStopBits::OnePointFive, true},
    };
    for (const Case& c : cases) {
        SerialPort port;
        SerialSettings s;
        s.baud = c.baud;
        s.parity = c.parity;
        s.dataBits = c.data;
        s.stopBits = c.stop;
        s.modemLinesOn = c.lines;
        auto r = port.Open(pty.Path(), s);
        // On failure the message gives the baud, the name of the failed step and the system's text
        // for its error.
        EXPECT_TRUE(r) << c.baud << " step " << platform::SerialStepName(r.step) << " " << std::strerror(r.error);
        int status = -1;
        // Reading the modem status succeeds (0) even on a pseudo-terminal.
        EXPECT_EQ(port.GetModemStatus(&status), 0);
    }
    SerialPort port;
    SerialSettings s;
    s.dataBits = 8;
    // 1.5 stop bits go only with 5 data bits, so 8 data bits are refused when the state is
    // applied.
    s.stopBits = platform::SerialStopBits::OnePointFive; // only with 5 data bits
    EXPECT_EQ(port.Open(pty.Path(), s).step, SerialStep::SetState);
}

TEST_F(SerialPortTest, IsExclusiveAndCanBeReopenedAfterClosing)
{
    SerialPort first, second;
    ASSERT_TRUE(first.Open(pty.Path(), SerialSettings{}));
    auto r = second.Open(pty.Path(), SerialSettings{});
    // A second open of a port already open is refused at the Exclusive step with EBUSY.
    EXPECT_EQ(r.step, SerialStep::Exclusive);
    EXPECT_EQ(r.error, EBUSY);
    first.Close();
    // After Close, either port object can take the device, in turn.
    EXPECT_TRUE(second.Open(pty.Path(), SerialSettings{}));
    second.Close();
    EXPECT_TRUE(first.Open(pty.Path(), SerialSettings{}));
}

TEST_F(SerialPortTest, AllByteValuesRoundTrip)
{
    SerialPort port;
    Collector c;
    OpenAndRead(port, c);
    const std::string all = AllByteValues();

    pty.Send(all);
    // Bytes reach the handler on the test thread only while it pumps messages, hence PumpUntil
    // rather than a sleep.
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= all.size(); }, 3000));
    EXPECT_EQ(c.bytes, all);

    // The reverse direction: Write must pass all 256 values to the master unchanged.
    ASSERT_TRUE(port.Write(reinterpret_cast<const BYTE*>(all.data()), all.size()));
    EXPECT_EQ(pty.Receive(all.size(), 3000), all);
}

TEST_F(SerialPortTest, BurstsArriveInOrderOneByteAtATime)
{
    SerialPort port;
    Collector c;
    // Counts handler calls to show exactly one call per byte.
    int calls = 0;
    ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
    ASSERT_TRUE(port.StartReader(
        [&](BYTE b) {
            ++calls;
            c.bytes.push_back(static_cast<char>(b));
        },
        c.End()));

    pty.Send("0123456789");
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= 10; }, 3000));
    EXPECT_EQ(c.bytes, "0123456789");
    EXPECT_EQ(calls, 10);

    // Bursts written while the owner is busy elsewhere, then a large one.
    std::string expected = c.bytes;
    // Twenty bursts are sent without pumping, so they pile up before delivery.
    for (int i = 0; i < 20; ++i) {
        std::string burst = "burst" + std::to_string(i) + ";";
        pty.Send(burst);
        expected += burst;
    }
    std::string big = Pattern(200000);
    // The large write runs on its own thread so the test thread can pump while Send waits for room
    // in the terminal.
    std::thread writer([&] { pty.Send(big); });
    expected += big;
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= expected.size(); }, 10000));
    writer.join();
    EXPECT_EQ(c.bytes.size(), expected.size());
    // == inside EXPECT_TRUE keeps a mismatch from printing both 200 kB strings.
    EXPECT_TRUE(c.bytes == expected);
}

TEST_F(SerialPortTest, AWriteReachesTheLineAsExactlyItsBytes)
{
    SerialPort port;
    Collector c;
    OpenAndRead(port, c);
    const BYTE packet[8] = {0xF5, 0xFA, 0x01, 0x01, 0x00, 0x00, 0xFE, 0x0F};
    ASSERT_TRUE(port.Write(packet, sizeof packet));
    // Its bytes, however long a loaded machine takes to pass them on, and
    // nothing after them.
    std::string got = pty.Receive(sizeof packet, 10000);
    // The line carries exactly the packet's eight bytes.
    EXPECT_EQ(got, std::string(reinterpret_cast<const char*>(packet), sizeof packet));
    // Nothing more arrives in the following 300 ms.
    EXPECT_EQ(pty.Receive(1, 300), "");
}

// Bytes that reached the line before the port was opened (an answer to
// whoever had the port before, noise while the device powered up) are never
// delivered: only what comes after the opening is this port's.
TEST_F(SerialPortTest, BytesOnTheLineBeforeThePortOpensAreNeverDelivered)
{
    const std::string before = "before-the-open";
    pty.Send(before);
    // Waits until the terminal holds every byte sent, so they are on the line when the port opens.
    ASSERT_TRUE(PumpUntil([&] { return pty.Unread() == static_cast<int>(before.size()); }, 3000))
        << "waiting on the line";
    SerialPort port;
    Collector c;
    OpenAndRead(port, c);
    pty.Send("fresh");
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= 5; }, 3000));
    // Only bytes sent after the open are delivered.
    EXPECT_EQ(c.bytes, "fresh");
}

TEST_F(SerialPortTest, InputFromBeforeAPurgeIsNeverDelivered)
{
    SerialPort port;
    Collector c;
    ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));

    // Still in the terminal's buffer when purged.
    pty.Send("stale-in-kernel");
    // Gives the bytes time to reach the terminal's buffer before the purge, while no reader exists
    // yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Purge returns 0 on success.
    EXPECT_EQ(port.Purge(), 0);
    ASSERT_TRUE(port.StartReader(c.Data(), c.End()));

    // Already read by the reader and queued to the owner when purged.
    pty.Send("stale-queued");
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // no pumping: it waits in the queue
    EXPECT_EQ(port.Purge(), 0);
    pty.Send("fresh");
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= 5; }, 3000));
    // Pumps a further 50 ms so any stale byte delivered late would show up in the comparison.
    platform::PumpWait(50);
    EXPECT_EQ(c.bytes, "fresh");
}

TEST_F(SerialPortTest, APurgeInsideTheHandlerDropsTheRestOfTheChunk)
{
    SerialPort port;
    std::string got;
    ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
    ASSERT_TRUE(port.StartReader(
        [&](BYTE b) {
            got.push_back(static_cast<char>(b));
            // Purging from inside the handler at 'C' must drop D through H from the same chunk,
            // while later input is still delivered.
            if (b == 'C')
                port.Purge();
        },
        nullptr));
    pty.Send("ABCDEFGH");
    ASSERT_TRUE(PumpUntil([&] { return got.size() >= 3; }, 3000));
    // Pumps 100 ms more to show that nothing after 'C' arrives late.
    platform::PumpWait(100);
    EXPECT_EQ(got, "ABC");
    pty.Send("xyz");
    ASSERT_TRUE(PumpUntil([&] { return got.size() >= 6; }, 3000));
    EXPECT_EQ(got, "ABCxyz");
}

TEST_F(SerialPortTest, AHandlerThatPumpsDoesNotSeeLaterBytesEarly)
{
    SerialPort port;
    std::string got;
    bool first = true;
    ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
    ASSERT_TRUE(port.StartReader(
        [&](BYTE b) {
            got.push_back(static_cast<char>(b));
            // On the first byte only, the handler sends more and pumps. The later chunk arrives
            // during that pump but must wait until b and c are delivered.
            if (first) {
                first = false;
                pty.Send("-later");
                platform::PumpWait(100); // the later chunk arrives meanwhile
            }
        },
        nullptr));
    pty.Send("abc");
    ASSERT_TRUE(PumpUntil([&] { return got.size() >= 9; }, 3000));
    EXPECT_EQ(got, "abc-later");
}

TEST_F(SerialPortTest, ClosingDuringAFloodReturnsAndDeliversNothingAfterwards)
{
    // The flood scenario is run twice: once closing from the test thread and once from inside the
    // handler.
    for (bool fromHandler : {false, true}) {
        SerialPort port;
        std::size_t received = 0;
        std::size_t afterClose = 0;
        bool closed = false;
        ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
        ASSERT_TRUE(port.StartReader(
            [&](BYTE) {
                if (closed)
                    ++afterClose;
                ++received;
                // The 50000th byte closes the port from within the handler.
                if (fromHandler && received == 50000) {
                    port.Close();
                    closed = true;
                }
            },
            nullptr));
        std::atomic<bool> stop{false};
        // Writes 4096-byte chunks as fast as the terminal takes them until stop is set; a full
        // buffer makes write fail and the thread pauses briefly.
        std::thread flood([&] {
            std::string chunk = Pattern(4096);
            while (!stop.load()) {
                if (::write(pty.Master(), chunk.data(), chunk.size()) <= 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Waits for 100000 bytes, or for the handler's close.
        ASSERT_TRUE(PumpUntil([&] { return received >= 100000 || closed; }, 10000));
        if (!fromHandler) {
            port.Close();
            closed = true;
        }
        // Close has returned despite the flood, and the port is neither open nor reading.
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.IsReading());
        // Pumping after the close would deliver any leftover byte, and afterClose must stay 0.
        platform::PumpWait(100);
        stop.store(true);
        flood.join();
        EXPECT_EQ(afterClose, 0u) << (fromHandler ? "closed from the handler" : "closed from outside");
        // Drain what the flood left in the terminal for the next round.
        ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
        port.Close();
    }
}

TEST_F(SerialPortTest, AStalledOwnerLosesNothingAndCatchesUp)
{
    SerialPort port;
    Collector c;
    OpenAndRead(port, c);
    // 3 << 20 is 3145728 bytes.
    const std::string data = Pattern(3 << 20); // above the reader's in-flight limit
    std::thread writer([&] { pty.Send(data); });
    // The owner does not look for a while: the reader must pause, not drop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Up to 30 s to catch up after the stall.
    ASSERT_TRUE(PumpUntil([&] { return c.bytes.size() >= data.size(); }, 30000));
    writer.join();
    EXPECT_EQ(c.bytes.size(), data.size());
    EXPECT_TRUE(c.bytes == data);
    // Pausing the reader is not an end, so no end is reported.
    EXPECT_EQ(c.ends, 0);
}

TEST_F(SerialPortTest, AHangUpIsReportedOnceAfterTheDataAndEndsTheReading)
{
    SerialPort port;
    Collector c;
    pty.CloseSlave(); // only the port holds the slave now
    OpenAndRead(port, c);
    pty.Send("last words");
    // The pause lets the reader take the bytes before the hang-up, which discards unread input.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return c.ends > 0; }, 3000));
    // Pumps a while longer to show that no second end report follows.
    platform::PumpWait(200);
    EXPECT_EQ(c.bytes, "last words");
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(c.how, SerialEnd::HangUp);
    EXPECT_FALSE(port.IsReading());
    // After the hang-up the port stays open but stops reading, and a Write fails.
    EXPECT_TRUE(port.IsOpen());
    const BYTE b = 1;
    EXPECT_FALSE(port.Write(&b, 1));
    port.Close();
    // Closing after a hang-up reports no further end.
    EXPECT_EQ(c.ends, 1);
}

TEST_F(SerialPortTest, DirectReadsAndWritesWithoutAReader)
{
    SerialPort port;
    SerialSettings s;
    s.baud = 57600;
    s.modemLinesOn = false;
    ASSERT_TRUE(port.Open(pty.Path(), s));

    BYTE buf[300];
    // Preset to a nonzero value to show that ReadDirect sets it to 0 when nothing arrives.
    std::size_t got = 99;
    auto start = std::chrono::steady_clock::now();
    // ReadDirect waits about its timeout (30 ms, checked as at least 25 for timer slack) and
    // returns 0 with no bytes rather than an error.
    EXPECT_EQ(port.ReadDirect(buf, sizeof buf, 30, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

    // Bytes the system holds for the port, not taken by anybody yet, are
    // unread.
    pty.Send("late block");
    ASSERT_TRUE(PumpUntil([&] { return pty.Unread() == 10; }, 3000));
    // port.Unread counts bytes the system holds for the port that no one has read yet.
    EXPECT_EQ(port.Unread(), 10u);
    EXPECT_EQ(port.FlushInput(), 0); // a late reply is gone before the next request
    EXPECT_EQ(port.Unread(), 0u);

    const BYTE request[3] = {0xFD, 0x80, 0xFF};
    // Returns 0 when all three bytes are written within 1000 ms.
    EXPECT_EQ(port.WriteDirect(request, sizeof request, 1000), 0);
    EXPECT_EQ(pty.Receive(3, 1000), std::string("\xFD\x80\xFF", 3));

    pty.Send("reply");
    std::string all;
    // The reply may come in pieces, so up to 50 reads of 20 ms are joined until five bytes are in.
    for (int i = 0; i < 50 && all.size() < 5; ++i) {
        ASSERT_EQ(port.ReadDirect(buf, sizeof buf, 20, &got), 0);
        all.append(reinterpret_cast<const char*>(buf), got);
    }
    EXPECT_EQ(all, "reply");

    // Not while a reader owns the port.
    ASSERT_TRUE(port.StartReader([](BYTE) {}, nullptr));
    // With a reader started, a direct read is refused with EBUSY.
    EXPECT_EQ(port.ReadDirect(buf, 1, 0, &got), EBUSY);
}

// The owner sends its next request (and so purges) on the first byte of a
// reply, while the line's hang-up is already waiting for it.
TEST_F(SerialPortTest, AHangUpIsStillReportedWhenTheOwnerPurgesBeforeHearingOfIt)
{
    SerialPort port;
    Collector c;
    ASSERT_TRUE(port.Open(pty.Path(), SerialSettings{}));
    pty.Send("reply");
    // A hang-up discards what is unread: the reader takes the reply first.
    ASSERT_TRUE(PumpUntil([&] { return pty.Unread() == 5; }, 3000));
    // Purging on every byte means only the first byte of each delivered chunk reaches the handler.
    ASSERT_TRUE(port.StartReader(
        [&](BYTE b) {
            c.bytes.push_back(static_cast<char>(b));
            port.Purge();
        },
        c.End()));
    // Sleeps without pumping, so nothing reaches the handler while waiting; the final check is
    // returned.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    // The reader has taken the whole reply from the terminal before the master closes.
    ASSERT_TRUE(waitFor([&] { return pty.Unread() == 0; }));
    pty.CloseMaster();
    // The reply and the hang-up are both read before this thread hears of
    // either.
    ASSERT_TRUE(waitFor([&] { return !port.IsReading(); }));
    // The handler's purge removed the queued rest of the reply, yet the hang-up queued with it is
    // still reported.
    ASSERT_TRUE(PumpUntil([&] { return c.ends > 0; }, 3000)) << "the hang-up went with the purged input";
    EXPECT_EQ(c.how, SerialEnd::HangUp);
    EXPECT_EQ(c.bytes, "r") << "the purge drops the rest of the reply";
    platform::PumpWait(100);
    // Pumping again shows that the hang-up is reported only once.
    EXPECT_EQ(c.ends, 1);
}

// A purge may take the input that the reader was woken for; reading
// nothing then is no hang-up.
TEST_F(SerialPortTest, PurgesWhileInputPoursInDoNotEndTheReading)
{
    SerialPort port;
    Collector c;
    OpenAndRead(port, c);
    std::atomic<bool> stop{false};
    // Keeps input pouring in 64-byte chunks while the test thread purges over and over.
    std::thread flood([&] {
        const std::string chunk = Pattern(64);
        while (!stop.load()) {
            if (::write(pty.Master(), chunk.data(), chunk.size()) <= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Up to 20000 purges, stopping early if an end is reported or reading stops. Every hundredth
    // purge pumps once with no wait so that deliveries and any end report can reach the test
    // thread.
    for (int i = 0; i < 20000 && c.ends == 0 && port.IsReading(); ++i) {
        EXPECT_EQ(port.Purge(), 0);
        if (i % 100 == 0)
            platform::PumpWait(0);
    }
    stop.store(true);
    flood.join();
    platform::PumpWait(50);
    // After the storm the reader is still running and has reported no end.
    EXPECT_TRUE(port.IsReading());
    EXPECT_EQ(c.ends, 0);
    port.Close();
}
