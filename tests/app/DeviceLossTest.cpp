// A device lost in the middle of an acquisition, on each link: pivlar-devsim
// stopped and started again over UDP (the program says the device is not
// responding, and shows the device's state again when it answers), its
// serial line hanging up (the link closes with one message naming the port,
// and Connect works again), and the in-process device behind the USB seam
// falling silent and being removed; and another unit answering in the lost
// one's place, whose data do not take the place of the lost unit's until
// the operator decides.
#include "tests/app/ConnectFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/info/InfoRows.h"
#include "sim/DeviceService.h"
#include "sim/FaultPlan.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/DevsimNamespace.h"
#include "tests/support/SaveNow.h"

#include <chrono>
#include <memory>

using namespace apptest;

namespace {

constexpr const char* kNotResponding = "Dpp device not responding...";

class LostDevice : public ConnectingFrame {
protected:
    // The acquisition state as the info pane shows it.
    static std::string InfoState()
    {
        for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession)))
            if (item.column == InfoColumn::ThreeQuarter)
                return item.text;
        return "<none>";
    }
    std::vector<double> LiveCounts()
    {
        CSingleLock<CCriticalLock> lock(Live()->m_lock);
        return std::vector<double>(Live()->m_pData, Live()->m_pData + Live()->m_nChannels);
    }
    // F3, and the live spectrum grows.
    void StartAndSeeItGrow()
    {
        CommandDone(ID_MCA_START);
        ASSERT_EQ(State(), ACQ_ACQUIRING);
        // The first spectrum of this acquisition, then a larger one. Over a
        // serial line paced at its baud rate a whole spectrum takes seconds,
        // more on a busy machine.
        const double before = LiveTotal();
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() != before; }, 15000)) << "the device's spectrum comes in";
        const double first = LiveTotal();
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > first; }, 15000)) << "the live spectrum grows";
    }
    // The device is silent: within the no-reply limit and a little more
    // both panes say so, while the link and the acquisition state stay.
    void ExpectNotRespondingSoon()
    {
        const auto start = std::chrono::steady_clock::now();
        const int limit = static_cast<int>(Session().NoReplyLimitMs());
        ASSERT_TRUE(PumpUntil([&] { return Pane(0) == kNotResponding; }, limit + 3000));
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, limit - 1000) << "not before the device had time to answer";
        EXPECT_EQ(InfoState(), "not responding");
        EXPECT_EQ(testsupport::HubDevice().bConnected, 1) << "the link stays: the device may come back";
        EXPECT_EQ(Session().AcqStatusText(), kNotResponding);
    }
    int Shown() const { return static_cast<int>(m_prompter.shown.size()); }

    // pivlar-devsim on a pseudo-terminal, acquiring; the line goes (the
    // simulator is stopped, or it hangs up by the fault given); the program
    // is not connected and says so once, naming the port; the simulator
    // started again, Connect (F2) finds it and the acquisition runs.
    void HangUpAndConnectAgain(const char* fault)
    {
        testsupport::TempDir dir;
        const std::string pty = dir.File("ttyDPP");
        const QStringList args{"--pty", QString::fromStdString(pty), "--serial", "8202", "--time-scale", "10"};
        auto devsim = std::make_unique<DevsimProgram>(fault ? args + QStringList{"--fault", fault} : args);
        ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
        ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
        const int number = platform::SerialPortNumber(pty);
        ASSERT_TRUE(Start());
        ConnectWith(OnSerial(pty));
        ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
        StartAndSeeItGrow();

        if (!fault)
            devsim.reset();
        ASSERT_TRUE(PumpUntil([&] { return testsupport::HubDevice().bConnected == 0; }, 60000));
        ASSERT_TRUE(PumpUntil([&] { return Shown() >= 1 && Settled(); }, 15000)) << "the operator is told";
        ExpectNotConnected();
        EXPECT_EQ(testsupport::HubDevice().nConnState, CONN_RS232_DOWN);
        EXPECT_FALSE(testsupport::HubDevice().serialLink.IsOpen()) << "the dead line is closed";
        EXPECT_FALSE(Session().IsPolling()) << "nothing polls a closed link";
        EXPECT_EQ(InfoState(), "disconnected");
        EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
        EXPECT_FALSE(Frame().ToolBar().IsButtonEnabled(ID_MCA_START));
        ASSERT_EQ(Shown(), 1) << "one message";
        const std::string text = m_prompter.shown[0].text;
        EXPECT_NE(text.find("COM" + std::to_string(number) + " (" + pty + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("hung up"), std::string::npos) << text;
        EXPECT_NE(text.find("Connect (F2)"), std::string::npos) << text;

        // The simulator started anew (a hung-up one is stopped first: its
        // port goes with it).
        devsim.reset();
        devsim = std::make_unique<DevsimProgram>(args);
        ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
        // The counts the line's loss left are not saved: connecting asks
        // first (answered OK).
        ConnectWith(OnSerial(pty));
        ExpectConnected(LINK_RS232, "RS232 - COM" + std::to_string(number));
        ASSERT_EQ(Shown(), 2);
        EXPECT_EQ(m_prompter.shown[1].text.rfind("The live spectrum holds counts that have not been saved.", 0), 0u)
            << m_prompter.shown[1].text;
        StartAndSeeItGrow();
        EXPECT_EQ(Shown(), 2);
    }
};

QStringList UdpArgs(const QString& host, int port, int discovery, const char* serial = "8201")
{
    return {"--udp",    host + ":" + QString::number(port), "--discovery", host + ":" + QString::number(discovery),
            "--serial", serial, "--time-scale", "10"};
}

} // namespace

TEST_F(LostDevice, OverUdpAStoppedDeviceIsNotRespondingUntilItIsBack)
{
    const std::uint32_t address = testsupport::OwnLoopback(21);
    const QString host = QString::fromStdString(Dotted(address));
    auto devsim = std::make_unique<DevsimProgram>(UdpArgs(host, 0, 0));
    ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
    const int port = devsim->Port("udp");
    const int discovery = devsim->Port("discovery");
    ASSERT_TRUE(Start());
    ConnectWith(OnEthernet(address, port, discovery));
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    StartAndSeeItGrow();

    devsim.reset();
    ExpectNotRespondingSoon();
    grabtest::Keep(grabtest::Grab(Frame()), "device-not-responding.png");
    EXPECT_EQ(State(), ACQ_ACQUIRING) << "nobody knows whether the device still acquires";
    // Stopping now tells the device all the same; the message pane keeps
    // saying that it does not answer, and a box that its final spectrum did
    // not come.
    const std::vector<double> lost = LiveCounts();
    Command(ID_MCA_START);
    // The final spectrum is asked for again and again, each time waiting
    // for its reply window.
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 60000)) << "the stop was not carried out";
    EXPECT_EQ(Pane(0), kNotResponding);
    EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 1; }, 5000));
    EXPECT_NE(m_prompter.shown[0].text.find("does not respond: it was told to stop"), std::string::npos)
        << m_prompter.shown[0].text;

    // The device is back at its address, restarted with nothing counted: the
    // counts received before stay, and the operator is told.
    devsim = std::make_unique<DevsimProgram>(UdpArgs(host, port, discovery));
    ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 2; }, 15000)) << Pane(0);
    EXPECT_NE(m_prompter.shown[1].text.find("TQ4 S/N 8201 answers with its accumulation time gone back"),
              std::string::npos)
        << m_prompter.shown[1].text;
    EXPECT_EQ(Pane(0), "The device restarted: the live spectrum keeps the data S/N 8201 counted before");
    EXPECT_EQ(InfoState(), "stopped");
    EXPECT_FALSE(Session().DeviceNotResponding());
    EXPECT_EQ(LiveCounts(), lost);
    // Deleted: the restarted device's own data go on.
    CommandDone(ID_MCA_DELETE_RESET);
    EXPECT_EQ(Pane(0), "Acquisition stopped...");
    StartAndSeeItGrow();
    EXPECT_EQ(Pane(0), "Acquisition started...");
    EXPECT_EQ(Shown(), 2);

    // Another unit takes the lost one's place: the operator is told once.
    devsim.reset();
    ExpectNotRespondingSoon();
    devsim = std::make_unique<DevsimProgram>(UdpArgs(host, port, discovery, "8299"));
    ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
    ASSERT_TRUE(PumpUntil([&] { return !Session().DeviceNotResponding(); }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 3; }, 15000));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8201) << "the data shown are still the lost unit's";
    EXPECT_NE(m_prompter.shown[2].text.find("TQ4 S/N 8299 (it was TQ4 S/N 8201)"), std::string::npos)
        << m_prompter.shown[2].text;

    // Connect runs through the dialog again as on the first day.
    ConnectWith(OnEthernet(address, port, discovery));
    EXPECT_EQ(testsupport::HubDevice().bConnected, 1);
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSerialNumber, 8299);
}

TEST_F(LostDevice, OverAPseudoTerminalAStoppedDeviceClosesTheLinkWithOneMessage)
{
    HangUpAndConnectAgain(nullptr);
}

TEST_F(LostDevice, OverAPseudoTerminalALineHungUpByTheDeviceClosesTheLinkWithOneMessage)
{
    // The device hangs up while it runs on, after so many requests: the
    // connect and a few polls.
    HangUpAndConnectAgain("disconnect=24");
}

TEST_F(LostDevice, OverUsbASilentDeviceIsNotRespondingAndARemovedOneIsToldOnce)
{
    sim::SimOptions o;
    o.timeScale = 10;
    o.serial = 8203;
    o.serialGiven = true;
    StartDevice(o);
    // The device answers through a fault plan of this test's own.
    sim::FaultPlan plan;
    sim::DeviceService service(Model(), &plan, &Device().Log());
    const std::string path = m_usb->Plug(service);
    ASSERT_TRUE(Start());
    ConnectWith(OnUsb);
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    StartAndSeeItGrow();

    sim::FaultPlan silent;
    std::string error;
    ASSERT_TRUE(sim::FaultPlan::Parse("drop=100%", silent, error)) << error;
    plan = silent;
    ExpectNotRespondingSoon();
    plan = sim::FaultPlan();
    // Nothing started: the device answers again, and acquires on.
    ASSERT_TRUE(PumpUntil([&] { return Pane(0) == CAcqSession::kAnswersAgainAcquiringText; }, 15000)) << Pane(0);
    EXPECT_EQ(InfoState(), "acquiring");
    const double grown = LiveTotal();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > grown; }, 15000)) << "polled again";

    m_usb->Unplug(path);
    ASSERT_TRUE(PumpUntil([&] { return Pane(2) == "Device Removed" && Shown() >= 1; }, 15000));
    EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(InfoState(), "disconnected");
    ASSERT_EQ(Shown(), 1) << "one message";
    EXPECT_NE(m_prompter.shown[0].text.find("USB device " + path), std::string::npos) << m_prompter.shown[0].text;
    EXPECT_FALSE(Frame().ToolBar().IsButtonEnabled(ID_MCA_START));

    // Plugged back in: Connect (F2) finds it again.
    m_usb->Replug(path);
    ASSERT_TRUE(PumpUntil([&] { return Pane(2).rfind("WinUSB", 0) == 0; }, 15000)) << Pane(2);
    ConnectWith(OnUsb);
    EXPECT_EQ(testsupport::HubDevice().bConnected, 1);
    EXPECT_EQ(Pane(2), "WinUSB");
    EXPECT_EQ(Pane(0), "Acquisition started...") << "the device acquired all along";
    EXPECT_EQ(Shown(), 1);
    CommandDone(ID_MCA_START);
    Session().CloseAllLinks();
    m_usb->Unplug(path);
}

// A VN2 answers at the address of a TQ4 lost in the middle of an
// acquisition. The TQ4's data stay shown, named as its own, and nothing
// polls the VN2; a new acquisition waits for the operator's decision. The
// operator deletes them (a save keeps them, under the TQ4's serial number
// with the TQ4's own settings); after that the VN2's data come in, named as
// the VN2's. pivlar-devsim runs in a network namespace of the test's own.
TEST_F(LostDevice, AnotherModelInTheLostUnitsPlaceLeavesItsDataAndNameUntilTheOperatorDecides)
{
    testsupport::DevsimNamespace ns(PIVLAR_DEVSIM_PATH, "pvloss");
    std::string why;
    if (!ns.Create(why))
        GTEST_SKIP() << "network namespaces unavailable: " << why;
    std::unique_ptr<testsupport::DevsimProcess> devsim =
        ns.Run({"--udp", "127.0.0.1:0", "--discovery", "127.0.0.1:0", "--serial", "8301", "--time-scale", "10"}, why);
    ASSERT_TRUE(devsim) << why;
    const int port = devsim->Port("udp");
    const int discovery = devsim->Port("discovery");
    ASSERT_TRUE(Start());
    {
        testsupport::NetNamespace::Enter in(ns.Namespace());
        ASSERT_TRUE(in.Ok());
        ConnectWith(OnEthernet(platform::UdpAddress(127, 0, 0, 1), port, discovery));
    }
    ASSERT_EQ(testsupport::HubDevice().bConnected, 1);
    StartAndSeeItGrow();
    ASSERT_TRUE(testsupport::DevsimNamespace::Stop(*devsim));
    ExpectNotRespondingSoon();
    const std::vector<double> lost = LiveCounts();
    const std::string tq4Line = InfoLabel(0);
    EXPECT_EQ(tq4Line, "TQ4 (s/n    8301)");

    devsim = ns.Run({"--udp", "127.0.0.1:" + QString::number(port), "--discovery",
                     "127.0.0.1:" + QString::number(discovery), "--model", "VN2", "--serial", "8399",
                     "--time-scale", "10", "--rate", "50000"},
                    why);
    ASSERT_TRUE(devsim) << why;
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 1; }, 8000)) << "the operator is told";
    EXPECT_NE(m_prompter.shown[0].text.find("VN2 S/N 8399 (it was TQ4 S/N 8301)"), std::string::npos)
        << m_prompter.shown[0].text;
    EXPECT_FALSE(Session().IsPolling()) << "nothing polls the other unit";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Pane(0), "Another device answers: the live spectrum keeps the data of S/N 8301");
    grabtest::Keep(grabtest::Grab(Frame()), "another-unit-answers.png");
    // Read from the VN2 on request: what is shown stays the TQ4's.
    CommandDone(ID_MCA_UPDATE);
    EXPECT_EQ(LiveCounts(), lost);
    EXPECT_EQ(InfoLabel(0), tq4Line);
    EXPECT_EQ(g_Data.pProfile->device_type, MODEL_TQ4);
    // A new acquisition would put the VN2's data in their place.
    CommandDone(ID_MCA_START);
    EXPECT_EQ(State(), ACQ_STOPPED);
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 2; }, 5000));
    EXPECT_NE(m_prompter.shown[1].text.find("holds the data of S/N 8301"), std::string::npos)
        << m_prompter.shown[1].text;

    // A save that fails leaves them held: a new acquisition still waits.
    EXPECT_FALSE(testsupport::SaveNow(*Live(), HomeFile("no such folder/lost-unit.mca")));
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 3; }, 5000)) << "the failed save is told";
    CommandDone(ID_MCA_START);
    EXPECT_EQ(State(), ACQ_STOPPED);
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 4; }, 5000));
    EXPECT_NE(m_prompter.shown[3].text.find("holds the data of S/N 8301"), std::string::npos)
        << m_prompter.shown[3].text;

    // Saved: the TQ4's data, under its serial number, with the TQ4's own
    // configuration as last read from it and its status; nothing of the
    // VN2's. The data stay held.
    const std::string path = HomeFile("lost-unit.mca");
    ASSERT_TRUE(testsupport::SaveNow(*Live(), path));
    const std::string bytes = testsupport::ReadFile(path);
    EXPECT_NE(bytes.find("\r\nSERIAL_NUMBER - 8301\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("<<TQ4 CONFIGURATION>>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("<<DPP STATUS>>\r\nDevice Type: TQ4\r\nSerial Number: 8301\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("8399"), std::string::npos);
    CSpectrum read;
    read.m_bLoadEnabled = 1;
    ASSERT_NO_THROW(read.Load(bytes));
    EXPECT_EQ(std::vector<double>(read.m_pData, read.m_pData + read.m_nChannels), lost);
    platform::PumpPending(); // a box would follow the save at once
    EXPECT_EQ(Shown(), 4) << "nothing more to tell";
    CommandDone(ID_MCA_START);
    EXPECT_EQ(State(), ACQ_STOPPED) << "saving keeps them held";
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 5; }, 5000));

    // Decided: the data deleted, the VN2's data come in, named as the
    // VN2's.
    Command(ID_MCA_DELETE_RESET);
    Command(ID_MCA_UPDATE);
    // The clear empties the counts before the VN2's first status names them,
    // so wait for the name, not only for other counts.
    ASSERT_TRUE(PumpUntil([&] { return LiveCounts() != lost && Live()->m_nSerialNumber == 8399; }, 15000))
        << "serial number " << Live()->m_nSerialNumber;
    EXPECT_EQ(InfoLabel(0), "VN2 (s/n    8399)");
    EXPECT_EQ(Pane(0), "Acquisition stopped...");
    ASSERT_TRUE(PumpUntil([&] { return g_Data.pProfile->device_type == MODEL_VN2; }, 15000));
    EXPECT_EQ(InfoLabel(34), "Options") << "the VN2's rows";
}
