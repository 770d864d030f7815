// The USB link over the simulator's in-process USB backend: the devices are
// simulated, the link and the backend seam under it are the program's.
#include "device/DppUsb.h"

#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using linktest::Bytes;
using linktest::Owner;
using testsupport::PumpUntil;

namespace {

// Each test gets a running simulator whose USB backend is installed beneath the link, and a fresh
// CDppUsb. Tests that need an odd device plug it through Backend(). Tests that need a fault build
// their own simulator beside this one.
class UsbLink : public ::testing::Test {
protected:
    // Three devices of the processor plugged in at "1-1", "1-2", "1-3".
    void SetUp() override
    {
        sim::SimOptions o;
        o.udp = {"127.0.0.1:0", "127.0.0.1:0", "127.0.0.1:0"};
        devices = std::make_unique<sim::Simulator>(o);
        std::string error;
        // A fatal failure here stops the test before its body runs, so no test talks to a
        // simulator that did not start.
        ASSERT_TRUE(devices->Start(error)) << error;
        // Installs the simulator's USB backend under the link, where it stays until TearDown
        // resets it.
        installed = std::make_unique<linktest::InstalledUsb>(devices->Usb());
    }
    void TearDown() override
    {
        // The link goes first, so whatever it still holds is let go while the backend it was
        // opened through is still installed. The simulator is destroyed after, with the fixture.
        link.reset();
        installed.reset();
    }
    sim::UsbSimBackend& Backend() { return devices->Usb(); }

    // One request and its reply over the link's bulk pipes.
    linktest::Parsed Exchange(int kind, int* readStatus = nullptr)
    {
        const Bytes request = linktest::Request(kind);
        int n = 0;
        EXPECT_EQ(link->WritePipe(link->m_nBulkOutPipe, request.data(), static_cast<int>(request.size()), &n),
                  platform::USB_SUCCESS);
        EXPECT_EQ(n, static_cast<int>(request.size()));
        Bytes rx(DPP_RX_BUFFER_SIZE);
        int r = link->ReadPipe(link->m_nBulkInPipe, rx.data(), static_cast<int>(rx.size()), &n);
        if (readStatus)
            *readStatus = r;
        if (r != platform::USB_SUCCESS)
            return {};
        rx.resize(static_cast<std::size_t>(n));
        return linktest::Parse(rx);
    }

    testsupport::ScriptedPrompter prompter;
    std::unique_ptr<sim::Simulator> devices;
    std::unique_ptr<linktest::InstalledUsb> installed;
    // Built with the fixture before SetUp runs, so each test starts from a link that has never
    // connected.
    std::unique_ptr<CDppUsb> link = std::make_unique<CDppUsb>();
};

} // namespace

TEST_F(UsbLink, CountsOnlyTheProcessorsDevices)
{
    // A device with another vendor and product id on the same backend; the count stays at the
    // processor's three.
    sim::UsbSimBackend::PlugOptions other;
    other.vendorId = 0x1234;
    other.productId = 0x5678;
    sim::DeviceSpec spec;
    sim::ScaledClock clock;
    Backend().Plug(spec, clock, other);
    EXPECT_EQ(link->CountDevices(), 3);
    // Mixed case in the instance id still finds the second device, S/N 21002.
    EXPECT_EQ(link->IsDeviceEnumerated("usb\\vid_10C4&PID_842A\\21002"), 1);
    EXPECT_EQ(link->IsDeviceEnumerated("USB\\Vid_1234"), 0);
}

TEST_F(UsbLink, ConnectsTheNthDeviceAndLearnsItsPipes)
{
    // The index counts from 0 over the devices sorted by path, so 1 picks "1-2". A return of 1
    // means connected.
    ASSERT_EQ(link->Connect(1), 1);
    EXPECT_EQ(link->m_bConnected, 1);
    EXPECT_EQ(CDppUsb::GetConnectText(1), "USB DPP device connected.");
    EXPECT_EQ(link->m_strDevicePath, "1-2");
    EXPECT_EQ(link->m_nBulkInPipe, DPP_USB_EP_BULK_IN);
    EXPECT_EQ(link->m_nBulkOutPipe, DPP_USB_EP_BULK_OUT);
    EXPECT_EQ(link->HasPipe(DPP_USB_EP_BULK_IN), 1);
    EXPECT_EQ(link->FindPipeIndex(-1), -1);
    // Bits 8 to 15 of the pipe word hold the bulk in pipe, and bits 16 to 23 the bulk out pipe.
    EXPECT_EQ(link->GetPipeWord() >> 8 & 0xFF, DPP_USB_EP_BULK_IN);
    EXPECT_EQ(link->GetPipeWord() >> 16 & 0xFF, DPP_USB_EP_BULK_OUT);
    EXPECT_GT(link->m_nEndpointCount, 1);
    // Every pipe starts at the ordinary read timeout of 500 ms.
    for (int i = 0; i < link->m_nEndpointCount; ++i)
        EXPECT_EQ(link->m_nPipeTimeouts[i], 500) << i;

    // The second device answers, with its own identity.
    linktest::Parsed identity = Exchange(REQ_NETFINDER_PACKET);
    ASSERT_EQ(identity.status, RX_OK);
    EXPECT_EQ(identity.pid2, PID_RPL_NETFINDER_PACKET.pid2);
    const std::string record(identity.data.begin(), identity.data.end());
    EXPECT_NE(record.find("S/N 21002"), std::string::npos);
    EXPECT_EQ(Exchange(REQ_STATUS).kind, RPL_STATUS);

    // Connecting again while connected changes nothing.
    EXPECT_EQ(link->Connect(0), 0);
    EXPECT_EQ(link->m_strDevicePath, "1-2");
    // Still one handle: the second Connect opened nothing and returned 0.
    EXPECT_EQ(Backend().OpenHandles(), 1);

    // The reports of the open device.
    const std::string endpoints = link->GetEndpointReport();
    EXPECT_NE(endpoints.find("Bulk Pipe ID: 0x82.\r\n"), std::string::npos) << endpoints;
    EXPECT_NE(endpoints.find("Bulk Pipe ID: 0x02.\r\n"), std::string::npos) << endpoints;
    const std::string descriptors = link->GetDescriptorReport();
    // rfind from position 0 checks that the report starts with the vendor and product lines.
    EXPECT_EQ(descriptors.rfind("idVendor  \t 10C4 \r\nidProduct \t 842A \r\niManufacturer \t", 0), 0u) << descriptors;
    EXPECT_NE(descriptors.find("\r\niProduct \t\t"), std::string::npos);

    link->Close();
    // The caller clears the connected flag itself after Close.
    link->m_bConnected = 0;
    EXPECT_EQ(Backend().OpenHandles(), 0);
    EXPECT_EQ(link->m_strDevicePath, "1-2"); // kept after closing
    // With no open handle, the endpoint report names the invalid handle and the descriptor report
    // is empty.
    EXPECT_EQ(link->GetEndpointReport(), "Invalid Handle Value 0");
    EXPECT_EQ(link->GetDescriptorReport(), "");
}

TEST_F(UsbLink, DiagnosticsTimeOutIsSetAndPutBack)
{
    ASSERT_EQ(link->Connect(0), 1);
    EXPECT_EQ(Exchange(REQ_STATUS).kind, RPL_STATUS);
    // Diagnostics get the longer 2500 ms read timeout for one exchange, then the ordinary 500 ms
    // is put back.
    ASSERT_EQ(link->SetPipeTimeout(link->m_nBulkInPipe, DPP_USB_DIAG_TIMEOUT_MS), platform::USB_SUCCESS);
    EXPECT_EQ(link->m_nPipeTimeouts[link->FindPipeIndex(link->m_nBulkInPipe)], 2500);
    EXPECT_EQ(Exchange(REQ_DIAGNOSTIC_DATA).kind, RPL_DIAGNOSTIC_DATA);
    ASSERT_EQ(link->SetPipeTimeout(link->m_nBulkInPipe, DPP_USB_TIMEOUT_MS), platform::USB_SUCCESS);
    EXPECT_EQ(Exchange(REQ_STATUS).kind, RPL_STATUS);
    // The backend saw the three reads of device "1-1" with 500, 2500 and 500 ms, in exchange
    // order.
    EXPECT_EQ(Backend().InTimeouts("1-1"), (std::vector<unsigned>{500, 2500, 500}));
    // A pipe the device does not have is refused with NOT_FOUND.
    EXPECT_EQ(link->SetPipeTimeout(0x85, 100), platform::USB_ERROR_NOT_FOUND);
}

TEST_F(UsbLink, AReadThatGetsNoReplyTimesOut)
{
    // This test uses a simulator of its own that never answers a status request. useQuiet installs
    // its backend for this test's scope, so Connect(0) reaches its first device.
    sim::SimOptions o;
    o.fault = "noreply=STATUS";
    sim::Simulator quiet(o);
    std::string error;
    ASSERT_TRUE(quiet.Start(error)) << error;
    linktest::InstalledUsb useQuiet(quiet.Usb());
    CDppUsb quietLink;
    ASSERT_EQ(quietLink.Connect(0), 1);
    const Bytes request = linktest::Request(REQ_STATUS);
    int n = 0;
    ASSERT_EQ(quietLink.WritePipe(quietLink.m_nBulkOutPipe, request.data(), 8, &n), platform::USB_SUCCESS);
    Bytes rx(DPP_RX_BUFFER_SIZE);
    // The read ends by timeout with no bytes, not with an empty success.
    EXPECT_EQ(quietLink.ReadPipe(quietLink.m_nBulkInPipe, rx.data(), static_cast<int>(rx.size()), &n),
              platform::USB_ERROR_TIMEOUT);
    EXPECT_EQ(n, 0);
    quietLink.Close();
}

TEST_F(UsbLink, ARePlugNeverLeavesAHandleBehind)
{
    Owner frame;
    // Device-change notices for the link go to the frame, which records each one in deviceChanges.
    link->SetNotifyWindow(frame.GetSafeHwnd());
    ASSERT_EQ(link->Connect(2), 1);
    EXPECT_TRUE(link->IsNotificationRegistered());

    Backend().Unplug("1-3");
    // Notices come through the message loop, so the test pumps it for up to 2 s until the removal
    // is recorded.
    ASSERT_TRUE(PumpUntil([&] { return frame.deviceChanges.size() == 1; }, 2000));
    const Owner::DeviceChange removal = frame.deviceChanges[0];
    EXPECT_EQ(removal.event, DBT_DEVICEREMOVECOMPLETE);
    // The notice's path matches the connected path, so it counts as this link's own.
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({removal.type, removal.path}, link->m_strDevicePath), 1);
    // The main window marks the link down without closing it ...
    link->m_bConnected = 0;

    Backend().Replug("1-3");
    ASSERT_TRUE(PumpUntil([&] { return frame.deviceChanges.size() == 2; }, 2000));
    EXPECT_EQ(frame.deviceChanges[1].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({frame.deviceChanges[1].type, frame.deviceChanges[1].path},
                                        link->m_strDevicePath),
              1);
    // ... and connects again on arrival: the old handle is closed first.
    ASSERT_EQ(link->Connect(2), 1);
    // One handle is open after reconnecting: the one from before the unplug did not stay open
    // beside the new one.
    EXPECT_EQ(Backend().OpenHandles(), 1);
    EXPECT_EQ(Exchange(REQ_STATUS).kind, RPL_STATUS);

    // Notices of another device are not this link's.
    Backend().Unplug("1-1");
    ASSERT_TRUE(PumpUntil([&] { return frame.deviceChanges.size() == 3; }, 2000));
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({frame.deviceChanges[2].type, frame.deviceChanges[2].path},
                                        link->m_strDevicePath),
              0);

    // After unregistering, a replug brings no fourth notice within the 100 ms pumped.
    link->UnregisterNotification();
    EXPECT_FALSE(link->IsNotificationRegistered());
    Backend().Replug("1-1");
    platform::PumpWait(100);
    EXPECT_EQ(frame.deviceChanges.size(), 3u);
}

TEST_F(UsbLink, WithoutHotplugArrivalAndRemovalArePolled)
{
    // With hotplug off, removal is found by polling, hence the longer 3 s wait.
    Backend().SetHotplug(false);
    Owner frame;
    link->SetNotifyWindow(frame.GetSafeHwnd());
    ASSERT_EQ(link->Connect(0), 1);
    Backend().Unplug("1-1");
    ASSERT_TRUE(PumpUntil([&] { return !frame.deviceChanges.empty(); }, 3000));
    EXPECT_EQ(frame.deviceChanges[0].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(frame.deviceChanges[0].path, "1-1");
}

TEST_F(UsbLink, ADeviceWithAnIsochronousPipeIsRefused)
{
    sim::UsbSimBackend::PlugOptions iso;
    iso.path = "2-1";
    iso.isochronousEndpoint = true;
    sim::DeviceSpec spec;
    sim::ScaledClock clock;
    Backend().Plug(spec, clock, iso);
    // Counting still includes the isochronous device; only connecting to it fails.
    ASSERT_EQ(link->CountDevices(), 4);
    // Paths sort "1-1", "1-2", "1-3", "2-1".
    EXPECT_EQ(link->Connect(3), 2);
    // The refused connect leaves the link down with no handle open.
    EXPECT_EQ(link->m_bConnected, 0);
    EXPECT_EQ(Backend().OpenHandles(), 0);
    EXPECT_FALSE(link->IsDeviceOpen());
    // A device that is not there fails the same way.
    EXPECT_EQ(link->Connect(7), 2);
    EXPECT_EQ(Backend().OpenHandles(), 0);
}

TEST_F(UsbLink, WithoutTheLibraryNothingConnects)
{
    // With the USB library unavailable, nothing connects, nothing is counted and driver lines are
    // empty.
    Backend().SetAvailable(false);
    EXPECT_EQ(link->Connect(0), 2);
    EXPECT_EQ(CDppUsb::GetConnectText(2), "Cannot connect to USB DPP device.");
    EXPECT_EQ(link->CountDevices(), 0);
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x84), "");

    // Marked missing at start-up: every connect fails although devices are
    // there.
    Backend().SetAvailable(true);
    CDppUsb missing;
    // Marking the library missing makes this link refuse every connect, although the backend is
    // available again.
    missing.SetWinUsbMissing();
    EXPECT_EQ(missing.Connect(0), 2);
    EXPECT_EQ(missing.m_bConnected, 0);
    EXPECT_EQ(missing.GetEndpointReport(), "Invalid Handle Value 0");
    EXPECT_EQ(missing.GetDescriptorReport(), "");
    missing.Close();
    EXPECT_EQ(Backend().OpenHandles(), 0);
    // Code 0, the answer of a Connect made while already connected, has no text.
    EXPECT_EQ(CDppUsb::GetConnectText(0), "");
}

TEST_F(UsbLink, DriverLinesReportTheUsbLibrary)
{
    // The last argument of GetDriverInfo picks what the text holds. The expectations give the text
    // for each value used, and an empty string where a value picks nothing.
    const platform::UsbLibraryInfo info = Backend().LibraryInfo();
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x84),
              "USB Driver Description: " + info.description);
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x90),
              "USB Driver Version: " + info.VersionText());
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x88), "");
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0), "");
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x14 | 0x20 | 0x40),
              info.description + "\r\n" + info.VersionText() + "\r\n");
    EXPECT_EQ(link->GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, 0, 0, 0x03 | 0x40),
              info.name + "\n" + info.name + "\n");
}

TEST(UsbLinkHelpers, TextsOfTheLink)
{
    const BYTE bytes[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                            0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xA0, 0xFF};
    // Sixteen bytes go on a line in upper-case hex, with a wider gap after the eighth, and every
    // line ends in a space and CR LF. So 18 bytes make one full line and one of two bytes.
    EXPECT_EQ(CDppUsb::HexDump(bytes, 18),
              "00 01 02 03 04 05 06 07    08 09 0A 0B 0C 0D 0E 0F \r\nA0 FF \r\n");
    // No bytes still give one empty line.
    EXPECT_EQ(CDppUsb::HexDump(bytes, 0), "\r\n");
    // An interface path loses its leading prefix and trailing class id, keeps its lower case, and
    // turns each # into a backslash. A path without that form comes back unchanged.
    EXPECT_EQ(CDppUsb::DevicePathToInstanceId(
                  "\\\\?\\usb#vid_10c4&pid_842a#21001#{5a8ed6a1-7fc3-4b6a-a536-95df35d03448}"),
              "usb\\vid_10c4&pid_842a\\21001");
    EXPECT_EQ(CDppUsb::DevicePathToInstanceId("1-2.4"), "1-2.4");
    // Paths compare without regard to case but must match whole, and only device-interface notices
    // count.
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({DBT_DEVTYP_DEVICEINTERFACE, "3-1.AB"}, "3-1.ab"), 1);
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({DBT_DEVTYP_DEVICEINTERFACE, "3-1.A"}, "3-1.ab"), 0);
    EXPECT_EQ(CDppUsb::IsOwnDeviceEvent({0, "3-1.ab"}, "3-1.ab"), 0);

    CDppUsb fresh;
    // Before any connect the endpoint count is -1 and no pipe is found.
    EXPECT_EQ(fresh.m_nEndpointCount, -1);
    EXPECT_EQ(fresh.m_nSelectedDevice, 1);
    EXPECT_EQ(fresh.m_nDeviceCount, 0);
    EXPECT_EQ(fresh.FindPipeIndex(0x82), -1);
    EXPECT_EQ(fresh.HasPipe(0x82), 0);
}

TEST(UsbLinkHelpers, CfgHexReplacesTheFileInTheCurrentFolder)
{
    // WriteCfgHex writes CfgHex.txt in the working folder, so the folder is moved to a temporary
    // one here and put back at the end.
    testsupport::TempDir dir;
    const std::string before = QDir::currentPath().toStdString();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
    CDppUsb::WriteCfgHex("first");
    CDppUsb::WriteCfgHex("F5 FA");
    // The second write replaced the first, and a newline ends the text.
    EXPECT_EQ(testsupport::ReadFile(dir.File("CfgHex.txt")), "F5 FA\n");
    QDir::setCurrent(QString::fromStdString(before));
}
