// Delete Data and Reset Time while the device acquires, with the device's
// replies late, doubled or overtaken on the way (UDP), or coming in slowly
// one after the other (a serial line): no clear of this program is taken
// for a restart, and a spectrum saved right after the clear holds one
// moment after it (its counts, its times and the device's status together)
// or is saved without the device's status, never counts from one side of
// the clear beside times or status from the other. The simulator runs
// in-process; the rounds are few by default (PIVLAR_CLEAR_ROUNDS and
// PIVLAR_SAVE_ROUNDS set more, to measure how often a clear goes wrong).
#include "tests/device/SessionRig.h"

#include "sim/FaultPlan.h"
#include "spectrum/SpectrumHooks.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

using namespace sessiontest;

namespace {

constexpr std::uint32_t kSerial = 21001;
constexpr double kDeviceTimeScale = 20;
// A common line speed: a spectrum takes a quarter second on it, long enough
// for a request to come while one is on its way.
constexpr int kBaud = 115200;

int Rounds(const char* variable, int fallback)
{
    const char* rounds = std::getenv(variable);
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : fallback;
}

// The accumulation time a 64-byte status carries, in seconds.
double AccumulationTime(const std::array<std::uint8_t, 64>& s)
{
    const unsigned tenths = s[DPP_STATUS_ACC_100MS] | (s[DPP_STATUS_ACC_100MS + 1] << 8)
                            | (s[DPP_STATUS_ACC_100MS + 2] << 16);
    return tenths * 0.1 + s[DPP_STATUS_ACC_MS] * 0.001;
}

// The number after key in text (-1: the key is not there).
double NumberAfter(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + key.size(), nullptr);
}

class DeleteData : public SavingSessionTest {
protected:
    void TearDown() override
    {
        // A refused save shows its reason in a box of its own.
        m_prompter.shown.clear();
        SavingSessionTest::TearDown();
    }

    sim::SimOptions Unit()
    {
        sim::SimOptions o;
        o.model = MODEL_TQ4;
        o.serial = kSerial;
        o.serialGiven = true;
        o.channels = 1024;
        o.timeScale = kDeviceTimeScale;
        return o;
    }
    void ConnectUdpUnit()
    {
        StartDevice(Unit());
        ConnectUdp();
        CheckConnectionOnceAStatusCame();
    }
    void ConnectSerialUnit()
    {
        sim::SimOptions o = Unit();
        o.pty = m_dir.File("ttyDPP");
        o.baud = kBaud;
        StartDevice(o);
        ConnectSerial(o.pty, kBaud);
        CheckConnectionOnceAStatusCame();
    }
    void PutFaults(const std::string& spec)
    {
        sim::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << error;
        Device().Faults() = plan;
    }
    // Started by the operator; the live spectrum grows.
    void Acquire()
    {
        Session().ToggleAcquisition();
        ASSERT_EQ(State(), ACQ_ACQUIRING);
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000)) << "the device's spectrum comes in";
        const unsigned statuses = Session().Replies().statuses;
        ASSERT_TRUE(PumpUntil([&] { return Session().Replies().statuses >= statuses + 3; }, 15000));
    }
    // The device's own accumulation time and counts now.
    double DeviceTime() { return AccumulationTime(Model().Status()); }
    double DeviceTotal()
    {
        const std::vector<std::uint32_t> counts = Model().Spectrum();
        return std::accumulate(counts.begin(), counts.end(), 0.0);
    }
    // The data timer's polls the device has received.
    int Polls() { return Requests("REQ_SPECTRUM_STATUS"); }

    std::string Shown(std::size_t i) { return Windows().Announced(i); }

    testsupport::TempDir m_dir;
};

struct AlarmCase {
    const char* name;
    const char* faults;
    // A save follows each clear this long after it (0: none).
    int saveAfterMs;
    bool serial = false;
};

class DeleteDataUnderFaults : public DeleteData, public ::testing::WithParamInterface<AlarmCase> {};

} // namespace

// Every reply is late, half or a third of them doubled, and the clear's own
// reply later still: the replies to polls asked for after the clear come
// before it. Not one clear is taken for a restart: the acquisition goes on,
// polled, and its counts are the device's when it stops.
TEST_P(DeleteDataUnderFaults, NoClearOfThisProgramIsTakenForARestart)
{
    const AlarmCase& c = GetParam();
    if (c.serial)
        ConnectSerialUnit();
    else
        ConnectUdpUnit();
    Acquire();
    PutFaults(c.faults);
    const std::string path = m_dir.File("cleared.mca");
    const int rounds = Rounds("PIVLAR_CLEAR_ROUNDS", 4);
    int alarms = 0;
    int saves = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::size_t shown = Windows().announcements.size();
        bool saved = c.saveAfterMs == 0;
        if (!saved)
            QTimer::singleShot(c.saveAfterMs, [&] {
                Live()->SaveToFile(path);
                saved = true;
            });
        Session().Clear();
        // The replies of the polls asked for before the clear, and the
        // clear's own, have come once four more polls have gone.
        const int polls = Polls();
        ASSERT_TRUE(PumpUntil([&] { return saved && Polls() >= polls + 4; }, 30000)) << "clear " << i + 1;
        saves += c.saveAfterMs > 0;
        if (Windows().announcements.size() > shown) {
            ++alarms;
            ADD_FAILURE() << "clear " << i + 1 << ": " << Shown(shown);
        }
    }
    std::printf("false restart alarms under %s%s: %d in %d clears\n", c.faults,
                c.saveAfterMs > 0 ? " with a save after each" : "", alarms, rounds);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling()) << "the device counts on, and is polled";
    EXPECT_EQ(Windows().status, "Acquisition started...");

    PutFaults("");
    Session().ToggleAcquisition();
    EXPECT_EQ(State(), ACQ_STOPPED);
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 15000)) << "the live spectrum is the device's";
    // Over a line without faults the device answers each request once, and
    // each of its replies is taken: none is lost as bytes after another (a
    // lost one leaves its request open, to be taken for the answer to the
    // next, and the clear for a request from before it).
    if (c.serial) {
        ASSERT_TRUE(PumpUntil([&] { return Session().Replies().replies >= RequestLines().size(); }, 5000));
        EXPECT_EQ(Session().Replies().replies, RequestLines().size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, DeleteDataUnderFaults,
    ::testing::Values(AlarmCase{"HalfDoubledItsOwnReplyLater", "duplicate=50%,delay=600ms,delay@02/04=900ms", 0},
                      AlarmCase{"AThirdDoubledItsOwnReplyLater", "duplicate=30%,delay=600ms,delay@02/04=900ms", 0},
                      AlarmCase{"HalfDoubledWithASaveAfterEach", "duplicate=50%,delay=600ms,delay@02/04=900ms",
                                200},
                      AlarmCase{"OverTheSerialLine", "", 0, true}),
    [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

namespace {

struct SaveCase {
    const char* name;
    bool serial;
    const char* faults;
};

class ASaveRightAfterDeleteData : public DeleteData, public ::testing::WithParamInterface<SaveCase> {};

} // namespace

// A save right after each Delete Data. The device's counts and time go back
// to zero at the clear, and it counts on: what the file holds from before
// the clear is more than the device has counted since by the time the save
// is done (the acquisition before each clear is made to last twice as long
// as the longest save). Every file holds counts, times and status from after
// the clear, or the counts and times after it without the device's status;
// never the deleted counts, nor a mix of the two sides.
TEST_P(ASaveRightAfterDeleteData, HoldsOneMomentAfterTheClear)
{
    const SaveCase& c = GetParam();
    if (c.serial)
        ConnectSerialUnit();
    else
        ConnectUdpUnit();
    Acquire();
    PutFaults(c.faults);
    const std::string path = m_dir.File("cleared.mca");
    const int rounds = Rounds("PIVLAR_SAVE_ROUNDS", 3);
    int beforeTheClear = 0;
    int twoMoments = 0;
    int withoutStatus = 0;
    double longestSave = 2 * kDeviceTimeScale;
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(PumpUntil([&] { return DeviceTime() > 2 * longestSave; }, 60000)) << "round " << i + 1;
        ASSERT_TRUE(testsupport::WriteFile(path, ""));
        Session().Clear();
        const bool written = Live()->SaveToFile(path);
        // Everything after the clear is at most what the device has now.
        const double sinceTime = DeviceTime();
        const double sinceCounts = DeviceTotal();
        longestSave = std::max(longestSave, sinceTime);
        const std::string file = testsupport::ReadFile(path);
        if (!written) {
            ASSERT_FALSE(m_prompter.shown.empty()) << "a refused save says why";
            m_prompter.shown.clear();
            continue;
        }
        CSpectrum saved;
        saved.m_bLoadEnabled = 1;
        ASSERT_NO_THROW(saved.Load(file));
        double total = 0;
        for (int ch = 0; ch < saved.m_nChannels; ++ch)
            total += saved.m_pData[ch];
        // The file's own time and the status block's, when it has one.
        const double fileTime = NumberAfter(file, "REAL_TIME - ");
        const double statusTime = NumberAfter(file, "Accumulation Time: ");
        std::vector<bool> before{total > sinceCounts, fileTime > sinceTime};
        if (statusTime >= 0) {
            before.push_back(statusTime > sinceTime);
        } else {
            ++withoutStatus;
            std::printf("save %d without the device's status: %s\n", i + 1, Windows().status.c_str());
        }
        const bool anyBefore = std::find(before.begin(), before.end(), true) != before.end();
        const bool allBefore = std::find(before.begin(), before.end(), false) == before.end();
        if (allBefore)
            ++beforeTheClear;
        else if (anyBefore)
            ++twoMoments;
        EXPECT_FALSE(anyBefore) << "save " << i + 1 << ": counts " << total << " (device since the clear: "
                                << sinceCounts << "), time " << fileTime << ", status time " << statusTime
                                << " (device since the clear: " << sinceTime << ")";
    }
    std::printf("saves right after Delete Data %s%s: %d of %d hold the deleted data, %d are of two moments, "
                "%d lack the device's status\n",
                c.serial ? "over the serial line" : "over UDP", c.faults[0] ? (std::string(" under ") + c.faults).c_str() : "",
                beforeTheClear, rounds, twoMoments, withoutStatus);
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, ASaveRightAfterDeleteData,
    ::testing::Values(SaveCase{"OverUdpWithSpectrumRepliesLate", false, "duplicate=30%,delay@02/03=1200ms"},
                      SaveCase{"OverTheSerialLine", true, ""}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });
