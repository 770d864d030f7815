// The acquisition session on its own: no window and no data hub, its own
// objects, talking to the simulator over loopback UDP or a pseudo-terminal.
// Connecting to the chosen link, starting, polling and stopping, a preset
// ending an acquisition, replies lost on the way (at connect too), a stop
// while the device seems silent, the read-backs made for a file or a
// printout, and the device's calibration values. Against the pivlar-devsim
// program in a network namespace of the test's own: the spectrum read after
// a stop when its reply is lost, cut or damaged, and the preset a saved run
// carries.
#include "device/AcqSession.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "dppconfig/ScaSettings.h"
#include "platform/SerialPort.h"
#include "sim/FaultPlan.h"
#include "sim/PacketCodec.h"
#include "sim/Simulator.h"
#include "spectrum/Spectrum.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/DevsimNamespace.h"
#include "tests/support/FakeUdpDevice.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SpectrumModel.h"
#include "tests/support/TempDir.h"
#include "tests/device/SessionRig.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using testsupport::PumpUntil;

namespace {

using sessiontest::Rig;

class AcqSession : public sessiontest::RigTest {
protected:
    // A device on loopback UDP or on a pseudo-terminal, as the connection
    // dialog leaves the link chosen, then connected through the session.
    void Connect(int link, sim::SimOptions o = {}, const std::function<void()>& beforeConnect = {})
    {
        o.timeScale = kDeviceTimeScale;
        if (link == LINK_RS232) {
            o.pty = m_dir.File("ttyDPP");
            o.baud = kBaud;
        } else {
            o.udp = {"127.0.0.1:0"};
        }
        m_device = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(m_device->Start(error)) << error;
        if (link == LINK_RS232) {
            ::setenv("PIVLAR_SERIAL_PORTS", o.pty.c_str(), 1);
            rig->Profile().ComPort = platform::SerialPortNumber(o.pty);
            rig->Profile().baud_rate = kBaud;
        } else {
            rig->socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
            rig->socketLink.m_nDevicePort = m_device->Udp(0)->Port();
        }
        if (beforeConnect)
            beforeConnect();
        rig->linkType = static_cast<BYTE>(link);
        rig->linkConnected[link] = 1;
        rig->session.ConnectChosenLink();
    }
    // The live spectrum saved as the operator saves it, and read back.
    std::unique_ptr<CSpectrum> SaveAndReadBack(std::string* bytes = nullptr)
    {
        const std::string path = m_dir.File("live.mca");
        EXPECT_TRUE(testsupport::SaveNow(*rig->Live(), path));
        const std::string text = testsupport::ReadFile(path);
        if (bytes)
            *bytes = text;
        auto read = std::make_unique<CSpectrum>();
        read->m_bLoadEnabled = 1;
        EXPECT_NO_THROW(read->Load(text));
        return read;
    }

    // The saved spectrum holds the device's counts, channel for channel;
    // their total.
    static void ExpectTheDevicesCounts(const CSpectrum& saved, const std::vector<std::uint32_t>& device, double& total)
    {
        total = 0;
        ASSERT_EQ(saved.m_nChannels, static_cast<int>(device.size()));
        for (std::size_t i = 0; i < device.size(); ++i) {
            ASSERT_EQ(saved.m_pData[i], device[i]) << "channel " << i;
            total += device[i];
        }
    }

    testsupport::TempDir m_dir;
    testsupport::ScriptedPrompter m_prompter;
};

struct LinkCase {
    const char* name;
    int link;
};

class AcqSessionOverLinks : public AcqSession, public ::testing::WithParamInterface<LinkCase> {};

} // namespace

TEST_P(AcqSessionOverLinks, StartsPollsAndStopsWithoutAWindow)
{
    const int link = GetParam().link;
    Connect(link);
    ASSERT_TRUE(Session().IsConnected());
    EXPECT_EQ(Session().LinkType(), link);
    EXPECT_EQ(Session().ConnState(), 1 + 2 * link);
    EXPECT_TRUE(rig->windows.connectButton);
    char port[32];
    std::snprintf(port, sizeof port, "RS232 - COM%d", rig->Profile().ComPort);
    EXPECT_EQ(rig->windows.linkPane, link == LINK_RS232 ? std::string(port) : std::string("IP 127.0.0.1"));
    EXPECT_TRUE(PumpUntil([&] { return rig->deviceData.nSerialNumber != 0; }, 2000)) << "its status came";
    Settle();

    Session().Start();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling());
    EXPECT_EQ(rig->windows.status, "Acquisition started...");
    EXPECT_TRUE(rig->windows.acquireButton);
    EXPECT_TRUE(rig->windows.startItemStops);
    EXPECT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 1000));
    // The data timer reads the spectrum with its status.
    const int asked = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= asked + 2 && LiveTotal() > 0; }, 3000));
    EXPECT_EQ(rig->Live()->m_nChannels, 1024);
    EXPECT_EQ(rig->deviceData.bStartTimePending, 0) << "the first spectrum after the start came";
    Session().Start();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_ACQUIRING) << "a second start leaves it acquiring";

    Session().Stop();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_STOPPED);
    EXPECT_FALSE(Session().IsPolling());
    EXPECT_EQ(rig->windows.status, "Acquisition stopped...");
    EXPECT_FALSE(rig->windows.acquireButton);
    EXPECT_TRUE(PumpUntil([&] { return !Model().McaEnabled(); }, 1000));
    // The spectrum read after the stop is the device's final one, also over
    // the serial line, where a poll's reply may still be coming in.
    EXPECT_TRUE(LiveEqualsDevice());
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    platform::PumpWait(700);
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS"), polls) << "no polling after a stop";
}

TEST_P(AcqSessionOverLinks, AStatusAndAReadBackLostAtConnectAreAskedForAgain)
{
    // The device is acquiring already. The status that comes with the
    // connect's spectrum, the status asked for alone and both read-backs of
    // the connect are lost on the way. The device is of a model the profile
    // does not name yet.
    sim::SimOptions o;
    o.model = MODEL_VN2;
    o.fault = "drop@SPECTRUM_STATUS=1,drop@STATUS=1,drop@READBACK=2";
    Connect(GetParam().link, o,
            [this] { Model().Handle(sim::Packet{PID_REQ_ENABLE_MCA.pid1, PID_REQ_ENABLE_MCA.pid2, {}}); });
    ASSERT_TRUE(Session().IsConnected());
    ASSERT_TRUE(Model().McaEnabled());
    Session().ResumeAfterConnect();
    Settle();

    // What is shown is the device's own, and the state was taken from it.
    EXPECT_EQ(static_cast<std::uint32_t>(rig->deviceData.nSerialNumber), Model().Spec().serial);
    const double threshold = std::stod(Model().Config("THSL"));
    ASSERT_NE(threshold, 0.0);
    EXPECT_EQ(rig->deviceData.dSlowThreshold, threshold);
    EXPECT_EQ(Session().AcqStatus(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling()) << "the acquiring device is polled again";
    EXPECT_GE(Requests("REQ_STATUS"), 2);
    EXPECT_GE(Requests("REQ_READBACK"), 3);
    // The model is the one the late status names, and the windows are told
    // of the change once.
    EXPECT_EQ(rig->Profile().device_type, MODEL_VN2);
    EXPECT_EQ(rig->deviceData.nModelCode, MODEL_VN2);
    EXPECT_EQ(rig->Profile().strDeviceModelName, "VN2");
    EXPECT_TRUE(PumpUntil([&] { return rig->windows.modelChanges > 0; }, 2000));
    EXPECT_EQ(rig->windows.modelChanges, 1);
    Session().Stop();
}

TEST_F(AcqSession, AReadBackThatNeverComesIsAskedForABoundedNumberOfTimes)
{
    sim::SimOptions o;
    o.fault = "noreply=READBACK";
    Connect(LINK_ETHERNET, o);
    ASSERT_TRUE(Session().IsConnected());
    Session().ResumeAfterConnect();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 60000)) << "the connect never ended";
    EXPECT_EQ(static_cast<std::uint32_t>(rig->deviceData.nSerialNumber), Model().Spec().serial);
    const int asked = Requests("REQ_READBACK");
    EXPECT_GE(asked, 3) << "asked again";
    // Each of the connect's two read-backs is asked ten times at most.
    EXPECT_LE(asked, 20) << "and not without end";
    platform::PumpWait(1200);
    EXPECT_EQ(Requests("REQ_READBACK"), asked) << "nothing more once the connect is done";
}

// Configuration parts leave one at a time: each after the device has
// answered the one before, and the standard settings are read back after
// each.
TEST_P(AcqSessionOverLinks, QueuedConfigurationPartsGoOneAfterTheAnswerToTheOneBefore)
{
    Connect(GetParam().link);
    ASSERT_TRUE(Session().IsConnected());
    Settle();
    const std::size_t logged = m_device->Log().Lines().size();
    // Whoever waits for the parts to go (a typed command before its read-back)
    // must see them busy until the last is answered.
    int answers = 0;
    int idleTooSoon = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (answers < 3 && !Session().ConfigSendBusy())
            ++idleTooSoon;
    });
    sampler.start(1);
    Session().EnqueueConfiguration({{"PRET=1;", false}, {"PRET=2;", false}, {"PRET=3;", true}},
                                   [&](const std::string& refusal) {
                                       EXPECT_EQ(refusal, "");
                                       ++answers;
                                   });
    EXPECT_TRUE(Session().ConfigSendBusy());
    ASSERT_TRUE(PumpUntil([&] { return !Session().ConfigSendBusy(); }, 15000));
    sampler.stop();
    EXPECT_EQ(idleTooSoon, 0);
    EXPECT_EQ(answers, 3) << "the device answered each part";
    Settle();
    EXPECT_EQ(rig->deviceData.dPresetTime, 3) << "read back after the last";
    EXPECT_EQ(std::stod(Model().Config("PRET")), 3.0);
    std::vector<std::string> order;
    const std::vector<std::string> lines = m_device->Log().Lines();
    for (std::size_t i = logged; i < lines.size(); ++i) {
        for (const char* kind : {"REQ_CONFIG_TEXT", "REQ_READBACK"})
            if (lines[i].find(std::string(" ") + kind + " ") != std::string::npos)
                order.push_back(lines[i].find("PRET=") != std::string::npos && kind[4] == 'C'
                                    ? lines[i].substr(lines[i].find("PRET="), 7)
                                    : kind);
    }
    const std::vector<std::string> expected = {"PRET=1;", "REQ_READBACK", "PRET=2;", "REQ_READBACK",
                                               "PRET=3;", "REQ_READBACK"};
    EXPECT_EQ(order, expected);
}

INSTANTIATE_TEST_SUITE_P(EachLink, AcqSessionOverLinks,
                         ::testing::Values(LinkCase{"Udp", LINK_ETHERNET}, LinkCase{"SerialLine", LINK_RS232}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(AcqSession, APresetEndsTheAcquisitionAndTheLastSpectrumIsTheDevicesOwn)
{
    Connect(LINK_ETHERNET);
    const int readbacks = Requests("REQ_READBACK");
    Session().SendConfiguration("PRET=2;", false);
    ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.bPresetTimeSet == 1; }, 2000)) << "read back after sending";
    EXPECT_GT(Requests("REQ_READBACK"), readbacks);
    EXPECT_EQ(rig->pendingPartial, 0);

    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return Session().AcqStatus() == ACQ_STOPPED; }, 5000));
    EXPECT_EQ(rig->windows.status, "Acquisition stopped...");
    EXPECT_FALSE(rig->windows.startItemStops) << "the start/stop item offers a start again";
    EXPECT_TRUE(PumpUntil([&] { return !Model().McaEnabled(); }, 1000)) << "the device was told to stop";
    EXPECT_TRUE(Session().IsPolling()) << "a single acquisition keeps reading the finished spectrum";
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 3000));
    EXPECT_GT(LiveTotal(), 0);
}

TEST_F(AcqSession, LostRepliesLeaveTheValuesAndTheNextReplyCounts)
{
    // The status replies to connecting and to the status asked after that
    // was lost, and the spectrum replies to connecting and to the first
    // poll, are lost.
    sim::SimOptions o;
    o.fault = "drop@STATUS=2,drop@SPECTRUM_STATUS=2";
    Connect(LINK_ETHERNET, o);
    ASSERT_TRUE(Session().IsConnected());
    // The device has had the second status, whose reply is lost too.
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") >= 2; }, 30000)) << "the status was asked again";
    EXPECT_EQ(rig->deviceData.nSerialNumber, 0) << "nothing came, nothing changed";
    // Asked while the device is silent, the third one's reply is the
    // device's answer to its own request.
    Settle();
    EXPECT_EQ(Requests("REQ_STATUS"), 3);
    EXPECT_EQ(static_cast<std::uint32_t>(rig->deviceData.nSerialNumber), Model().Spec().serial);
    EXPECT_FALSE(Session().DeviceNotResponding());

    Session().Start();
    const int asked = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 3000)) << "the poll after the lost one is taken";
    EXPECT_GE(Requests("REQ_SPECTRUM_STATUS"), asked + 2);
    EXPECT_EQ(Session().AcqStatus(), ACQ_ACQUIRING);
    Session().Stop();
}

// The device's replies are lost until the program says that it does not
// respond, and come again as the operator stops. The device is told to
// stop, the stop reads its final spectrum, and the saved file holds that
// spectrum, channel for channel, with nothing to tell.
TEST_F(AcqSession, AStopWhileTheDeviceSeemsSilentEndsWithTheDevicesOwnSpectrum)
{
    Connect(LINK_ETHERNET);
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 5000)) << "spectra came before the loss";
    sim::FaultPlan lost;
    std::string error;
    ASSERT_TRUE(sim::FaultPlan::Parse("drop=100%", lost, error)) << error;
    m_device->Faults() = lost;
    ASSERT_TRUE(PumpUntil([&] { return Session().DeviceNotResponding(); }, 15000));
    const int disables = Requests("REQ_DISABLE_MCA");
    m_device->Faults() = sim::FaultPlan{};

    Session().Stop();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_STOPPED);
    EXPECT_GT(Requests("REQ_DISABLE_MCA"), disables) << "the device was told to stop";
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_TRUE(rig->windows.announcements.empty()) << rig->windows.Announced(0);
    EXPECT_EQ(rig->windows.status, "Acquisition stopped...");
    EXPECT_FALSE(Session().DeviceNotResponding());

    const std::unique_ptr<CSpectrum> saved = SaveAndReadBack();
    const std::vector<std::uint32_t> device = Model().Spectrum();
    double total = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectTheDevicesCounts(*saved, device, total));
    EXPECT_GT(total, 0) << "the device had counted";
}

TEST_F(AcqSession, ReadBacksForAFileOrAPrintoutAreFreshOrNone)
{
    // Not connected: nothing is asked, and an earlier read-back is never
    // taken for the device's configuration now.
    rig->readbackTaken = 1;
    rig->readbackText = "OLD=1;";
    rig->readbackSaveText = "OLD=1;";
    EXPECT_FALSE(ReadForPrint());
    EXPECT_EQ(ReadForFile().value_or(CDeviceFileBlock{}).text, "");

    Connect(LINK_ETHERNET);
    rig->Profile().device_type = MODEL_TQ4;
    int readbacks = Requests("REQ_READBACK");
    const std::optional<CDeviceFileBlock> block = ReadForFile();
    ASSERT_TRUE(block);
    const std::optional<std::string> file = block->text;
    EXPECT_EQ(file->rfind("<<TQ4 CONFIGURATION>>\r\n", 0), 0u) << *file;
    EXPECT_NE(file->find("<<DPP STATUS>>\r\nDevice Type: TQ4\r\n"), std::string::npos) << *file;
    EXPECT_EQ(Requests("REQ_READBACK"), readbacks + 1);

    const std::optional<std::string> print = ReadForPrint();
    ASSERT_TRUE(print);
    EXPECT_NE(print->find("MCAC="), std::string::npos) << *print;
    EXPECT_EQ(rig->readbacks.purposes.back(), ReadbackPurpose::Print);
}

// What was queued for a device that goes is dropped: nothing of it reaches
// the link, and no time-out fires for it later.
TEST_F(AcqSession, QueuedConfigurationIsDroppedWhenTheLinkGoes)
{
    sim::SimOptions o;
    o.fault = "noreply=CONFIG_TEXT";
    Connect(LINK_ETHERNET, o);
    Session().EnqueueConfiguration({{"PRET=1;", false}, {"PRET=2;", false}});
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_CONFIG_TEXT") == 1; }, 2000));
    Session().CloseAllLinks();
    EXPECT_FALSE(Session().ConfigSendBusy());
    EXPECT_TRUE(Session().QueueIdle());
    // The device connected again, silent: once a request of the new link
    // has been waited for as long as a reply is owed (the program says that
    // the device does not respond), the part dropped would have timed out
    // long since. Nothing of it went.
    PutFaults("drop=100%");
    ConnectUdp();
    Session().SendRequest(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return Session().DeviceNotResponding(); }, 30000));
    EXPECT_EQ(Requests("REQ_CONFIG_TEXT"), 1);
    EXPECT_EQ(Requests("REQ_READBACK"), 0) << "no read-back followed the part dropped";
}

TEST_F(AcqSession, TheCalibrationValuesAreAskedForAndAppliedWithTheDevicesChannels)
{
    rig->Profile().device_type = 8;
    rig->Profile().use_orveld_pa_cal = 1;
    rig->dppStatus.OptionCode = 1;
    rig->deviceData.nChannelCount = 2048;
    rig->deviceData.strGainA = "1V";
    rig->connected = 1;
    const CPaCalDevice d = Session().PaCalDevice();
    EXPECT_TRUE(d.connected);
    EXPECT_EQ(d.deviceType, 8);
    EXPECT_EQ(d.optionCode, 1);
    EXPECT_EQ(d.usePaCal, 1);
    EXPECT_EQ(d.channelCount, 2048);
    EXPECT_EQ(d.gainA, "1V");

    // Applied to the live spectrum, scaled from 8192 to the device's
    // channels, with the profile's fit.
    // The values come from a device on a UDP link of the test's own.
    testsupport::FakeUdpDevice fake;
    ASSERT_TRUE(fake.IsOpen());
    ASSERT_EQ(rig->socketLink.OpenSocket(Session().GetSafeHwnd()), 1);
    rig->socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
    rig->socketLink.m_nDevicePort = fake.Port();
    rig->linkType = LINK_ETHERNET;
    rig->deviceData.nChannelCount = 1024;
    rig->Profile().m_nCalibEquationType = 1;
    // Energies in tenths, channels of 8192; the second group is not the
    // gain's.
    const std::uint16_t raw[8] = {1000, 1000, 9000, 7000, 500, 2000, 4500, 6000};
    std::vector<std::uint8_t> data{DPP_CALIBRATION_PRESENT};
    for (std::uint16_t v : raw) {
        data.push_back(static_cast<std::uint8_t>(v >> 8));
        data.push_back(static_cast<std::uint8_t>(v));
    }
    Session().SendRequest(REQ_CALIBRATION_DATA);
    ASSERT_TRUE(PumpUntil([&] { return !fake.Received().empty(); }, 3000)) << "the request went";
    fake.Send(sim::PacketCodec::Encode(0x82, 0x0C, data), rig->socketLink.LocalAddress().port);
    const CCalibrate& c = rig->Live()->m_calibrate;
    ASSERT_TRUE(PumpUntil([&] { return c.m_nPoints == 2; }, 3000));
    ASSERT_EQ(c.m_nPoints, 2);
    EXPECT_DOUBLE_EQ(c.GetAt(0).m_dChannel, 125.0);
    EXPECT_DOUBLE_EQ(c.GetAt(0).m_dEnergy, 100.0);
    EXPECT_DOUBLE_EQ(c.GetAt(1).m_dChannel, 875.0);
    EXPECT_DOUBLE_EQ(c.GetAt(1).m_dEnergy, 900.0);
}

namespace {

// The session against the pivlar-devsim program, which runs in a network
// namespace of the test's own; the session's socket is made inside it.
class AcqSessionWithProgram : public AcqSession {
protected:
    void SetUp() override
    {
        AcqSession::SetUp();
        std::string why;
        if (!m_ns.Create(why))
            GTEST_SKIP() << "network namespaces unavailable: " << why;
    }
    void TearDown() override
    {
        devsim.reset();
        // What the device received and what was done to its replies.
        if (HasFailure())
            std::cout << testsupport::ReadFile(m_dir.File("device.log"));
        // The session announces; it shows no box of its own.
        EXPECT_TRUE(m_prompter.shown.empty()) << "a box shown: " << m_prompter.shown[0].text;
        AcqSession::TearDown();
    }

    // The program serving link, with args, then connected as the connection
    // dialog leaves the link chosen.
    void ConnectToProgram(int link, QStringList args)
    {
        args << "--serial" << "8401" << "--time-scale" << QString::number(kDeviceTimeScale) << "--log"
             << QString::fromStdString(m_dir.File("device.log")) << "--spectrum-out"
             << QString::fromStdString(m_dir.File("device-spectrum"));
        const std::string pty = m_dir.File("ttyDPP");
        if (link == LINK_RS232)
            args << "--pty" << QString::fromStdString(pty) << "--baud" << QString::number(kBaud);
        else
            args << "--udp" << "127.0.0.1:0";
        std::string why;
        devsim = m_ns.Run(args, why);
        ASSERT_TRUE(devsim) << why;
        if (link == LINK_RS232) {
            ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
            rig->Profile().ComPort = platform::SerialPortNumber(pty);
            rig->Profile().baud_rate = kBaud;
        } else {
            rig->socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
            rig->socketLink.m_nDevicePort = static_cast<std::uint16_t>(devsim->Port("udp"));
        }
        rig->linkType = static_cast<BYTE>(link);
        rig->linkConnected[link] = 1;
        testsupport::NetNamespace::Enter in(m_ns.Namespace());
        ASSERT_TRUE(in.Ok());
        Session().ConnectChosenLink();
        ASSERT_TRUE(Session().IsConnected());
    }
    // Requests of a kind the program received so far.
    int ProgramRequests(const std::string& kind)
    {
        std::istringstream in(testsupport::ReadFile(m_dir.File("device.log")));
        int n = 0;
        const std::string word = " " + kind;
        for (std::string line; std::getline(in, line);) {
            line += ' ';
            n += line.find(word + " ") != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The program stopped; the spectrum it held then, channel by channel.
    std::vector<std::uint32_t> StopProgramAndReadItsSpectrum()
    {
        std::vector<std::uint32_t> counts;
        if (!testsupport::DevsimNamespace::Stop(*devsim))
            return counts;
        std::istringstream in(testsupport::ReadFile(m_dir.File("device-spectrum")));
        for (std::uint32_t c = 0; in >> c;)
            counts.push_back(c);
        return counts;
    }
    // The device counts for a while: device time runs faster, and its
    // status is asked for until its accumulation time is there.
    void AcquireForDeviceSeconds(double seconds)
    {
        Settle();
        Session().Start();
        Settle();
        ASSERT_EQ(Session().AcqStatus(), ACQ_ACQUIRING);
        ASSERT_TRUE(PumpUntil([&] { return ProgramRequests("REQ_ENABLE_MCA") == 1; }, 3000));
        // Its status is asked for until its accumulation time is there.
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (Settled())
                    Session().SendRequest(REQ_STATUS);
                return rig->deviceData.dAccumulationTime >= seconds;
            },
            15000));
        Settle();
    }

    testsupport::DevsimNamespace m_ns{PIVLAR_DEVSIM_PATH, "pvsess"};
    std::unique_ptr<testsupport::DevsimProcess> devsim;
};

struct FinalReadCase {
    const char* name;
    int link;
    const char* fault;
};

class FinalSpectrumAfterAStop : public AcqSessionWithProgram,
                                public ::testing::WithParamInterface<FinalReadCase> {};

} // namespace

// The spectrum read after a stop is asked for again until a whole one comes
// that shows the device stopped: the saved file then holds the device's own
// spectrum, channel for channel. Polling is slow here, so that the faults
// hit the reads named: the connect's spectrum and the first two reads after
// the stop.
TEST_P(FinalSpectrumAfterAStop, TheSavedFileHoldsTheDevicesOwnSpectrum)
{
    rig->Profile().data_refresh = 20000;
    ConnectToProgram(GetParam().link, {"--rate", "20000", "--fault", GetParam().fault});
    AcquireForDeviceSeconds(10);
    Session().Stop();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_STOPPED);
    EXPECT_EQ(rig->windows.status, "Acquisition stopped...");
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);
    EXPECT_EQ(ProgramRequests("REQ_SPECTRUM_STATUS"), 4) << "the connect's, and three after the stop";

    const std::unique_ptr<CSpectrum> saved = SaveAndReadBack();
    const std::vector<std::uint32_t> device = StopProgramAndReadItsSpectrum();
    double total = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectTheDevicesCounts(*saved, device, total));
    EXPECT_GT(total, 10000) << "the device had counted";
    EXPECT_EQ(saved->m_nSerialNumber, 8401);
}

INSTANTIATE_TEST_SUITE_P(
    LostCutOrDamaged, FinalSpectrumAfterAStop,
    ::testing::Values(FinalReadCase{"DroppedOverUdp", LINK_ETHERNET, "drop@SPECTRUM_STATUS=3"},
                      FinalReadCase{"TruncatedOverUdp", LINK_ETHERNET, "truncate@SPECTRUM_STATUS=3"},
                      FinalReadCase{"CorruptedOverUdp", LINK_ETHERNET, "corrupt@SPECTRUM_STATUS=3"},
                      FinalReadCase{"DroppedOnTheSerialLine", LINK_RS232, "drop@SPECTRUM_STATUS=3"},
                      FinalReadCase{"TruncatedOnTheSerialLine", LINK_RS232, "truncate@SPECTRUM_STATUS=3"},
                      FinalReadCase{"CorruptedOnTheSerialLine", LINK_RS232, "corrupt@SPECTRUM_STATUS=3"}),
    [](const ::testing::TestParamInfo<FinalReadCase>& info) { return std::string(info.param.name); });

// When no whole spectrum comes after a stop, the asking ends and the
// operator is told that the spectrum shown is not the device's final one,
// until one comes.
TEST_F(AcqSessionWithProgram, AFinalSpectrumThatNeverComesIsToldAndAskedForABoundedNumberOfTimes)
{
    rig->Profile().data_refresh = 20000;
    ConnectToProgram(LINK_ETHERNET, {"--fault", "drop@SPECTRUM_STATUS=100%"});
    AcquireForDeviceSeconds(4);
    Session().Stop();
    Settle();
    EXPECT_EQ(Session().AcqStatus(), ACQ_STOPPED);
    EXPECT_EQ(rig->windows.status, "Acquisition stopped: the device's final spectrum did not come");
    ASSERT_EQ(Windows().announcements.size(), 1u);
    EXPECT_NE(Windows().announcements[0].text.find("not the device's final one"), std::string::npos)
        << Windows().announcements[0].text;
    const int asked = ProgramRequests("REQ_SPECTRUM_STATUS");
    EXPECT_GE(asked, 1 + 3) << "asked again";
    EXPECT_LE(asked, 1 + 10) << "and not without end";
    EXPECT_EQ(ProgramRequests("REQ_DISABLE_MCA"), asked - 1) << "told to stop before each read";
}

// Every spectrum reply is lost (the device answers all else), and the
// operator stops. The device is told to stop; its final spectrum never
// comes, and the operator is told that the spectrum shown, and saved, is not
// the device's final one.
TEST_F(AcqSessionWithProgram, AStopWhileEverySpectrumIsLostSaysTheSpectrumIsNotTheDevicesFinalOne)
{
    ConnectToProgram(LINK_ETHERNET, {"--rate", "20000", "--fault", "drop@SPECTRUM_STATUS=100%"});
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return ProgramRequests("REQ_SPECTRUM_STATUS") >= 3; }, 30000));
    EXPECT_FALSE(Session().DeviceNotResponding()) << "the device answers all but its spectra";
    Session().Stop();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 60000));
    EXPECT_EQ(Session().AcqStatus(), ACQ_STOPPED);
    EXPECT_GE(ProgramRequests("REQ_DISABLE_MCA"), 1) << "the device was told to stop";
    ASSERT_EQ(Windows().announcements.size(), 1u) << "the operator is told why the spectrum is not the device's";
    EXPECT_NE(Windows().announcements[0].text.find("not the device's final one"), std::string::npos)
        << Windows().announcements[0].text;
    EXPECT_EQ(rig->windows.status, "Acquisition stopped: the device's final spectrum did not come");

    const std::unique_ptr<CSpectrum> saved = SaveAndReadBack();
    const std::vector<std::uint32_t> device = StopProgramAndReadItsSpectrum();
    ASSERT_FALSE(device.empty());
    EXPECT_GT(std::accumulate(device.begin(), device.end(), 0.0), 10000) << "the device had counted";
    EXPECT_EQ(std::accumulate(saved->m_pData, saved->m_pData + saved->m_nChannels, 0.0), 0.0)
        << "none of its counts came";
}

// The saved header carries the preset acquisition time in force when the
// spectrum was read: 3 s as sent through the configuration, none once it is
// taken back.
TEST_F(AcqSessionWithProgram, ASavedRunCarriesThePresetInForce)
{
    ConnectToProgram(LINK_ETHERNET, {});
    Session().SendConfiguration("PRET=3;", false);
    ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.dPresetTime == 3; }, 3000)) << "read back after sending";
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return Session().AcqStatus() == ACQ_STOPPED; }, 5000)) << "the preset ends it";
    ASSERT_TRUE(PumpUntil([&] { return rig->Live()->m_dAccumulationTime >= 3; }, 3000));
    std::string bytes;
    EXPECT_EQ(SaveAndReadBack(&bytes)->m_nPresetTime, 3);
    EXPECT_NE(bytes.find("\r\nPRESET_TIME - 3\r\n"), std::string::npos);

    Session().SendConfiguration("PRET=0;", false);
    ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.bPresetTimeSet == 0; }, 3000));
    Session().UpdateDataFromMca();
    Settle();
    EXPECT_EQ(SaveAndReadBack(&bytes)->m_nPresetTime, 0);
    EXPECT_NE(bytes.find("\r\nPRESET_TIME - 0\r\n"), std::string::npos);
}
