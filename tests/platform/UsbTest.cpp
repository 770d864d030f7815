// The USB seam: the device connection and the arrival/removal watch over a
// small in-test backend, and the libusb backend as far as a machine without
// devices can show it.
#include "platform/LibUsbBackend.h"
#include "platform/MsgTarget.h"
#include "platform/UsbBackend.h"
#include "platform/UsbConnection.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/Wait.h"

#include "tests/platform/PumpUntil.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using testplatform::PumpUntil;

namespace {

// Vendor and product ids that the fake devices carry and the tests filter by.
constexpr std::uint16_t kVid = 0x10C4;
constexpr std::uint16_t kPid = 0x842A;

// Builds an endpoint with a fixed 512-byte max packet size; bit 7 of the address marks an IN
// endpoint, the bit BulkTransfer checks.
platform::UsbEndpoint Ep(std::uint8_t address, platform::UsbTransferType type)
{
    platform::UsbEndpoint e;
    e.address = address;
    e.type = type;
    e.maxPacketSize = 512;
    return e;
}

struct FakeDevice {
    platform::UsbDeviceInfo info;
    std::vector<platform::UsbEndpoint> endpoints;
};

// Builds a device with the test ids and three pipes: bulk IN 0x81, bulk OUT 0x02 and interrupt IN
// 0x83. isochronous adds an isochronous pipe at 0x84, which UsbConnection must refuse.
FakeDevice Dpp(const std::string& path, const std::string& serial, bool isochronous = false)
{
    FakeDevice d;
    d.info.path = path;
    d.info.serialNumber = serial;
    d.info.vendorId = kVid;
    d.info.productId = kPid;
    d.endpoints = {Ep(0x81, platform::UsbTransferType::Bulk), Ep(0x02, platform::UsbTransferType::Bulk),
                   Ep(0x83, platform::UsbTransferType::Interrupt)};
    if (isochronous)
        d.endpoints.push_back(Ep(0x84, platform::UsbTransferType::Isochronous));
    return d;
}

// One bulk call as the fake saw it, so tests can check which pipe and which time-out were used.
struct Transfer {
    std::string path;
    std::uint8_t endpoint;
    unsigned timeoutMs;
};

// In-memory backend installed in place of libusb. Its public fields set the scene: availability,
// hotplug support, plugged devices and the next transfer result. They also record what the code
// under test did: live handles, total opens, transfers and cleared halts.
class FakeUsb : public platform::UsbBackend {
public:
    class Handle : public platform::UsbDeviceHandle {
    public:
        Handle(FakeUsb& usb, FakeDevice dev) : m_usb(usb), m_dev(std::move(dev)) {}
        // Each live handle counts in openHandles; destroying it releases the claim that Open
        // checks.
        ~Handle() override { --m_usb.openHandles; }
        const platform::UsbDeviceInfo& Info() const override { return m_dev.info; }
        platform::UsbSpeed Speed() const override { return platform::UsbSpeed::High; }
        int GetEndpoints(std::vector<platform::UsbEndpoint>& endpoints) override
        {
            endpoints = m_dev.endpoints;
            return platform::USB_SUCCESS;
        }
        // nextResult applies to one call only and then resets to success. A failure reports 0
        // bytes moved, and a successful read from an IN endpoint fills the buffer with 0xAB so
        // tests can see data arrived.
        int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                         unsigned timeoutMs) override
        {
            m_usb.transfers.push_back({m_dev.info.path, endpoint, timeoutMs});
            int r = m_usb.nextResult;
            m_usb.nextResult = platform::USB_SUCCESS;
            *transferred = r == platform::USB_SUCCESS ? length : 0;
            if (r == platform::USB_SUCCESS && (endpoint & 0x80))
                std::fill(data, data + length, 0xAB);
            return r;
        }
        int ClearHalt(std::uint8_t endpoint) override
        {
            m_usb.clearedHalts.push_back(endpoint);
            return platform::USB_SUCCESS;
        }
        int GetDeviceDescriptor(std::uint8_t descriptor[18]) override
        {
            std::fill(descriptor, descriptor + 18, 0);
            return platform::USB_SUCCESS;
        }
        int GetStringDescriptor(std::uint8_t, std::uint16_t, std::vector<std::uint8_t>& raw) override
        {
            raw = {4, 3, 'T', 0};
            return platform::USB_SUCCESS;
        }

    private:
        FakeUsb& m_usb;
        FakeDevice m_dev;
    };

    bool Available() override { return available; }
    platform::UsbLibraryInfo LibraryInfo() override { return {"fake", "fake USB", 9, 8, 7, 6}; }

    // out is cleared first, so an unavailable library leaves it empty. Matches are sorted by path
    // as plain strings, the order UsbConnection::Open indexes by, e.g. "1-2" before "2-1.4".
    int Enumerate(std::uint16_t vid, std::uint16_t pid, std::vector<platform::UsbDeviceInfo>& out) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.clear();
        if (!available)
            return platform::USB_ERROR_NOT_SUPPORTED;
        for (const FakeDevice& d : devices) {
            if (d.info.vendorId == vid && d.info.productId == pid)
                out.push_back(d.info);
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        return platform::USB_SUCCESS;
    }

    int Open(const std::string& path, std::uint16_t vid, std::uint16_t pid,
             std::unique_ptr<platform::UsbDeviceHandle>& handle) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clearing handle first means every failure returns with it null.
        handle.reset();
        // A claim that was never released keeps interface 0 busy.
        if (openHandles > 0)
            return platform::USB_ERROR_BUSY;
        for (const FakeDevice& d : devices) {
            if (d.info.path == path && d.info.vendorId == vid && d.info.productId == pid) {
                // openHandles tracks live handles and opens counts every successful open, so three
                // opens with a close before each leave 1 and 3.
                ++openHandles;
                ++opens;
                handle = std::make_unique<Handle>(*this, d);
                return platform::USB_SUCCESS;
            }
        }
        return platform::USB_ERROR_NOT_FOUND;
    }

    bool HasHotplug() override { return hotplug; }

    // Registration ids count up from 1 and are not reused; the callback map is guarded by
    // m_callMutex, not by m_mutex.
    int RegisterHotplug(std::uint16_t, std::uint16_t, HotplugCallback cb, int* registration) override
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        *registration = m_next++;
        m_callbacks[*registration] = std::move(cb);
        return platform::USB_SUCCESS;
    }
    // Taking m_callMutex makes removal wait for any callback run in progress, so no callback runs
    // after this returns.
    void DeregisterHotplug(int registration) override
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        m_callbacks.erase(registration);
    }
    std::size_t Registrations()
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        return m_callbacks.size();
    }

    // The device-list lock is dropped before Fire. A callback that calls Enumerate or Open takes
    // that lock on the firing thread, and would otherwise block against this thread waiting in
    // join.
    void Plug(const FakeDevice& d)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            devices.push_back(d);
        }
        Fire(platform::UsbHotplugEvent::Arrived, d.info);
    }
    // Fails the test if no device has the path; the info is copied out so the callback still gets
    // it after the erase.
    void Unplug(const std::string& path)
    {
        platform::UsbDeviceInfo gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.info.path == path; });
            ASSERT_NE(it, devices.end());
            gone = it->info;
            devices.erase(it);
        }
        Fire(platform::UsbHotplugEvent::Left, gone);
    }

    bool available = true;
    bool hotplug = true;
    std::vector<FakeDevice> devices;
    int openHandles = 0;
    int opens = 0;
    int nextResult = platform::USB_SUCCESS;
    std::vector<Transfer> transfers;
    std::vector<std::uint8_t> clearedHalts;

private:
    // The join makes Fire return only after every callback has run, which is why capturing event
    // and info by reference is enough.
    void Fire(platform::UsbHotplugEvent event, const platform::UsbDeviceInfo& info)
    {
        // Like a backend event thread: called from elsewhere, serialised
        // with deregistration.
        std::thread([&] {
            std::lock_guard<std::mutex> lock(m_callMutex);
            for (auto& [id, cb] : m_callbacks)
                cb(event, info);
        }).join();
    }

    std::mutex m_mutex;
    std::mutex m_callMutex;
    // Iterating the map calls callbacks in registration-id order.
    std::map<int, HotplugCallback> m_callbacks;
    int m_next = 1;
};

// Installs the backend for one scope; passing nullptr on the way out makes GetUsbBackend fall back
// to the default, as the UsbLibusb test shows.
struct Installed {
    explicit Installed(platform::UsbBackend* b) { platform::SetUsbBackend(b); }
    ~Installed() { platform::SetUsbBackend(nullptr); }
};

// One WM_DEVICECHANGE as delivered: wParam is the event kind, lParam the device type and path the
// message's attached text.
struct Notice {
    WPARAM event;
    LPARAM type;
    std::string path;
};

class DeviceWindow : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_DEVICECHANGE) {
            // A message with no attached text records an empty path.
            const std::string* text = CurrentMessageText();
            notices.push_back({w, l, text ? *text : std::string()});
        }
        return 0;
    }
    std::vector<Notice> notices;
};

class UsbSeam : public ::testing::Test {
protected:
    // fake is declared before installed, so it is built first and destroyed last, and the global
    // backend is cleared before the fake goes away.
    FakeUsb fake;
    Installed installed{&fake};
};

} // namespace

TEST_F(UsbSeam, CountsOnlyDevicesWithTheIds)
{
    FakeDevice other = Dpp("1-3", "9");
    // Same vendor but another product id, so this device counts only when that id is asked for.
    other.info.productId = 0xEA60;
    fake.devices = {Dpp("1-2", "1234"), other, Dpp("2-1.4", "5678")};
    EXPECT_EQ(platform::UsbCountDevices(kVid, kPid), 2);
    EXPECT_EQ(platform::UsbCountDevices(kVid, 0xEA60), 1);
    EXPECT_TRUE(platform::UsbLibraryAvailable());
    EXPECT_EQ(platform::GetUsbBackend().LibraryInfo().VersionText(), "9.8.7.6");
}

TEST_F(UsbSeam, OpensTheNthDeviceAndFindsItsPipes)
{
    fake.devices = {Dpp("2-1.4", "5678"), Dpp("1-2", "1234")};
    platform::UsbConnection usb;
    // Index 1 is the second device in path order: the list sorts to 1-2, 2-1.4.
    ASSERT_EQ(usb.Open(1, kVid, kPid), platform::USB_SUCCESS);
    // Devices are numbered in path order.
    EXPECT_EQ(usb.Info().path, "2-1.4");
    EXPECT_EQ(usb.Info().serialNumber, "5678");
    EXPECT_EQ(usb.BulkIn(), 0x81);
    EXPECT_EQ(usb.BulkOut(), 0x02);
    EXPECT_EQ(usb.Interrupt(), 0x83);
    EXPECT_EQ(usb.Speed(), platform::UsbSpeed::High);
    EXPECT_EQ(usb.Endpoints().size(), 3u);

    // With two devices, index 2 is past the end; the failed open also drops the connection that
    // was open, leaving no handle.
    EXPECT_EQ(usb.Open(2, kVid, kPid), platform::USB_ERROR_NOT_FOUND);
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(fake.openHandles, 0);
}

TEST_F(UsbSeam, OpeningAgainClosesTheOldHandleFirst)
{
    fake.devices = {Dpp("1-2", "1234"), Dpp("1-3", "5678")};
    platform::UsbConnection usb;
    // The fake refuses an open while a handle is still held, as a claimed
    // interface would; every reopen must therefore close first.
    ASSERT_EQ(usb.Open(0, kVid, kPid), platform::USB_SUCCESS);
    ASSERT_EQ(usb.Open(1, kVid, kPid), platform::USB_SUCCESS);
    EXPECT_EQ(usb.Info().path, "1-3");
    ASSERT_EQ(usb.Open(1, kVid, kPid), platform::USB_SUCCESS); // a re-plug reconnect
    EXPECT_EQ(fake.openHandles, 1);
    EXPECT_EQ(fake.opens, 3);
    usb.Close();
    EXPECT_EQ(fake.openHandles, 0);
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(usb.Info().path, "1-3"); // kept after closing
    int n = 0;
    std::uint8_t b[8] = {};
    // Transfers on a closed connection fail with USB_ERROR_NO_DEVICE.
    EXPECT_EQ(usb.Write(b, 8, &n), platform::USB_ERROR_NO_DEVICE);
}

TEST_F(UsbSeam, AnIsochronousEndpointIsRefusedAndLeavesNothingOpen)
{
    fake.devices = {Dpp("1-2", "1", true)};
    platform::UsbConnection usb;
    // Open fails on the isochronous pipe and keeps nothing: no handle is left and BulkIn reports
    // -1.
    EXPECT_EQ(usb.Open(0, kVid, kPid), platform::USB_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(fake.openHandles, 0);
    EXPECT_EQ(usb.BulkIn(), -1);
}

TEST_F(UsbSeam, TransfersUseEachPipesTimeOutAndClearAStall)
{
    fake.devices = {Dpp("1-2", "1")};
    platform::UsbConnection usb;
    ASSERT_EQ(usb.Open(0, kVid, kPid), platform::USB_SUCCESS);
    // Every pipe starts at a 500 ms time-out.
    EXPECT_EQ(usb.PipeTimeout(0x81), 500u);
    EXPECT_EQ(usb.PipeTimeout(0x02), 500u);

    std::uint8_t packet[8] = {0xF5, 0xFA, 0x03, 0x05, 0, 0, 0, 0};
    std::uint8_t rx[64] = {};
    int n = 0;
    EXPECT_EQ(usb.Write(packet, 8, &n), platform::USB_SUCCESS);
    EXPECT_EQ(n, 8);
    ASSERT_EQ(usb.SetPipeTimeout(0x81, 2500), platform::USB_SUCCESS);
    EXPECT_EQ(usb.Read(rx, sizeof rx, &n), platform::USB_SUCCESS);
    EXPECT_EQ(rx[0], 0xAB);
    ASSERT_EQ(usb.SetPipeTimeout(0x81, 500), platform::USB_SUCCESS);
    EXPECT_EQ(usb.Read(rx, sizeof rx, &n), platform::USB_SUCCESS);
    // Write used bulk OUT 0x02 and Read used bulk IN 0x81; each transfer carries the time-out its
    // pipe had at that moment: 500, 2500, 500.
    ASSERT_EQ(fake.transfers.size(), 3u);
    EXPECT_EQ(fake.transfers[0].endpoint, 0x02);
    EXPECT_EQ(fake.transfers[0].timeoutMs, 500u);
    EXPECT_EQ(fake.transfers[1].endpoint, 0x81);
    EXPECT_EQ(fake.transfers[1].timeoutMs, 2500u);
    EXPECT_EQ(fake.transfers[2].timeoutMs, 500u);

    fake.nextResult = platform::USB_ERROR_TIMEOUT;
    // A time-out is passed back with 0 bytes and clears no halt; only USB_ERROR_PIPE, a stall,
    // clears the halt on the pipe that stalled.
    EXPECT_EQ(usb.Read(rx, sizeof rx, &n), platform::USB_ERROR_TIMEOUT);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(fake.clearedHalts.empty());
    fake.nextResult = platform::USB_ERROR_PIPE;
    EXPECT_EQ(usb.Read(rx, sizeof rx, &n), platform::USB_ERROR_PIPE);
    EXPECT_EQ(fake.clearedHalts, std::vector<std::uint8_t>{0x81});

    // 0x85 is not one of the device's pipes.
    EXPECT_EQ(usb.SetPipeTimeout(0x85, 100), platform::USB_ERROR_NOT_FOUND);
    // Bulk transfers only on bulk pipes.
    EXPECT_EQ(usb.Transfer(0x83, rx, 8, &n), platform::USB_ERROR_INVALID_PARAM);
}

TEST_F(UsbSeam, WithoutTheLibraryNothingOpensAndNothingIsCounted)
{
    fake.available = false;
    fake.devices = {Dpp("1-2", "1")};
    EXPECT_FALSE(platform::UsbLibraryAvailable());
    // With the library unavailable the count is 0 rather than an error, and Open and Start both
    // return USB_ERROR_NOT_SUPPORTED.
    EXPECT_EQ(platform::UsbCountDevices(kVid, kPid), 0);
    platform::UsbConnection usb;
    EXPECT_EQ(usb.Open(0, kVid, kPid), platform::USB_ERROR_NOT_SUPPORTED);
    platform::UsbDeviceWatch watch;
    DeviceWindow frame;
    EXPECT_EQ(watch.Start(frame.GetSafeHwnd(), kVid, kPid), platform::USB_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(watch.IsWatching());
}

TEST_F(UsbSeam, HotplugArrivalAndRemovalReachTheWindowWithThePath)
{
    DeviceWindow frame;
    platform::UsbDeviceWatch watch;
    ASSERT_EQ(watch.Start(frame.GetSafeHwnd(), kVid, kPid), platform::USB_SUCCESS);
    // The fake offers hotplug, so the watch relies on callbacks instead of polling.
    EXPECT_FALSE(watch.IsPolling());
    fake.Plug(Dpp("1-2", "1234"));
    fake.Unplug("1-2");
    // Callbacks have run before Plug and Unplug return, but the window sees their notices only
    // once the message loop is pumped.
    ASSERT_TRUE(PumpUntil([&] { return frame.notices.size() >= 2; }, 2000));
    EXPECT_EQ(frame.notices[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(frame.notices[0].type, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(frame.notices[0].path, "1-2");
    EXPECT_EQ(frame.notices[1].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(frame.notices[1].path, "1-2");

    watch.Stop();
    // Stop deregisters, so a later plug reaches no callback and adds no notice.
    EXPECT_EQ(fake.Registrations(), 0u);
    fake.Plug(Dpp("1-3", "5"));
    platform::PumpWait(50);
    EXPECT_EQ(frame.notices.size(), 2u);
}

TEST_F(UsbSeam, WithoutHotplugTheWatchPollsOnceASecond)
{
    fake.hotplug = false;
    fake.devices = {Dpp("1-2", "1")};
    DeviceWindow frame;
    platform::UsbDeviceWatch watch;
    ASSERT_EQ(watch.Start(frame.GetSafeHwnd(), kVid, kPid), platform::USB_SUCCESS);
    // Without hotplug the watch falls back to polling.
    EXPECT_TRUE(watch.IsPolling());
    fake.Plug(Dpp("1-4", "2"));
    fake.Unplug("1-2");
    platform::PumpWait(200);
    EXPECT_TRUE(frame.notices.empty()); // not before the poll
    // Both changes show up only once a poll has run, and each is reported once.
    ASSERT_TRUE(PumpUntil([&] { return frame.notices.size() >= 2; }, 2000));
    platform::PumpWait(50);
    ASSERT_EQ(frame.notices.size(), 2u);
    // The removal is announced before the arrival, even though the plug happened first.
    EXPECT_EQ(frame.notices[0].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(frame.notices[0].path, "1-2");
    EXPECT_EQ(frame.notices[1].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(frame.notices[1].path, "1-4");
    watch.Stop();
    EXPECT_FALSE(watch.IsWatching());
}

TEST(UsbLibusb, IsTheDefaultBackendAndReportsItsVersion)
{
    // Clearing the installed backend makes GetUsbBackend return the libusb one.
    platform::SetUsbBackend(nullptr);
    EXPECT_NE(dynamic_cast<platform::LibUsbBackend*>(&platform::GetUsbBackend()), nullptr);
    platform::UsbLibraryInfo info = platform::GetUsbBackend().LibraryInfo();
    const libusb_version* v = libusb_get_version();
    EXPECT_EQ(info.name, "libusb");
    // VersionText joins major, minor, micro and nano with dots.
    EXPECT_EQ(info.VersionText(), std::to_string(v->major) + "." + std::to_string(v->minor) + "."
                                      + std::to_string(v->micro) + "." + std::to_string(v->nano));
    libusb_context* ctx = nullptr;
    bool initialises = libusb_init(&ctx) == 0;
    if (ctx)
        libusb_exit(ctx);
    // Availability must agree with whether libusb can create a context on this machine.
    EXPECT_EQ(platform::UsbLibraryAvailable(), initialises);
}

TEST(UsbLibusb, EnumeratesAndWatchesWithoutDevices)
{
    platform::LibUsbBackend backend;
    if (!backend.Available())
        GTEST_SKIP() << "libusb does not initialise on this machine";
    std::vector<platform::UsbDeviceInfo> devices;
    // No matching device still counts as success, with an empty list.
    EXPECT_EQ(backend.Enumerate(kVid, kPid, devices), platform::USB_SUCCESS);
    // Opening a device that is not there fails cleanly.
    std::unique_ptr<platform::UsbDeviceHandle> handle;
    EXPECT_EQ(backend.Open("9-9.9", kVid, kPid, handle), platform::USB_ERROR_NOT_FOUND);
    EXPECT_EQ(handle, nullptr);
    if (!backend.HasHotplug())
        GTEST_SKIP() << "libusb without hotplug here";
    // Registering starts the event thread, the last deregistration stops it.
    int a = 0, b = 0;
    ASSERT_EQ(backend.RegisterHotplug(kVid, kPid, [](platform::UsbHotplugEvent, const platform::UsbDeviceInfo&) {}, &a), platform::USB_SUCCESS);
    ASSERT_EQ(backend.RegisterHotplug(kVid, kPid, [](platform::UsbHotplugEvent, const platform::UsbDeviceInfo&) {}, &b), platform::USB_SUCCESS);
    // Two registrations for the same ids get distinct registration ids.
    EXPECT_NE(a, b);
    auto start = std::chrono::steady_clock::now();
    backend.DeregisterHotplug(a);
    backend.DeregisterHotplug(b);
    backend.DeregisterHotplug(b); // twice is harmless
    // Stopping the event thread on the last deregistration must finish within two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
