// A serial line that pours a megabyte a second of bytes that never make a
// reply into the program, through a pseudo-terminal: meanwhile the program
// keeps answering another program on its message endpoint, and once the
// flood ends the line still carries requests and replies.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

#include "platform/LocalEndpoint.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace apptest;

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The device's side of a pseudo-terminal: floods the line at a given rate,
// then answers each request with the simulated device's reply.
class FloodingLine {
public:
    explicit FloodingLine(sim::DeviceModel& device) : m_device(device)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        char name[128] = {};
        if (ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_path = name;
        // Kept open, raw, so that nothing is echoed before the program sets
        // the line up and the line stays up between its openings.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (m_slave >= 0 && tcgetattr(m_slave, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_slave, TCSANOW, &tio);
        }
    }
    ~FloodingLine()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    const std::string& Path() const { return m_path; }
    bool Ok() const { return m_slave >= 0; }

    void Start(double bytesPerSecond)
    {
        m_thread = std::thread([this, bytesPerSecond] { Run(bytesPerSecond); });
    }
    void StopFlood() { m_flooding = false; }
    // The last of the flood has been written.
    bool Quiet() const { return m_quiet; }
    std::size_t Flooded() const { return m_flooded; }

private:
    void Run(double rate)
    {
        // Never a sync byte: no reply can start in the flood.
        std::string garbage(4096, '\0');
        for (std::size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>((i * 37 + 11) % 0xF5);
        const Clock::time_point start = Clock::now();
        std::vector<std::uint8_t> request;
        while (!m_stop) {
            if (m_flooding) {
                const double due = rate * MillisSince(start) / 1000.0;
                if (static_cast<double>(m_flooded) < due) {
                    pollfd out{m_master, POLLOUT, 0};
                    if (::poll(&out, 1, 20) > 0) {
                        const ssize_t n = ::write(m_master, garbage.data(), garbage.size());
                        if (n > 0)
                            m_flooded += static_cast<std::size_t>(n);
                    }
                    continue;
                }
            }
            m_quiet = !m_flooding;
            pollfd in{m_master, POLLIN, 0};
            if (::poll(&in, 1, 2) <= 0)
                continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            if (m_flooding)
                continue; // the program's requests are drowned out
            request.insert(request.end(), buffer, buffer + n);
            Answer(request);
        }
    }
    void Answer(std::vector<std::uint8_t>& bytes)
    {
        sim::Packet packet;
        std::size_t total = 0;
        while (!bytes.empty()) {
            const auto r = sim::PacketCodec::Decode(bytes.data(), bytes.size(), packet, total);
            if (r == sim::PacketCodec::Result::Incomplete)
                return;
            if (r == sim::PacketCodec::Result::Ok) {
                const std::vector<std::uint8_t> reply = m_device.Handle(packet).bytes;
                [[maybe_unused]] const ssize_t w = ::write(m_master, reply.data(), reply.size());
            }
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(total, 1, bytes.size())));
        }
    }

    sim::DeviceModel& m_device;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooding{true};
    std::atomic<bool> m_quiet{false};
    std::atomic<std::size_t> m_flooded{0};
};

class SerialFlood : public DeviceFrame {};

} // namespace

TEST_F(SerialFlood, TheEndpointAnswersDuringAFloodAndTheLineWorksAfterIt)
{
    sim::SimOptions o;
    o.serial = 4242;
    o.serialGiven = true;
    StartDevice(o);
    FloodingLine line(Model());
    ASSERT_TRUE(line.Ok());
    ASSERT_TRUE(Start());
    ConnectSerial(line.Path(), 115200);

    constexpr double kRate = 1 << 20;
    line.Start(kRate);
    // Another program asks the window something, again and again, while the
    // bytes pour in.
    std::vector<double> trips;
    std::atomic<bool> asked{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int i = 0; i < 12; ++i) {
            const Clock::time_point t = Clock::now();
            LRESULT result = -1;
            if (!platform::SendRemoteMessage("OvikWindow", WM_FP_QUERY, 1, 0, result, 10000))
                trips.push_back(1e9);
            else
                trips.push_back(MillisSince(t));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        asked = true;
    });
    const Clock::time_point floodStart = Clock::now();
    const bool done = PumpUntil([&] { return asked.load(); }, 60000);
    const double floodMs = MillisSince(floodStart);
    line.StopFlood();
    other.join();
    ASSERT_TRUE(done);

    std::vector<double> sorted = trips;
    std::sort(sorted.begin(), sorted.end());
    const double rate = static_cast<double>(line.Flooded()) / (floodMs / 1000.0);
    std::printf("flood of %.0f kB/s; endpoint round trips: median %.1f ms, longest %.1f ms\n", rate / 1024.0,
                sorted[sorted.size() / 2], sorted.back());
    ASSERT_EQ(trips.size(), 12u);
    // Bytes handed over by the megabyte once held the thread until the flood
    // ended: every question is answered while the bytes still pour in. How
    // fast is a matter for a benchmark, not for a loaded test machine.
    for (double ms : trips)
        EXPECT_LT(ms, 1e9) << "a question went unanswered for 10 s during the flood";
    EXPECT_GT(line.Flooded(), static_cast<std::size_t>(kRate)) << "the flood reached the program";

    // The flood is over: a request is answered as ever.
    ASSERT_TRUE(PumpUntil([&] { return line.Quiet(); }, 10000));
    testsupport::HubDevice().deviceData.nSerialNumber = 0;
    Session().SendRequest(REQ_STATUS);
    EXPECT_TRUE(PumpUntil([&] { return Session().QueueIdle(); }, 15000));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 4242);
}
