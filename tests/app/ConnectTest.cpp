// The road of one acquisition, end to end: Connect (F2) runs the real
// connection dialog, which finds the device - pivlar-devsim as its own
// process on loopback UDP and on a pseudo-terminal, the in-process device
// behind the USB seam - then the acquisition starts, the live spectrum
// grows, a time preset stops it, and the live spectrum is saved with the
// device's configuration and status and read back against the device's own
// spectrum. Also: a device already acquiring, a cancelled dialog, an
// address typed in without a search, a port that cannot be had again, and
// every model named by the status that comes when the connect's own status
// is lost or late.
#include "tests/app/ConnectFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/nav/NavWin.h"
#include "platform/Clock.h"
#include "sim/PacketCodec.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/support/DevsimNamespace.h"
#include "tests/support/SaveNow.h"

#include <QTest>

using namespace apptest;

namespace {

constexpr double kTimeScale = 10;
// Device seconds of the time preset (two seconds here).
constexpr const char* kPreset = "PRET=20;";
constexpr double kPresetSeconds = 20;

// The channel counts of a spectrum reply, read with the simulator's own
// packet decoder and the 3-byte little-endian count layout.
std::vector<std::uint32_t> CountsOfReply(const Bytes& reply)
{
    sim::Packet packet;
    std::size_t total = 0;
    std::vector<std::uint32_t> counts;
    if (sim::PacketCodec::Decode(reply.data(), reply.size(), packet, total) != sim::PacketCodec::Result::Ok)
        return counts;
    const int channels = 256 << (((packet.pid2 - 1) & 0x0E) / 2);
    if (packet.data.size() < static_cast<std::size_t>(channels) * 3)
        return counts;
    for (int i = 0; i < channels; ++i)
        counts.push_back(packet.data[3 * i] | packet.data[3 * i + 1] << 8 | packet.data[3 * i + 2] << 16);
    return counts;
}

Bytes SpectrumRequest()
{
    return RequestPacket(REQ_SPECTRUM_STATUS);
}

// The device's spectrum asked over UDP by a client of the test's own.
std::vector<std::uint32_t> DeviceSpectrumOverUdp(std::uint16_t port)
{
    return CountsOfReply(RequestOverUdp(port, SpectrumRequest()));
}

// The device's spectrum asked over its serial line once the program has let
// go of the port.
std::vector<std::uint32_t> DeviceSpectrumOverSerial(const std::string& path)
{
    platform::SerialPort port;
    if (!port.Open(path, platform::SerialSettings{}))
        return {};
    port.FlushInput();
    const Bytes request = SpectrumRequest();
    if (port.WriteDirect(request.data(), request.size(), 1000) != 0)
        return {};
    Bytes reply;
    for (int tries = 0; tries < 100; ++tries) {
        std::uint8_t buf[4096];
        std::size_t got = 0;
        port.ReadDirect(buf, sizeof buf, 50, &got);
        reply.insert(reply.end(), buf, buf + got);
        if (reply.size() >= 6
            && reply.size() >= static_cast<std::size_t>(reply[4]) * 256 + reply[5] + DPP_FRAME_OVERHEAD)
            break;
    }
    return CountsOfReply(reply);
}

class Connecting : public ConnectingFrame {
protected:
    static std::uint32_t Loopback() { return platform::UdpAddress(127, 0, 0, 1); }
    // The device on loopback UDP (its discovery too, at ports of its own),
    // found by the dialog's search and connected to.
    void StartOnLoopbackAndConnect(double timeScale = 1.0)
    {
        sim::SimOptions o;
        o.timeScale = timeScale;
        o.udp = {"127.0.0.1:0"};
        o.discovery = "127.0.0.1:0";
        StartDevice(o);
        ASSERT_TRUE(Start());
        m_port = Device().Udp(0)->Port();
        m_discovery = Device().Discovery()->Port();
        ConnectWith(OnEthernet(Loopback(), m_port, m_discovery));
    }
    int m_port = 0;
    int m_discovery = 0;

    // F3 with a time preset: the live spectrum grows, the preset stops it,
    // the operator ends the polling; then the live spectrum equals the
    // device's and is saved with the device's configuration and status.
    void AcquireUntilThePresetAndSave(const std::function<std::vector<std::uint32_t>()>& deviceSpectrum)
    {
        ConfigureAndSettle(kPreset);

        CommandDone(ID_MCA_START);
        EXPECT_EQ(State(), ACQ_ACQUIRING);
        EXPECT_EQ(Pane(0), "Acquisition started...");
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
        const double first = LiveTotal();
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > first; }, 15000)) << "the live spectrum grows";
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED; }, 15000)) << "the preset ends it";
        EXPECT_EQ(Pane(0), "Acquisition stopped...");
        EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
        // The data timer reads the finished spectrum: the one whose time is
        // the preset's.
        ASSERT_TRUE(PumpUntil([&] { return Live()->m_dAccumulationTime >= kPresetSeconds; }, 15000))
            << Live()->m_dAccumulationTime;

        const std::string path = HomeFile("live.mca");
        ASSERT_TRUE(testsupport::SaveNow(*Live(), path));
        const std::string bytes = testsupport::ReadFile(path);
        EXPECT_NE(bytes.find("<<TQ4 CONFIGURATION>>\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("PRET=20.0;"), std::string::npos) << "the preset as the device holds it";
        EXPECT_NE(bytes.find("<<DPP STATUS>>\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("Serial Number: " + std::to_string(testsupport::HubDevice().deviceData.nSerialNumber) + "\r\n"),
                  std::string::npos);
        // The spectrum's own header names the same device.
        EXPECT_NE(bytes.find("SERIAL_NUMBER - " + std::to_string(testsupport::HubDevice().deviceData.nSerialNumber) + "\r\n"),
                  std::string::npos);
        EXPECT_NE(bytes.find("<<DPP STATUS END>>\r\n"), std::string::npos);
        CSpectrum read;
        read.m_bLoadEnabled = 1;
        ASSERT_NO_THROW(read.Load(bytes));
        EXPECT_FALSE(read.m_strDeviceText[0].empty()) << "the configuration block";
        EXPECT_FALSE(read.m_strDeviceText[1].empty()) << "the status block";
        EXPECT_EQ(read.m_nSerialNumber, testsupport::HubDevice().deviceData.nSerialNumber);

        // The live spectrum and the file hold the device's own spectrum,
        // read once the program has stopped asking for it.
        Session().StopDataTimer();
        Settle();
        const std::vector<std::uint32_t> device = deviceSpectrum();
        ASSERT_FALSE(device.empty());
        EXPECT_GT(LiveTotal(), 0);
        CSingleLock<CCriticalLock> lock(Live()->m_lock);
        ASSERT_EQ(Live()->m_nChannels, static_cast<int>(device.size()));
        ASSERT_EQ(read.m_nChannels, static_cast<int>(device.size()));
        for (std::size_t i = 0; i < device.size(); ++i) {
            ASSERT_EQ(Live()->m_pData[i], device[i]) << "channel " << i;
            ASSERT_EQ(read.m_pData[i], device[i]) << "channel " << i << " read back";
        }
    }
};

} // namespace

TEST_F(Connecting, OverUdpLoopbackFromConnectToTheSavedSpectrum)
{
    DevsimProgram devsim({"--udp", "127.0.0.1:0", "--discovery", "127.0.0.1:0", "--serial", "8101", "--time-scale",
                          QString::number(kTimeScale)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ASSERT_TRUE(Start());
    const int port = devsim.Port("udp");
    ConnectWith(OnEthernet(platform::UdpAddress(127, 0, 0, 1), port, devsim.Port("discovery")));
    ExpectConnected(LINK_ETHERNET, "IP 127.0.0.1");
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8101);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nOwnerKind, SOCKET_OWNER_MAIN_WINDOW);
    EXPECT_EQ(g_Data.pProfile->SockAddr, static_cast<int>(platform::UdpAddress(127, 0, 0, 1)));
    AcquireUntilThePresetAndSave([port] { return DeviceSpectrumOverUdp(static_cast<std::uint16_t>(port)); });
}

TEST_F(Connecting, OverAPseudoTerminalFromConnectToTheSavedSpectrum)
{
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    DevsimProgram devsim({"--pty", QString::fromStdString(pty), "--serial", "8102", "--time-scale",
                          QString::number(kTimeScale)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    ASSERT_TRUE(Start());
    ConnectWith(OnSerial(pty));
    const int number = platform::SerialPortNumber(pty);
    ExpectConnected(LINK_RS232, "RS232 - COM" + std::to_string(number));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8102);
    EXPECT_EQ(g_Data.pProfile->ComPort, number);
    EXPECT_EQ(testsupport::HubDevice().serialLink.GetOwner(), Session().GetSafeHwnd()) << "reopened for the acquisition session";
    AcquireUntilThePresetAndSave([&] {
        Session().CloseAllLinks();
        return DeviceSpectrumOverSerial(pty);
    });
}

TEST_F(Connecting, OverUsbFromConnectToTheSavedSpectrum)
{
    sim::SimOptions o;
    o.timeScale = kTimeScale;
    o.serial = 8103;
    o.serialGiven = true;
    StartDevice(o);
    Plug();
    ASSERT_TRUE(Start());
    ConnectWith(OnUsb);
    ExpectConnected(LINK_USB, "WinUSB");
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8103);
    // Over USB every reply comes with its request: one read-back, no second.
    AcquireUntilThePresetAndSave([&] { return Model().Spectrum(); });
}

TEST_F(Connecting, ADeviceThatIsAcquiringAlreadyIsPolledAgain)
{
    sim::SimOptions o;
    o.timeScale = kTimeScale;
    o.udp = {"127.0.0.1:0"};
    o.discovery = "127.0.0.1:0";
    StartDevice(o);
    Model().Handle(sim::Packet{PID_REQ_ENABLE_MCA.pid1, PID_REQ_ENABLE_MCA.pid2, {}});
    ASSERT_TRUE(Model().McaEnabled());
    ASSERT_TRUE(Start());
    ConnectWith(OnEthernet(platform::UdpAddress(127, 0, 0, 1), Device().Udp(0)->Port(), Device().Discovery()->Port()));
    EXPECT_EQ(testsupport::HubDevice().bConnected, 1);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(PumpUntil([&] { return Requests("REQ_ENABLE_MCA") == 1; }, 15000)) << "the program takes it up";
    EXPECT_TRUE(Session().IsPolling());
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2; }, 15000));
    EXPECT_EQ(Pane(0), "Acquisition started...");
    EXPECT_EQ(StartItemText(), "&Stop Acquisition\tF3");
}

// Counts of a stopped acquisition may be gone from the device by the time
// it is connected to again: it restarted meanwhile, unseen while nothing was
// asked of it. Connect asks before the live spectrum takes what the device
// holds: Cancel keeps the counts and leaves the program not connected; OK
// connects.
TEST_F(Connecting, AgainAfterARestartAsksBeforeTheUnsavedCountsGo)
{
    ASSERT_NO_FATAL_FAILURE(StartOnLoopbackAndConnect(kTimeScale));
    ConfigureAndSettle(kPreset);
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 30000));
    const double counted = LiveTotal();
    ASSERT_GT(counted, 0);

    sim::SimOptions again = Device().Options();
    again.udp = {"127.0.0.1:" + std::to_string(m_port)};
    again.discovery = "127.0.0.1:" + std::to_string(m_discovery);
    StartDevice(again);
    ASSERT_EQ(Model().Spectrum(), std::vector<std::uint32_t>(Model().Spectrum().size(), 0)) << "nothing counted";

    const std::string asked = "The live spectrum holds counts that have not been saved. They are lost when the "
                              "device connected to does not hold them";
    m_prompter.shown.clear();
    m_prompter.messageAnswers.push_back(IDCANCEL);
    ConnectWith(OnEthernet(Loopback(), m_port, m_discovery));
    ASSERT_EQ(m_prompter.Texts().size(), 1u);
    EXPECT_EQ(m_prompter.Texts()[0].rfind(asked, 0), 0u) << m_prompter.Texts()[0];
    ExpectNotConnected();
    EXPECT_EQ(LiveTotal(), counted) << "kept";

    m_prompter.shown.clear();
    ConnectWith(OnEthernet(Loopback(), m_port, m_discovery));
    ASSERT_EQ(m_prompter.Texts().size(), 1u);
    EXPECT_EQ(m_prompter.Texts()[0].rfind(asked, 0), 0u) << m_prompter.Texts()[0];
    ExpectConnected(LINK_ETHERNET, "IP 127.0.0.1");
    EXPECT_TRUE(PumpUntil([&] { return LiveTotal() == 0; }, 15000)) << "the live spectrum shows what the device holds";
}

TEST_F(Connecting, ACancelledDialogLeavesTheProgramNotConnectedAndShowingIt)
{
    sim::SimOptions o;
    o.udp = {"127.0.0.1:0"};
    o.discovery = "127.0.0.1:0";
    StartDevice(o);
    ASSERT_TRUE(Start());
    ConnectWith(OnEthernet(platform::UdpAddress(127, 0, 0, 1), Device().Udp(0)->Port(), Device().Discovery()->Port()));
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_ACQUIRING);

    // Connect again, and think better of it.
    ConnectWith([](CSelectTQ4& d) { d.reject(); });
    ExpectNotConnected();
    EXPECT_FALSE(Session().IsPolling()) << "the polling stopped with the links";
    EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    // Nothing goes to the device any more: the commands leave nothing
    // waiting to go.
    const std::size_t requests = RequestLines().size();
    Command(ID_MCA_START);
    Command(ID_MCA_UPDATE);
    EXPECT_TRUE(Settled());
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(RequestLines().size(), requests);
}

// F2 while connected opens the connection dialog; its search finds the
// device again (an outside program's Start meanwhile goes nowhere), and the
// operator cancels. The program is not connected and
// shows it (the link pane, the connection pane, the connect button), and
// keeps the live spectrum with the counts not saved yet. F3, F4 and Delete
// Data, by key, menu command or from an outside program, are refused with a
// word that names MCA/Connect (F2), and nothing reaches the device.
TEST_F(Connecting, CancelledAfterItsSearchFoundTheDeviceTheProgramIsNotConnectedAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartOnLoopbackAndConnect());
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_STOPPED);
    ASSERT_TRUE(HoldsUnsavedCounts(*Live()));
    std::vector<double> counts;
    {
        CSingleLock<CCriticalLock> lock(Live()->m_lock);
        counts.assign(Live()->m_pData, Live()->m_pData + Live()->m_nChannels);
    }

    const auto refused = [](const std::string& command) {
        return "Not connected: use MCA/Connect (F2). " + command + " was not carried out.";
    };
    ConnectWith([&](CSelectTQ4& d) {
        ::setenv("PIVLAR_DISCOVERY_ADDR", (Dotted(Loopback()) + ":" + std::to_string(m_discovery)).c_str(), 1);
        TypeAddress(d, Loopback(), m_port);
        Click(d, IDC_LINK_ETHERNET);
        ASSERT_TRUE(PumpUntil([&] { return Found(d, LINK_ETHERNET); }, 15000));
        // An outside program's Start while the dialog is open goes nowhere.
        const std::size_t before = RequestLines().size();
        Frame().SendMessage(WM_EXT_START_STOP, 0, 0);
        EXPECT_EQ(Pane(0), refused("Start/Stop Acquisition"));
        EXPECT_FALSE(RequestOverUdp(static_cast<std::uint16_t>(m_port), RequestPacket(REQ_STATUS)).empty());
        EXPECT_EQ(RequestLines().size(), before + 1) << "only the test's own request";
        d.reject();
    });
    ExpectNotConnected();
    EXPECT_TRUE(PumpUntil([&] { return Frame().m_strConnText == "INET Dpp disconnected"; }, 5000))
        << "the connection pane: " << Frame().m_strConnText;
    EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");

    const std::size_t requests = RequestLines().size();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    QTest::keyClick(&Frame(), Qt::Key_F3);
    EXPECT_EQ(Pane(0), refused("Start/Stop Acquisition"));
    QTest::keyClick(&Frame(), Qt::Key_F4);
    EXPECT_EQ(Pane(0), refused("Update Data From MCA"));
    Frame().SendMessage(WM_EXT_DELETE_DATA, 0, 0);
    EXPECT_EQ(Pane(0), refused("Delete Data"));
    Command(ID_MCA_START);
    EXPECT_EQ(Pane(0), refused("Start/Stop Acquisition"));
    EXPECT_TRUE(m_prompter.Texts().empty()) << m_prompter.Texts()[0];
    // Whatever was sent would have reached the device by the time a request
    // of the test's own, sent after it, has been answered.
    EXPECT_FALSE(RequestOverUdp(static_cast<std::uint16_t>(m_port), RequestPacket(REQ_STATUS)).empty());
    EXPECT_EQ(RequestLines().size(), requests + 1) << "only the test's own request";
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
    CSingleLock<CCriticalLock> lock(Live()->m_lock);
    EXPECT_EQ(std::vector<double>(Live()->m_pData, Live()->m_pData + Live()->m_nChannels), counts);
    EXPECT_TRUE(HoldsUnsavedCounts(*Live()));
}

// The address typed in and Connect pressed, with no search first: the
// program connects to the device that answers there, and where none
// answers the dialog says so and stays.
TEST_F(Connecting, ToATypedAddressWithoutASearchOrSaysWhyNot)
{
    const std::uint32_t device = testsupport::OwnLoopback(31);
    const std::uint32_t nobody = testsupport::OwnLoopback(32);
    DevsimProgram devsim({"--udp", QString::fromStdString(Dotted(device) + ":" + std::to_string(DPP_UDP_PORT)),
                          "--serial", "8104"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ASSERT_TRUE(Start());
    // The edits as the operator types them; the Ethernet radio's own search
    // goes to the test's discovery address, where nobody answers.
    const auto typeIn = [](CSelectTQ4& d, std::uint32_t address) {
        TypeAddress(d, address, DPP_UDP_PORT);
        Click(d, IDC_LINK_ETHERNET);
        ASSERT_FALSE(Found(d, LINK_ETHERNET));
    };

    bool stayed = false;
    bool waited = false;
    ConnectWith([&](CSelectTQ4& d) {
        typeIn(d, nobody);
        Click(d, IDC_CONNECT);
        // While the address is asked, nothing else can be chosen.
        waited = !d.Controls().IsEnabled(IDC_CONNECT) && !d.Controls().IsEnabled(IDC_LINK_USB) &&
                 d.Controls().IsEnabled(IDCANCEL);
        ASSERT_TRUE(PumpUntil([&] { return !m_prompter.shown.empty(); }, 30000)) << "no answer is told";
        stayed = d.isVisible() && d.result() != QDialog::Accepted && d.Controls().IsEnabled(IDC_CONNECT);
        d.reject();
    });
    EXPECT_TRUE(waited) << "the dialog's controls wait while the typed address is asked";
    EXPECT_TRUE(stayed) << "Connect to an address where nobody answers ends nothing";
    ASSERT_EQ(m_prompter.Texts().size(), 1u);
    EXPECT_EQ(m_prompter.Texts()[0], "No device answered at " + Dotted(nobody) +
                                         ". Check the address, or press Find TQ4 IP to look for the devices on the "
                                         "network.");
    ExpectNotConnected();

    m_prompter.shown.clear();
    ConnectWith([&](CSelectTQ4& d) {
        typeIn(d, device);
        Click(d, IDC_CONNECT);
    });
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
    ExpectConnected(LINK_ETHERNET, "IP " + Dotted(device));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8104);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDeviceAddress, device);
    EXPECT_EQ(g_Data.pProfile->SockAddr, static_cast<int>(device));
}

TEST_F(Connecting, APortThatCannotBeHadAgainLeavesTheProgramNotConnected)
{
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    DevsimProgram devsim({"--pty", QString::fromStdString(pty)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    ASSERT_TRUE(Start());
    // Found in the dialog; gone before the program opens it for itself.
    ConnectWith(OnSerial(pty, [] { ::unsetenv("PIVLAR_SERIAL_PORTS"); }));
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_RS232], 0);
    EXPECT_FALSE(testsupport::HubDevice().serialLink.IsOpen());
    ExpectNotConnected();
}

namespace {

// A model as the program shows it once its status is in: the model code, the
// labels of info rows 5, 33 and 34 (none: ""), and the axis unit.
struct ModelCase {
    const char* name;
    const char* model;
    int link;
    const char* fault;
    int deviceType;
    const char* row5;
    const char* row33;
    const char* row34;
    const char* unit;
};

class ModelFromALateStatus : public ConnectingFrame, public ::testing::WithParamInterface<ModelCase> {
protected:
    // The device line, the rows and the axis unit are the model's.
    void ExpectShownAsTheModel(const ModelCase& c)
    {
        EXPECT_EQ(g_Data.pProfile->device_type, c.deviceType);
        EXPECT_EQ(testsupport::HubDevice().deviceData.nModelCode, c.deviceType);
        char line[64];
        std::snprintf(line, sizeof line, "%s (s/n %7i)", c.model, testsupport::HubDevice().deviceData.nSerialNumber);
        EXPECT_EQ(InfoLabel(0), line);
        EXPECT_EQ(InfoLabel(5), c.row5);
        EXPECT_EQ(InfoLabel(33), c.row33);
        EXPECT_EQ(InfoLabel(34), c.row34);
        ASSERT_NE(g_Data.pNavWin, nullptr);
        EXPECT_EQ(g_Data.pNavWin->UnitLabel(), c.unit);
    }
};

} // namespace

// The status of the connect is lost (or every reply comes late, some twice):
// the model shown is the one the status that finally comes names, on the
// device line, in the info rows and on the axis, also while acquiring.
// pivlar-devsim runs in a network namespace of the test's own.
TEST_P(ModelFromALateStatus, TheDeviceLineRowsAndAxisFollowTheStatusThatComes)
{
    const ModelCase& c = GetParam();
    testsupport::DevsimNamespace ns(PIVLAR_DEVSIM_PATH, "pvmodel");
    std::string why;
    if (!ns.Create(why))
        GTEST_SKIP() << "network namespaces unavailable: " << why;
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    QStringList args{"--model", c.model, "--time-scale", QString::number(kTimeScale), "--fault", c.fault};
    if (c.link == LINK_RS232)
        args << "--pty" << QString::fromStdString(pty);
    else
        args << "--udp" << "127.0.0.1:0" << "--discovery" << "127.0.0.1:0";
    const std::unique_ptr<testsupport::DevsimProcess> devsim = ns.Run(args, why);
    ASSERT_TRUE(devsim) << why;
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    ASSERT_TRUE(Start());
    ASSERT_EQ(g_Data.pProfile->device_type, 0) << "a first run: the profile knows no model";
    {
        testsupport::NetNamespace::Enter in(ns.Namespace());
        ASSERT_TRUE(in.Ok());
        if (c.link == LINK_RS232)
            ConnectWith(OnSerial(pty));
        else
            ConnectWith(OnEthernet(platform::UdpAddress(127, 0, 0, 1), devsim->Port("udp"), devsim->Port("discovery")));
    }
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    // The model's own requests (the OrvelD's calibration) may still be on
    // their way when the connect is over.
    ASSERT_TRUE(PumpUntil([&] { return g_Data.pNavWin->UnitLabel() == c.unit; }, 10000))
        << g_Data.pNavWin->UnitLabel();
    ExpectShownAsTheModel(c);

    // Slow replies keep the polls coming back to back: the start shows in
    // the state, not in a queue with nothing to do.
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING; }, 15000));
    const double before = LiveTotal();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > before; }, 15000)) << "the spectrum comes in";
    ExpectShownAsTheModel(c);
    Command(ID_MCA_START);
}

INSTANTIATE_TEST_SUITE_P(
    EveryModel, ModelFromALateStatus,
    ::testing::Values(
        ModelCase{"Tq4", "TQ4", LINK_ETHERNET, "drop@STATUS=1", MODEL_TQ4, "Fast Thresh", "Det. HV", "", "Channel"},
        ModelCase{"Vn2", "VN2", LINK_ETHERNET, "drop@STATUS=1", MODEL_VN2, "Fast Thresh", "Det. HV", "Options",
                  "Channel"},
        ModelCase{"Tq4g", "TQ4G", LINK_ETHERNET, "drop@STATUS=1", MODEL_TQ4G, "Fast Thresh", "HV Set  ", "",
                  "Channel"},
        ModelCase{"OrvelD", "OrvelD", LINK_ETHERNET, "drop@STATUS=1", MODEL_ORVELD, "Input Range", "", "Options",
                  "mV"},
        ModelCase{"Wk5", "WK5", LINK_ETHERNET, "drop@STATUS=1", MODEL_WK5, "Fast Thresh", "HV Set  ", "", "Channel"},
        ModelCase{"Tq4x", "TQ4-X", LINK_ETHERNET, "drop@STATUS=1", MODEL_TQ4X, "Fast Thresh", "Det. HV", "",
                  "Channel"},
        ModelCase{"Vn2OnTheSerialLine", "VN2", LINK_RS232, "drop@STATUS=1", MODEL_VN2, "Fast Thresh", "Det. HV",
                  "Options", "Channel"},
        ModelCase{"OrvelDOnTheSerialLine", "OrvelD", LINK_RS232, "drop@STATUS=1", MODEL_ORVELD, "Input Range", "",
                  "Options", "mV"},
        ModelCase{"Vn2LateAndTwice", "VN2", LINK_ETHERNET, "delay=1200ms,duplicate=0.3", MODEL_VN2, "Fast Thresh",
                  "Det. HV", "Options", "Channel"},
        ModelCase{"Vn2LateAndTwiceOnTheSerialLine", "VN2", LINK_RS232, "delay=1200ms,duplicate=0.3", MODEL_VN2,
                  "Fast Thresh", "Det. HV", "Options", "Channel"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });
