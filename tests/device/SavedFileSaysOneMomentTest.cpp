// A file of the live spectrum describes its counts with the status that came
// with them, over a link that loses datagrams: a spectrum reply is several
// datagrams and a status one, so under loss the statuses asked alone after
// a lost poll get through far more often than spectra, and the panes show a
// later moment than the counts. Each file's status block still names the
// header's times, its slow count is the sum of its channels and its dead
// time gives the header's live time. The same holds for the file saved
// after a stop whose final spectrum never came, and the operator keeps
// being told that it did not come, and for the data held after the unit
// restarted (without a status, and saying why, where none came with them).
// A relay between the session and the simulator (loopback UDP) loses the
// datagrams.
#include "tests/device/SessionRig.h"
#include "tests/support/ReplyRelay.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using namespace sessiontest;

namespace {

// What a saved file says of its counts: the header's times, the channels'
// sum, and its status block's values (none when it has no block).
struct FileOfOneMoment {
    double realTimeField = -1;
    double liveTimeField = -1;
    double channelSum = 0;
    bool hasStatus = false;
    bool hasConfiguration = false;
    double accumulationTime = -1;
    double realTime = -1;
    double slowCount = -1;
    std::string deadTime;

    static FileOfOneMoment Read(const std::string& text)
    {
        FileOfOneMoment f;
        std::istringstream in(text);
        std::string line;
        bool data = false;
        bool status = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto value = [&](const char* key) { return std::stod(line.substr(std::strlen(key))); };
            if (line == "<<DATA>>") {
                data = true;
            } else if (line == "<<END>>") {
                data = false;
            } else if (data) {
                f.channelSum += std::stod(line);
            } else if (line.rfind("REAL_TIME - ", 0) == 0) {
                f.realTimeField = value("REAL_TIME - ");
            } else if (line.rfind("LIVE_TIME - ", 0) == 0) {
                f.liveTimeField = value("LIVE_TIME - ");
            } else if (line == "<<TQ4 CONFIGURATION>>") {
                f.hasConfiguration = true;
            } else if (line == "<<DPP STATUS>>") {
                status = f.hasStatus = true;
            } else if (line == "<<DPP STATUS END>>") {
                status = false;
            } else if (status && line.rfind("Accumulation Time: ", 0) == 0) {
                f.accumulationTime = value("Accumulation Time: ");
            } else if (status && line.rfind("Real Time: ", 0) == 0) {
                f.realTime = value("Real Time: ");
            } else if (status && line.rfind("Slow Count: ", 0) == 0) {
                f.slowCount = value("Slow Count: ");
            } else if (status && line.rfind("Dead Time: ", 0) == 0) {
                f.deadTime = line.substr(std::strlen("Dead Time: "));
            }
        }
        return f;
    }

    // The status block describes the counts beside it; why not (empty:
    // it does).
    std::string Disagreement() const
    {
        std::ostringstream why;
        // The status lines and the header carry six decimals each.
        if (std::fabs(accumulationTime - realTimeField) > 0.000002)
            why << "accumulation time " << accumulationTime << " s, header REAL_TIME " << realTimeField << " s; ";
        if (std::fabs(realTime - realTimeField) > 0.1)
            why << "real time " << realTime << " s, header REAL_TIME " << realTimeField << " s; ";
        if (slowCount != channelSum)
            why << "slow count " << slowCount << ", channels sum " << channelSum << "; ";
        // The header's live time is the accumulation time less the dead time
        // (two decimals of a percent, as shown).
        const double dead = std::atof(deadTime.c_str());
        const double live = (1.0 - dead / 100.0) * accumulationTime;
        if (std::fabs(live - liveTimeField) > 0.000002)
            why << "dead time " << deadTime << " gives live time " << live << " s, header LIVE_TIME "
                << liveTimeField << " s; ";
        return why.str();
    }
};

constexpr double kSavedTimeScale = 5;

class SavedFiles : public SavingSessionTest {
protected:
    // The simulator, the relay before it, and the session connected to the
    // relay while it loses nothing; acquiring, the live spectrum growing.
    void AcquireThroughTheRelay()
    {
        sim::SimOptions o;
        o.model = MODEL_TQ4;
        o.timeScale = kSavedTimeScale;
        ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(o));
        Session().ToggleAcquisition();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000));
        const double first = LiveTotal();
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > first; }, 15000)) << "the live spectrum grows";
    }
    // The panes show a status later than the live spectrum's counts.
    bool PanesAheadOfTheCounts()
    {
        CSpectrum* live = Live();
        CSingleLock<CCriticalLock> lock(live->m_lock);
        return rig->deviceData.dAccumulationTime > live->m_dAccumulationTime + 0.001;
    }
    // The unit is power-cycled: a unit of the same serial number answers at
    // its port, its counts and times at zero, stopped.
    void RestartTheUnit()
    {
        sim::SimOptions o = Device().Options();
        o.udp = {"127.0.0.1:" + std::to_string(Device().Udp(0)->Port())};
        m_device.reset();
        StartDevice(o);
    }
    // The unit's configuration is read back (the held data are saved with
    // it), and the device is polled on after it.
    void ReadTheConfiguration()
    {
        Configure("TPEA=2.4;");
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2 && Settled(); }, 15000));
    }
    // The operator was told of the restart.
    void SeeTheRestartTold()
    {
        ASSERT_TRUE(PumpUntil([&] { return !Windows().losses.empty(); }, 30000)) << "the restart was never told";
        ASSERT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::Restarted});
        ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000));
        ASSERT_NE(Windows().Announced(0).find("the device was restarted"), std::string::npos)
            << Windows().Announced(0);
    }
    FileOfOneMoment Save(const std::string& name, bool& written)
    {
        const std::string path = m_files.File(name);
        written = SaveDeviceSpectrumNow(path);
        return written ? FileOfOneMoment::Read(testsupport::ReadFile(path)) : FileOfOneMoment{};
    }

    testsupport::TempDir m_files;
};

} // namespace

// Saves one after the other while acquiring over a link that loses 30% of
// the datagrams each way, each taken while the panes show a status later
// than the live spectrum's counts.
TEST_F(SavedFiles, OverALossyLinkEachFilesStatusIsTheOneThatCameWithItsCounts)
{
    ASSERT_NO_FATAL_FAILURE(AcquireThroughTheRelay());
    m_relay->LoseDatagrams(0.3);
    int withStatus = 0;
    int lacking = 0;
    double shown = 0;
    for (int i = 0; i < 10; ++i) {
        // Each save at a moment of its own: a status later than the one
        // shown at the save before.
        ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.dAccumulationTime > shown && PanesAheadOfTheCounts(); },
                              60000))
            << "save " << i << ": no status alone came after a spectrum";
        shown = rig->deviceData.dAccumulationTime;
        bool written = false;
        const FileOfOneMoment f = Save("lossy" + std::to_string(i) + ".mca", written);
        if (!written) {
            // Refused, and the operator told why: never a file whose status
            // does not describe its counts.
            ADD_FAILURE() << "save " << i << " was refused: " << ::testing::PrintToString(m_prompter.Texts());
            continue;
        }
        if (!f.hasStatus) {
            ++lacking;
            continue;
        }
        ++withStatus;
        EXPECT_TRUE(f.hasConfiguration);
        EXPECT_EQ(f.Disagreement(), "") << "save " << i;
    }
    m_relay->LoseDatagrams(0);
    EXPECT_GT(withStatus, 0) << "no file had its status block";
    // A file without its block says so to the operator, each time.
    int told = 0;
    for (const CAnnouncement& a : Windows().announcements)
        told += a.text.rfind("The spectrum file was saved without the device's configuration and status", 0) == 0;
    EXPECT_EQ(told, lacking);
}

// The device's spectra stop coming (every spectrum reply is lost; its
// status replies still come) and the operator stops the acquisition: the
// final spectrum never comes, the status the device answers last is later
// than the counts shown, and the file saved then keeps the status that came
// with those counts. The operator is still told that the final spectrum did
// not come.
TEST_F(SavedFiles, AfterAStopWhoseFinalSpectrumNeverCameTheFileKeepsItsCountsOwnStatus)
{
    ASSERT_NO_FATAL_FAILURE(AcquireThroughTheRelay());
    m_relay->LoseReplies([](std::uint8_t pid1, std::uint8_t) { return pid1 == PID1_RPL_SPECTRUM; });
    const int statuses = Requests("REQ_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") > statuses && PanesAheadOfTheCounts(); }, 30000));
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000));
    ASSERT_EQ(Windows().status, "Acquisition stopped: the device's final spectrum did not come");
    ASSERT_TRUE(PanesAheadOfTheCounts()) << "the device's final status came";

    bool written = false;
    const FileOfOneMoment f = Save("after-stop.mca", written);
    ASSERT_TRUE(written);
    ASSERT_TRUE(f.hasStatus);
    EXPECT_EQ(f.Disagreement(), "");
    EXPECT_LT(f.accumulationTime + 0.001, rig->deviceData.dAccumulationTime) << "not the device's final status";
    EXPECT_EQ(Windows().status, "Acquisition stopped: the device's final spectrum did not come");
    EXPECT_EQ(Session().AcqStatusText(), "Acquisition stopped: the device's final spectrum did not come");
}

// The unit restarts while the statuses asked alone are ahead of the counts
// shown (its spectrum replies are lost): the live data are held, and a save
// of them keeps the status that came with their counts, not the later one.
TEST_F(SavedFiles, HeldDataOfARestartedUnitAreSavedWithTheStatusThatCameWithTheirCounts)
{
    ASSERT_NO_FATAL_FAILURE(AcquireThroughTheRelay());
    ASSERT_NO_FATAL_FAILURE(ReadTheConfiguration());
    m_relay->LoseReplies([](std::uint8_t pid1, std::uint8_t) { return pid1 == PID1_RPL_SPECTRUM; });
    ASSERT_TRUE(PumpUntil([&] { return PanesAheadOfTheCounts(); }, 30000)) << "no status alone came";
    RestartTheUnit();
    ASSERT_NO_FATAL_FAILURE(SeeTheRestartTold());
    ASSERT_TRUE(PanesAheadOfTheCounts()) << "the status shown is still the later one";

    bool written = false;
    const FileOfOneMoment f = Save("held.mca", written);
    ASSERT_TRUE(written) << ::testing::PrintToString(m_prompter.Texts());
    ASSERT_TRUE(f.hasStatus);
    EXPECT_TRUE(f.hasConfiguration);
    EXPECT_EQ(f.Disagreement(), "");
}

// Delete Data goes to a unit restarted just before it: the device's
// spectrum after the clear never comes, and the live spectrum counts
// nothing (Delete Data left none). Nothing is held, nor said to be kept:
// the restarted unit is followed, and a file of the empty live spectrum
// says the unit as it answers now (its configuration and status).
TEST_F(SavedFiles, AnEmptyLiveSpectrumOfAUnitRestartedAtDeleteDataIsNotHeld)
{
    ASSERT_NO_FATAL_FAILURE(AcquireThroughTheRelay());
    ASSERT_NO_FATAL_FAILURE(ReadTheConfiguration());
    // The clear is the first request the restarted unit hears.
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 15000));
    m_relay->HoldRequests(true);
    Session().OperatorClear();
    RestartTheUnit();
    m_relay->HoldRequests(false);
    ASSERT_NO_FATAL_FAILURE(SeeTheRestartTold());
    EXPECT_EQ(Windows().Announced(Windows().announcements.size() - 1).find("keeps the data"), std::string::npos)
        << Windows().Announced(Windows().announcements.size() - 1);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 15000));

    bool written = false;
    const std::size_t told = Windows().announcements.size();
    const FileOfOneMoment f = Save("empty-after-clear.mca", written);
    ASSERT_TRUE(written) << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_TRUE(f.hasStatus);
    EXPECT_TRUE(f.hasConfiguration);
    EXPECT_EQ(f.channelSum, 0) << "Delete Data left no counts";
    EXPECT_EQ(Windows().announcements.size(), told) << Windows().Announced(told);
}
