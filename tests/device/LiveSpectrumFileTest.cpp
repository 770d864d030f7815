// The live spectrum saved with the device's configuration and status, the
// device being the simulator over loopback UDP: a file names one device and
// one channel count. While every spectrum reply is lost, no spectrum of the
// device has come, and a save is refused with its reason, writing nothing;
// once spectra come, the file's data, serial number, configuration and
// status all name the same device and channel count.
#include "tests/device/SessionRig.h"

#include "sim/FaultPlan.h"
#include "spectrum/SpectrumHooks.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

class LiveSpectrumFile : public SavingSessionTest {
protected:

    // A TQ4 of 1,024 channels with the replies faulted as given, connected
    // as the connection dialog and the main window connect it: its status
    // and configuration read.
    void ConnectDevice(const std::string& faults)
    {
        sim::SimOptions o;
        o.model = MODEL_TQ4;
        o.serial = kSerial;
        o.serialGiven = true;
        o.channels = 1024;
        o.timeScale = 20;
        o.fault = faults;
        StartDevice(o);
        rig->socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
        rig->socketLink.m_nDevicePort = Device().Udp(0)->Port();
        rig->linkType = LINK_ETHERNET;
        rig->linkConnected[LINK_ETHERNET] = 1;
        Session().ConnectChosenLink();
        Session().ResumeAfterConnect();
        Settle();
    }
    void PutFaults(const std::string& spec)
    {
        sim::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << error;
        Device().Faults() = plan;
    }
    // The number after key in text (-1: none).
    static long NumberAfter(const std::string& text, const std::string& key)
    {
        const std::size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(LiveSpectrumFile, ASaveBeforeAnySpectrumCameIsRefusedAndOneAfterNamesOneDevice)
{
    ConnectDevice("drop@SPECTRUM_STATUS=100%");
    ASSERT_TRUE(Session().IsConnected());
    ASSERT_EQ(rig->deviceData.nSerialNumber, static_cast<int>(kSerial)) << "the device's status came";
    ASSERT_EQ(rig->deviceData.nChannelCount, 1024) << "its configuration was read back";
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= 3; }, 15000)) << "polled";
    ASSERT_EQ(LiveTotal(), 0) << "every spectrum reply was lost";

    const std::string path = m_dir.File("live.mca");
    ASSERT_TRUE(testsupport::WriteFile(path, "an earlier run"));
    EXPECT_FALSE(testsupport::SaveNow(*Live(), path));
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_NE(m_prompter.shown[0].text.find("The live spectrum was not saved: no spectrum of the device's 1024 "
                                            "channels has come from it (S/N 21001) yet."),
              std::string::npos)
        << m_prompter.shown[0].text;
    EXPECT_EQ(testsupport::ReadFile(path), "an earlier run") << "nothing was written";
    EXPECT_EQ(QDir(QString::fromStdString(m_dir.Path())).entryList(QDir::Files).size(), 1) << "no temporary file left";

    // The replies come again: the device's own spectrum is saved, with what
    // describes it.
    PutFaults("");
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000)) << "a spectrum came";
    ASSERT_TRUE(testsupport::SaveNow(*Live(), path)) << m_prompter.Texts().back();
    EXPECT_EQ(m_prompter.shown.size(), 1u) << "nothing more to tell";
    // The one box was the refused save's own, which the fixture's check
    // for boxes of the session does not count.
    m_prompter.shown.clear();
    Session().Stop();

    const std::string file = testsupport::ReadFile(path);
    CSpectrum saved;
    saved.m_bLoadEnabled = 1;
    ASSERT_NO_THROW(saved.Load(file));
    const std::size_t end = file.find("<<END>>\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string block = file.substr(end);
    ASSERT_NE(block.find("<<DPP STATUS>>"), std::string::npos) << "saved with the device's configuration and status";
    EXPECT_EQ(saved.m_nChannels, 1024);
    EXPECT_EQ(NumberAfter(block, "MCAC="), saved.m_nChannels) << block;
    EXPECT_EQ(saved.m_nSerialNumber, static_cast<int>(kSerial));
    EXPECT_EQ(NumberAfter(block, "Serial Number: "), saved.m_nSerialNumber) << block;
    EXPECT_NE(saved.m_szStartTime[0], '\0') << "the acquisition's start is named";
}

// A save asked while the device is busy with a long exchange (a
// configuration sent in parts, each answered late) neither runs the
// program's messages nor goes without the device's part: it is written in
// its turn, between the device's steps, with the counts and status of one
// moment - before a Delete Data asked right after it clears them.
TEST_F(LiveSpectrumFile, ASaveDuringALongExchangeIsWrittenInItsTurnBeforeADeleteDataAskedAfterIt)
{
    ConnectDevice("delay@CONFIG_TEXT=300ms");
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000)) << "a spectrum came";
    Session().Stop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Session().QueueIdle(); }, 15000));
    const double counts = LiveTotal();
    ASSERT_GT(counts, 0);

    Session().EnqueueConfiguration({{"PRET=OFF;", false}, {"PREC=OFF;", false}, {"PRER=OFF;", false}});
    const std::string path = m_dir.File("busy.mca");
    auto written = std::make_shared<std::optional<bool>>();
    EXPECT_TRUE(Live()->SaveToFile(path, [written](bool w) { *written = w; }));
    EXPECT_FALSE(written->has_value()) << "the save waits for its turn without running the program's messages";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    Session().OperatorClear();
    ASSERT_TRUE(PumpUntil([&] { return written->has_value(); }, 30000)) << "the save ended";
    EXPECT_TRUE(**written);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() == 0 && Session().QueueIdle(); }, 30000)) << "then the clear";

    const std::string file = testsupport::ReadFile(path);
    CSpectrum saved;
    saved.m_bLoadEnabled = 1;
    ASSERT_NO_THROW(saved.Load(file));
    double total = 0;
    for (int i = 0; i < saved.m_nChannels; ++i)
        total += saved.m_pData[i];
    EXPECT_EQ(total, counts) << "the counts of before the clear";
    const std::string block = file.substr(file.find("<<END>>\r\n"));
    EXPECT_NE(block.find("<<TQ4 CONFIGURATION>>"), std::string::npos) << "with the device's configuration";
    EXPECT_NE(block.find("<<DPP STATUS>>"), std::string::npos) << "and its status";
    // Its read-back went after the configuration's parts (and the standard
    // read-back after the last of them) and before the clear.
    const std::vector<std::string> lines = RequestLines();
    std::vector<std::string> kinds;
    for (const std::string& line : lines)
        kinds.push_back(line.substr(0, line.find(' ')));
    const auto lastPart = std::find(kinds.rbegin(), kinds.rend(), "REQ_CONFIG_TEXT");
    const auto clear = std::find(kinds.rbegin(), kinds.rend(), "REQ_SPECTRUM_STATUS_CLEAR");
    ASSERT_NE(lastPart, kinds.rend());
    ASSERT_NE(clear, kinds.rend());
    EXPECT_EQ(std::count(clear, lastPart, "REQ_READBACK"), 2) << ::testing::PrintToString(kinds);
}

namespace {

struct LinkGoneCase {
    const char* name;
    // The link is closed while the file's read-back is on its way (the
    // device never answers it), else before the save.
    bool duringTheReadBack;
    const char* told;
};

class LiveSpectrumFileWithoutTheLink : public LiveSpectrumFile,
                                       public ::testing::WithParamInterface<LinkGoneCase> {};

} // namespace

// Counts the device sent, saved once its link has gone (closed before the
// save, or while the save's read-back waited for its answer): the file holds
// the counts without the device's configuration and status, and the
// operator is told what it lacks and why, as for a read-back lost.
TEST_P(LiveSpectrumFileWithoutTheLink, IsWrittenWithItsCountsAndSaysWhatItLacks)
{
    const LinkGoneCase& c = GetParam();
    ConnectDevice(c.duringTheReadBack ? "noreply=READBACK" : "");
    Session().Start();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000)) << "a spectrum came";
    Session().Stop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 15000));
    const double counts = LiveTotal();
    const std::string path = m_dir.File("gone.mca");
    auto written = std::make_shared<std::optional<bool>>();
    if (c.duringTheReadBack) {
        const int readbacks = Requests("REQ_READBACK");
        Live()->SaveToFile(path, [written](bool w) { *written = w; });
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_READBACK") > readbacks; }, 15000));
        Session().CloseAllLinks();
    } else {
        // Disconnected, as the connection dialog leaves a link it closed.
        Session().CloseAllLinks();
        Session().BeginUnconnected();
        Live()->SaveToFile(path, [written](bool w) { *written = w; });
    }
    ASSERT_TRUE(PumpUntil([&] { return written->has_value(); }, 30000)) << "the save ended";
    EXPECT_TRUE(**written);
    const std::string file = testsupport::ReadFile(path);
    CSpectrum saved;
    saved.m_bLoadEnabled = 1;
    ASSERT_NO_THROW(saved.Load(file));
    EXPECT_EQ(saved.m_dTotalCounts, counts);
    EXPECT_EQ(file.find("<<DPP STATUS>>"), std::string::npos);
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 5000)) << "the operator is told";
    EXPECT_EQ(Windows().Announced(0), std::string("The spectrum file was saved without the device's configuration and "
                                                  "status: ")
                                          + c.told);
    EXPECT_EQ(Windows().status, Windows().Announced(0));
}

INSTANTIATE_TEST_SUITE_P(
    SavedAfterTheDevicesSpectrum, LiveSpectrumFileWithoutTheLink,
    ::testing::Values(LinkGoneCase{"ClosedBeforeTheSave", false, "no device is connected to read them from."},
                      LinkGoneCase{"ClosedDuringItsReadBack", true,
                                   "the link to the device closed before they were read."}),
    [](const ::testing::TestParamInfo<LinkGoneCase>& info) { return std::string(info.param.name); });

namespace {

struct StatusTimesCase {
    const char* name;
    // The status lines of the device block ("": a block without status).
    const char* statusLines;
    // The live spectrum's accumulation and real times.
    double accumulation;
    double real;
    // Refused, naming this time ("": written).
    const char* refusedFor;
};

class LiveSpectrumFileStatusTimes : public LiveSpectrumFile, public ::testing::WithParamInterface<StatusTimesCase> {};

} // namespace

// The last word before a file of the live spectrum is written: a device
// block whose status names other times than the counts' own is never
// stored beside them.
TEST_P(LiveSpectrumFileStatusTimes, AStatusOfOtherTimesThanTheCountsIsNeverWrittenBesideThem)
{
    const StatusTimesCase& c = GetParam();
    CSpectrum* live = Live();
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_dAccumulationTime = c.accumulation;
        live->m_dRealTime = c.real;
    }
    const std::string status = *c.statusLines ? std::string("<<DPP STATUS>>\r\n") + c.statusLines + "<<DPP STATUS END>>\r\n"
                                               : std::string();
    CDeviceFileBlock block{"<<TQ4 CONFIGURATION>>\r\nMCAC=1024;\r\n<<TQ4 CONFIGURATION END>>\r\n" + status, 0, 0};
    std::string out;
    if (!*c.refusedFor) {
        EXPECT_NO_THROW(live->Store(out, block));
        EXPECT_EQ(out.substr(out.size() - block.text.size()), block.text);
        return;
    }
    try {
        live->Store(out, block);
        ADD_FAILURE() << "written";
    } catch (const CSpectrumSaveRefused& refused) {
        EXPECT_NE(std::string(refused.what()).find(c.refusedFor), std::string::npos) << refused.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    OfTheLiveSpectrum, LiveSpectrumFileStatusTimes,
    ::testing::Values(
        StatusTimesCase{"TheCountsOwnStatus", "Slow Count: 10\r\nAccumulation Time: 12.345000\r\nReal Time: 12.400000\r\n",
                        12.345, 12.4, ""},
        StatusTimesCase{"ALaterStatus", "Slow Count: 12\r\nAccumulation Time: 12.346000\r\nReal Time: 12.401000\r\n",
                        12.345, 12.4, "accumulation time 12.346 s"},
        StatusTimesCase{"ALaterStatusOfALiveTimeDevice", "Real Time: 13.000000\r\nLive Time: 12.000000\r\n", 0, 12.4,
                        "real time 13.000 s"},
        StatusTimesCase{"NoStatus", "", 12.345, 12.4, ""}),
    [](const ::testing::TestParamInfo<StatusTimesCase>& info) { return std::string(info.param.name); });
