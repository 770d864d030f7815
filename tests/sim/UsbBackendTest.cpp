// The simulated devices behind the program's USB seam, driven through the
// platform's USB connection as the link does.
#include "SimTestUtil.h"

#include "device/DppConstants.h"
#include "platform/UsbConnection.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace simtest;
using platform::UsbConnection;

namespace {

// Installs a backend for the test and restores the real one afterwards.
struct Installed {
    // The platform's USB calls go to b while this object lives. Declaring it before any
    // UsbConnection in a test means those connections are destroyed first, while the backend is
    // still installed.
    explicit Installed(platform::UsbBackend& b) { platform::SetUsbBackend(&b); }
    ~Installed() { platform::SetUsbBackend(nullptr); }
};

// Writes the whole request, then takes exactly one read. Any failed read yields an empty buffer,
// so callers that need the reason pass status; a no-reply timeout shows up as empty plus
// USB_ERROR_TIMEOUT.
probe::Bytes Exchange(UsbConnection& usb, const probe::Bytes& request, int* status = nullptr)
{
    int n = 0;
    int r = usb.Write(request.data(), static_cast<int>(request.size()), &n);
    EXPECT_EQ(r, platform::USB_SUCCESS);
    EXPECT_EQ(n, static_cast<int>(request.size()));
    // The buffer is sized to DPP_RX_BUFFER_SIZE, and the first test compares a packet's parsed
    // total against the size of this single read.
    probe::Bytes rx(DPP_RX_BUFFER_SIZE);
    r = usb.Read(rx.data(), static_cast<int>(rx.size()), &n);
    if (status)
        *status = r;
    // Shrinks to the bytes the read reported; on any error code nothing is kept.
    rx.resize(r == platform::USB_SUCCESS ? static_cast<std::size_t>(n) : 0);
    return rx;
}

// Hotplug callbacks can run while another thread unplugs a device, so both adding and reading the
// list go through the mutex. Only the event kind and the device path are kept.
struct Events {
    std::mutex mutex;
    std::vector<std::pair<platform::UsbHotplugEvent, std::string>> seen;
    void Add(platform::UsbHotplugEvent e, const platform::UsbDeviceInfo& i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(e, i.path);
    }
};

} // namespace

TEST(SimUsb, EveryRequestKindIsAnsweredOverTheBulkPipes)
{
    sim::SimOptions o;
    sim::Simulator s(o);
    std::string error;
    ASSERT_TRUE(s.Start(error)) << error;
    Installed installed(s.Usb());
    UsbConnection usb;
    ASSERT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    EXPECT_EQ(usb.BulkOut(), DPP_USB_EP_BULK_OUT);
    EXPECT_EQ(usb.BulkIn(), DPP_USB_EP_BULK_IN);
    EXPECT_EQ(usb.Info().serialNumber, "21001");

    // Each row is a request kind, the reply kind it must produce and the text payload it carries;
    // the configuration and readback rows send command strings.
    const struct {
        int kind;
        unsigned reply;
        const char* text;
    } kinds[] = {
        {REQ_STATUS, RPL_STATUS, ""},
        {REQ_CONFIG_TEXT, RPL_ACK, "MCAC=8192;"},
        {REQ_ENABLE_MCA, RPL_ACK, ""},
        {REQ_SPECTRUM_STATUS, RPL_SPECTRUM, ""},
        {REQ_SPECTRUM_STATUS_CLEAR, RPL_SPECTRUM, ""},
        {REQ_MISC_DATA, RPL_MISC_DATA, ""},
        {REQ_WRITE_MISC_DATA, RPL_ACK, "title"},
        {REQ_DIAGNOSTIC_DATA, RPL_DIAGNOSTIC_DATA, ""},
        {REQ_READBACK_STANDARD, RPL_CONFIG_READBACK, ""},
        {REQ_READBACK_FULL, RPL_CONFIG_READBACK, ""},
        {REQ_READBACK_SCA, RPL_CONFIG_READBACK, ""},
        {REQ_READBACK_PENDING, RPL_CONFIG_READBACK, "MCAC=?;"},
        {REQ_ARM_SCOPE_TRIGGER, RPL_ACK, ""},
        {REQ_AUX_SCOPE_TRIGGER, RPL_ACK, ""},
        {REQ_SCOPE_DATA_REARM, RPL_SCOPE_DATA_REARM, ""},
        {REQ_TUNE_FAST_THRESHOLD, RPL_ACK, ""},
        {REQ_DISABLE_MCA, RPL_ACK, ""},
        {REQ_CALIBRATION_DATA, RPL_ACK, ""},
        {REQ_AUX_NEXT_SAMPLE, RPL_ACK, ""},
    };
    for (const auto& k : kinds) {
        const auto rx = Exchange(usb, probe::Request(k.kind, {}, k.text));
        const auto r = probe::Parse(rx);
        EXPECT_EQ(r.rx, RX_OK) << "kind " << k.kind;
        EXPECT_EQ(r.kind, k.reply) << "kind " << k.kind;
        // The parsed packet length must equal the bytes read, so one Read returns exactly one
        // whole reply with nothing trailing.
        EXPECT_EQ(r.total, rx.size()) << "one reply per read";
        if (k.kind == REQ_SPECTRUM_STATUS) {
            EXPECT_EQ(rx.size(), 24648u);
        }
    }
    // The identity packet carries the device line with its serial number.
    const auto id = probe::Parse(Exchange(usb, probe::Request(REQ_NETFINDER_PACKET)));
    probe::Identity identity;
    // The identity reply's data is decoded into its text lines and a status; the first line names
    // the model and serial.
    ASSERT_TRUE(probe::ParseIdentity(id.data.data(), id.data.size(), identity));
    EXPECT_EQ(identity.texts[0], "TQ4 - S/N 21001");
    EXPECT_EQ(identity.status, NF_USB_ACTIVE);
    usb.Close();
}

TEST(SimUsb, SeveralDevicesAreListedByPathWithTheirSerialNumbers)
{
    sim::ManualClock clock;
    sim::UsbSimBackend backend;
    Installed installed(backend);
    sim::UsbSimBackend::PlugOptions at;
    auto spec = [](std::uint32_t serial) {
        sim::DeviceSpec s = sim::DeviceSpec::ForModel(MODEL_TQ4X);
        s.serial = serial;
        return s;
    };
    // Devices are plugged out of path order, yet enumeration below lists "1-2" before "1-4", so
    // the listing is ordered by path, not by plug order.
    at.path = "1-4";
    backend.Plug(spec(5678), clock, at);
    at.path = "1-2";
    backend.Plug(spec(1234), clock, at);
    at.path = "2-1";
    // at.vendorId is set only after the first two plugs, so only this third device has the other
    // vendor ID.
    at.vendorId = 0x1234;  // some other device on the bus
    backend.Plug(spec(9), clock, at);

    // Only devices matching both vendor and product IDs are counted, so the 0x1234 device is left
    // out: 3 plugged, 2 counted.
    EXPECT_EQ(platform::UsbCountDevices(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), 2);
    std::vector<platform::UsbDeviceInfo> list;
    ASSERT_EQ(backend.Enumerate(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID, list), platform::USB_SUCCESS);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "1-2");
    EXPECT_EQ(list[0].serialNumber, "1234");
    EXPECT_EQ(list[1].path, "1-4");
    EXPECT_EQ(list[1].serialNumber, "5678");

    UsbConnection second;
    // Index 1 is the second listed device, path "1-4", as the serial 5678 in its status reply
    // confirms.
    ASSERT_EQ(second.Open(1, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    const auto s = probe::DecodeStatus(probe::Parse(Exchange(second, probe::Request(REQ_STATUS))).data.data());
    EXPECT_EQ(s.serial, 5678u);
    EXPECT_EQ(s.type, DPP_TYPE_TQ4X);
    // Interface 0 is claimed: a second handle on the same device is refused
    // until the first is closed.
    std::unique_ptr<platform::UsbDeviceHandle> again;
    // The UsbConnection named second still holds this device, so a direct Open of "1-4" fails with
    // USB_ERROR_BUSY until Close releases it.
    EXPECT_EQ(backend.Open("1-4", DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID, again), platform::USB_ERROR_BUSY);
    second.Close();
    EXPECT_EQ(backend.Open("1-4", DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID, again), platform::USB_SUCCESS);
    // Resetting the pointer releases the handle. A count of 0 then shows that both the connection
    // and the direct handle are gone.
    again.reset();
    EXPECT_EQ(backend.OpenHandles(), 0);

    // A device's descriptors name it.
    UsbConnection first;
    ASSERT_EQ(first.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    std::uint8_t desc[18];
    ASSERT_EQ(first.Handle()->GetDeviceDescriptor(desc), platform::USB_SUCCESS);
    // Standard USB device descriptor: idVendor and idProduct are little-endian 16-bit fields at
    // offsets 8 and 10, and byte 16 is the serial number string index.
    EXPECT_EQ(desc[8] | (desc[9] << 8), DPP_USB_VENDOR_ID);
    EXPECT_EQ(desc[10] | (desc[11] << 8), DPP_USB_PRODUCT_ID);
    std::vector<std::uint8_t> raw;
    ASSERT_EQ(first.Handle()->GetStringDescriptor(desc[16], 0x0409, raw), platform::USB_SUCCESS);
    // Index 0 opened path "1-2", serial 1234. The string descriptor is length 10, type 3, then
    // "1234" as UTF-16LE, and 0x0409 asks for US English.
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{10, 3, '1', 0, '2', 0, '3', 0, '4', 0}));
}

TEST(SimUsb, ReadsTimeOutWithThePipeTimeOutWhenNoReplyComes)
{
    sim::ManualClock clock;
    sim::FaultPlan faults;
    std::string error;
    // STATUS requests get no reply at all, and the DIAGNOSTIC_DATA reply comes 600 ms late.
    ASSERT_TRUE(sim::FaultPlan::Parse("noreply=STATUS,delay@DIAGNOSTIC_DATA=600ms", faults, error));
    sim::RequestLog log;
    sim::UsbSimBackend backend(&faults, &log);
    Installed installed(backend);
    const std::string path = backend.Plug(sim::DeviceSpec(), clock);
    UsbConnection usb;
    ASSERT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);

    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Exchange(usb, probe::Request(REQ_STATUS), &status).empty());
    EXPECT_EQ(status, platform::USB_ERROR_TIMEOUT);
    // The default bulk-in timeout is 500 ms, which the first recorded timeout confirms below. The
    // bound is 490 rather than 500 to allow for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(490));

    // A slow diagnostics reply: missed with 500 ms, caught with 2500 ms.
    Exchange(usb, probe::Request(REQ_DIAGNOSTIC_DATA), &status);
    EXPECT_EQ(status, platform::USB_ERROR_TIMEOUT);
    probe::Bytes late(DPP_RX_BUFFER_SIZE);
    int n = 0;
    // The delayed diagnostic reply arrives within this read. Draining it stops it from being taken
    // as the answer to the next request.
    usb.Read(late.data(), static_cast<int>(late.size()), &n);  // the late reply, out of the way
    // 2500 ms is longer than the 600 ms delay, so the next diagnostic reply is caught.
    ASSERT_EQ(usb.SetPipeTimeout(DPP_USB_EP_BULK_IN, 2500), platform::USB_SUCCESS);
    const auto diag = Exchange(usb, probe::Request(REQ_DIAGNOSTIC_DATA), &status);
    EXPECT_EQ(status, platform::USB_SUCCESS);
    EXPECT_EQ(probe::Parse(diag).kind, RPL_DIAGNOSTIC_DATA);
    const auto timeouts = backend.InTimeouts(path);
    // The backend records the timeout in force at each bulk-in read on the path. The first is the
    // 500 ms default and the last is the 2500 ms set above.
    ASSERT_GE(timeouts.size(), 3u);
    EXPECT_EQ(timeouts.front(), 500u);
    EXPECT_EQ(timeouts.back(), 2500u);
    // Exactly one "fault noreply" log line means the STATUS fault fired once, for the single
    // STATUS request sent.
    int noReplies = 0;
    for (const auto& l : log.Lines())
        noReplies += l.find("fault noreply") != std::string::npos;
    EXPECT_EQ(noReplies, 1);
}

TEST(SimUsb, UnplugAndReplugAreReportedAndOldHandlesFail)
{
    sim::ManualClock clock;
    sim::UsbSimBackend backend;
    Installed installed(backend);
    Events events;
    int reg = 0;
    ASSERT_TRUE(backend.HasHotplug());
    ASSERT_EQ(backend.RegisterHotplug(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID,
                                      [&](auto e, const auto& i) { events.Add(e, i); }, &reg),
              platform::USB_SUCCESS);
    // Plugging while the callback is registered records the first Arrived event.
    const std::string path = backend.Plug(sim::DeviceSpec(), clock);
    UsbConnection usb;
    ASSERT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    // Enabling the MCA here lets the test show, after the replug, that the device state survived
    // the absence.
    EXPECT_EQ(probe::Parse(Exchange(usb, probe::Request(REQ_ENABLE_MCA))).kind, RPL_ACK);

    // Unplugged while a read waits: the read ends at once with "no device".
    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        backend.Unplug(path);
    });
    probe::Bytes rx(64);
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(usb.Read(rx.data(), 64, &n), platform::USB_ERROR_NO_DEVICE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    unplugger.join();
    // An unplugged device is no longer counted, and writes on the old handle fail with
    // USB_ERROR_NO_DEVICE.
    EXPECT_EQ(platform::UsbCountDevices(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), 0);
    int w = 0;
    EXPECT_EQ(usb.Write(rx.data(), 8, &w), platform::USB_ERROR_NO_DEVICE);
    usb.Close();

    // Replug brings the device back on the same path, as the Info check confirms, and reopening
    // goes through the same index.
    backend.Replug(path);
    ASSERT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    EXPECT_EQ(usb.Info().path, path);
    // The device kept acquiring while it was away from the host.
    EXPECT_TRUE(probe::DecodeStatus(probe::Parse(Exchange(usb, probe::Request(REQ_STATUS))).data.data()).mcaEnabled);
    usb.Close();

    // The callback is deregistered before the final Unplug, so that Left is not seen. The list
    // stays Arrived, Left, Arrived.
    backend.DeregisterHotplug(reg);
    backend.Unplug(path);
    // Locked because the callbacks may have written from the unplugger thread.
    std::lock_guard<std::mutex> lock(events.mutex);
    ASSERT_EQ(events.seen.size(), 3u);
    EXPECT_EQ(events.seen[0].first, platform::UsbHotplugEvent::Arrived);
    EXPECT_EQ(events.seen[1].first, platform::UsbHotplugEvent::Left);
    EXPECT_EQ(events.seen[2].first, platform::UsbHotplugEvent::Arrived);
    for (const auto& e : events.seen)
        EXPECT_EQ(e.second, path);
}

TEST(SimUsb, RefusedLayoutsMissingLibraryAndInjectedDisconnect)
{
    sim::ManualClock clock;
    sim::FaultPlan faults;
    std::string error;
    // "disconnect=2" unplugs the device after its second request, so the third write fails.
    ASSERT_TRUE(sim::FaultPlan::Parse("disconnect=2", faults, error));
    sim::UsbSimBackend backend(&faults, nullptr);
    Installed installed(backend);
    sim::UsbSimBackend::PlugOptions iso;
    // A device with an isochronous endpoint is refused by Open with USB_ERROR_NOT_SUPPORTED, and
    // no handle is left open.
    iso.isochronousEndpoint = true;
    backend.Plug(sim::DeviceSpec(), clock, iso);
    UsbConnection usb;
    EXPECT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(backend.OpenHandles(), 0) << "a refused device is left closed";

    const std::string path = backend.Plug(sim::DeviceSpec(), clock);
    // The refused isochronous device stays plugged at index 0, so the usable device is opened at
    // index 1.
    ASSERT_EQ(usb.Open(1, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_SUCCESS);
    EXPECT_EQ(probe::Parse(Exchange(usb, probe::Request(REQ_STATUS))).kind, RPL_STATUS);
    EXPECT_EQ(probe::Parse(Exchange(usb, probe::Request(REQ_STATUS))).kind, RPL_STATUS);
    const auto request = probe::Request(REQ_STATUS);
    int written = 0;
    EXPECT_EQ(usb.Write(request.data(), static_cast<int>(request.size()), &written),
              platform::USB_ERROR_NO_DEVICE)
        << "unplugged after the second request";
    usb.Close();

    // Marking the library unavailable makes UsbLibraryAvailable false, makes Open fail with
    // USB_ERROR_NOT_SUPPORTED and turns hotplug off, even though devices are still plugged.
    backend.SetAvailable(false);
    EXPECT_FALSE(platform::UsbLibraryAvailable());
    EXPECT_EQ(usb.Open(0, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID), platform::USB_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(backend.HasHotplug());
    (void)path;
}
