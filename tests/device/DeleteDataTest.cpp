// Delete Data and Reset Time while the device acquires, with the device's
// replies late, doubled, lost, or coming in slowly one after the other (a
// serial line): no clear of this program is taken for a restart, a spectrum
// saved after the clear holds counts from after it, the asking goes on when
// a clear's reply is lost, and a burst of commands is carried out in the
// order given. The simulator runs in-process, its faults seeded so that a
// run repeats; the rounds are few by default (PIVLAR_CLEAR_ROUNDS and
// PIVLAR_SAVE_ROUNDS set more, to measure how often a clear goes wrong).
#include "tests/device/SessionRig.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

constexpr double kRate = 20000;
// From Delete Data on, the source is weaker: the counts from before the
// clear are many more than the device can have counted since, however long
// the save takes.
constexpr double kRateAfterClear = 500;

int Rounds(const char* variable, int fallback)
{
    const char* rounds = std::getenv(variable);
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : fallback;
}

// The number after key in text (-1: the key is not there).
double NumberAfter(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// The wall-clock time of a line of the simulator's log, in milliseconds of
// the day ("2024-05-01 12:00:01.250 udp ...").
std::int64_t LoggedMs(const std::string& line)
{
    int h = 0, m = 0, s = 0, ms = 0;
    if (line.size() < 23 || std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4)
        return -1;
    return ((h * 60 + m) * 60 + s) * 1000LL + ms;
}

// A spectrum file as written: its counts, its own time (REAL_TIME, the
// accumulation time) and the accumulation time of its status block (-1:
// saved without the device's status).
struct SavedFile {
    std::vector<double> counts;
    double time = -1;
    double statusTime = -1;
    double Total() const { return std::accumulate(counts.begin(), counts.end(), 0.0); }
};

class DeleteData : public SavingSessionTest {
protected:
    sim::SimOptions Unit(double timeScale)
    {
        sim::SimOptions o;
        o.model = MODEL_TQ4;
        o.serial = kSerial;
        o.serialGiven = true;
        o.channels = 1024;
        o.rate = kRate;
        o.seed = m_seed;
        o.timeScale = timeScale;
        return o;
    }
    // The unit over loopback UDP (baud 0) or a pseudo-terminal at that
    // speed, connected, its status in.
    void ConnectUnit(int baud, double timeScale)
    {
        sim::SimOptions o = Unit(timeScale);
        if (baud > 0) {
            o.pty = m_dir.File("ttyDPP");
            o.baud = baud;
        }
        StartDevice(o);
        ASSERT_NO_FATAL_FAILURE(ConnectChosen(baud > 0 ? LINK_RS232 : LINK_ETHERNET));
    }
    // Started by the operator (F3); the live spectrum grows, and the device
    // has been polled a few times.
    void Acquire()
    {
        const int polls = Polls();
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Polls() >= polls + 3 && LiveTotal() > 0; },
                              30000))
            << "the device's spectrum comes in";
    }
    // Stopped by the operator (F3), its final spectrum in.
    void StopAcquiring()
    {
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000)) << "the stop ended";
    }
    // The data timer's polls the device has received.
    int Polls() { return Requests("REQ_SPECTRUM_STATUS"); }

    SavedFile Save(const std::string& path)
    {
        SavedFile saved;
        EXPECT_TRUE(SaveDeviceSpectrumNow(path)) << "the save was refused";
        const std::string file = testsupport::ReadFile(path);
        CSpectrum read;
        read.m_bLoadEnabled = 1;
        EXPECT_NO_THROW(read.Load(file));
        saved.counts.assign(read.m_pData, read.m_pData + std::max(0, read.m_nChannels));
        saved.time = NumberAfter(file, "REAL_TIME - ");
        saved.statusTime = NumberAfter(file, "Accumulation Time: ");
        return saved;
    }
    // Why a file saved now, with the device at `since` seconds counted since
    // the clear and `device` counts, does not hold counts from after the
    // clear ("": it does). Counts only grow after the clear: the file's are
    // in each channel at most the device's, and its times at most the
    // device's now. (Counted before the clear at kRate, they are many more
    // than the device counted since at kRateAfterClear.)
    static std::string NotAfterTheClear(const SavedFile& file, double since, const std::vector<std::uint32_t>& device)
    {
        std::ostringstream why;
        if (file.counts.size() != device.size())
            why << file.counts.size() << " channels, the device " << device.size() << "; ";
        for (std::size_t ch = 0; ch < std::min(file.counts.size(), device.size()); ++ch)
            if (file.counts[ch] > device[ch]) {
                why << "channel " << ch << " holds " << file.counts[ch] << " counts, the device has " << device[ch]
                    << " since the clear; ";
                break;
            }
        // The file rounds its times to the millisecond.
        if (file.time > since + 0.001)
            why << "its time is " << file.time << " s, the device has counted " << since << " s since the clear; ";
        if (file.statusTime > since + 0.001)
            why << "its status says " << file.statusTime << " s; ";
        return why.str();
    }

    std::string Shown(std::size_t i) { return Windows().Announced(i); }

    std::uint64_t m_seed = 1;
    testsupport::TempDir m_dir;
};

struct AlarmCase {
    const char* name;
    const char* faults;
    // A save follows each clear this long after it (0: none).
    int saveAfterMs;
    int baud = 0;
    // The device loses no reply and holds none back (it may send one
    // twice).
    bool noneLostOrLate = false;
    // The device counts at least this long (device seconds) before each
    // clear.
    double countBeforeSeconds = 0;
};

class DeleteDataUnderFaults : public DeleteData, public ::testing::WithParamInterface<AlarmCase> {};

} // namespace

// Replies late, doubled, the clear's own later still, or coming one after
// the other over a serial line. Not one clear is taken for a restart: the
// acquisition goes on, polled, and its counts are the device's when it
// stops.
TEST_P(DeleteDataUnderFaults, NoClearOfThisProgramIsTakenForARestart)
{
    const AlarmCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectUnit(c.baud, 20));
    ASSERT_NO_FATAL_FAILURE(Acquire());
    PutFaults(c.faults);
    const std::size_t logged = Device().Log().Lines().size();
    const std::string path = m_dir.File("cleared.mca");
    const int rounds = Rounds("PIVLAR_CLEAR_ROUNDS", 4);
    const int statusesBefore = Requests("REQ_STATUS");
    int alarms = 0;
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(PumpUntil([&] { return DeviceSeconds() >= c.countBeforeSeconds; }, 60000));
        const std::size_t shown = Windows().announcements.size();
        auto saved = std::make_shared<bool>(c.saveAfterMs == 0);
        if (!*saved)
            QTimer::singleShot(c.saveAfterMs, [&, saved] {
                Session().SaveDeviceSpectrum(path, [saved](bool written) {
                    EXPECT_TRUE(written) << "the save was refused";
                    *saved = true;
                });
            });
        const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
        Session().OperatorClear();
        // The clear's own reply, and those of the polls after it, have come
        // once four polls have gone after the clear.
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") > clears; }, 60000))
            << "clear " << i + 1 << " went";
        const int polls = Polls();
        ASSERT_TRUE(PumpUntil([&] { return *saved && Polls() >= polls + 4; }, 60000)) << "clear " << i + 1;
        if (Windows().announcements.size() > shown) {
            ++alarms;
            ADD_FAILURE() << "clear " << i + 1 << ": " << Shown(shown);
        }
    }
    const std::vector<std::string> lines = Device().Log().Lines();
    const long copies = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(logged, lines.size())),
                                      lines.end(), [](const std::string& line) {
                                          return line.find("fault duplicate on") != std::string::npos;
                                      });
    const int statuses = Requests("REQ_STATUS") - statusesBefore;
    std::printf("false restart alarms under %s%s: %d in %d clears (%d status requests alone, %ld replies sent twice)\n",
                c.faults[0] ? c.faults : "no faults", c.saveAfterMs > 0 ? " with a save after each" : "", alarms,
                rounds, statuses, copies);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling()) << "the device counts on, and is polled";
    EXPECT_EQ(Windows().status, "Acquisition started...");
    // When the device loses and delays no reply, each is its request's
    // answer, and the session asks a status alone, as it does after a reply
    // from before the clear, only for a copy the device sent that came once
    // the next request had gone (a loaded machine can read it that late):
    // never more often than the device sent a copy.
    if (c.noneLostOrLate) {
        EXPECT_LE(statuses, copies) << "a reply was missed or misread";
    }

    PutFaults("");
    ASSERT_NO_FATAL_FAILURE(StopAcquiring());
    EXPECT_TRUE(LiveEqualsDevice()) << "the live spectrum is the device's";
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, DeleteDataUnderFaults,
    ::testing::Values(AlarmCase{"HalfDoubledItsOwnReplyLater", "duplicate=50%,delay=600ms,delay@02/04=900ms", 0},
                      AlarmCase{"AThirdDoubledItsOwnReplyLater", "duplicate=30%,delay=600ms,delay@02/04=900ms", 0},
                      AlarmCase{"HalfDoubledWithASaveAfterEach", "duplicate=50%,delay=600ms,delay@02/04=900ms",
                                200},
                      AlarmCase{"OverTheSerialLine", "", 0, 115200, true},
                      AlarmCase{"OverTheSerialLineAThirdDoubled", "duplicate=30%", 0, 115200, true},
                      AlarmCase{"OverUdpAThirdDoubled", "duplicate=30%", 0, 0, true},
                      // The clear's own reply comes after its window and the
                      // one after it, while a poll waits for its reply.
                      AlarmCase{"ItsOwnReplyLaterThanTwoWindows", "delay@02/03=400ms,delay@02/04=2400ms", 0, 0,
                                false, 100}),
    [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

namespace {

struct SaveCase {
    const char* name;
    int baud;
    const char* faults;
    // The save is given this long after each Delete Data, round by round
    // (0: at once, as the next message the program handles).
    std::vector<int> saveAfterMs;
    // Each clear is the first of an acquisition started anew.
    bool firstOfAnAcquisition;
    // The device counts this long before each clear.
    double countBeforeSeconds;
};

class ASaveAfterDeleteData : public DeleteData, public ::testing::WithParamInterface<SaveCase> {};

} // namespace

// The operator presses Delete Data and the live spectrum is saved right
// after, as the analysis program's save command does it (the device's
// configuration and status read for the file). The device's counts and time
// go back to zero at the clear, and it counts on, more slowly: every file
// holds counts, times and the device's status from after the clear, never
// the deleted counts. Nothing is announced, and the live spectrum follows
// the device afterwards.
TEST_P(ASaveAfterDeleteData, HoldsCountsFromAfterTheClear)
{
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectUnit(c.baud, 1));
    const std::string path = m_dir.File("cleared.mca");
    const int rounds = Rounds("PIVLAR_SAVE_ROUNDS", static_cast<int>(c.saveAfterMs.size()));
    int notAfterTheClear = 0;
    int withoutStatus = 0;
    SavedFile saved;
    PutFaults(c.faults);
    for (int i = 0; i < rounds; ++i) {
        if (i > 0 && c.firstOfAnAcquisition) {
            ASSERT_NO_FATAL_FAILURE(StopAcquiring());
        }
        if (i == 0 || c.firstOfAnAcquisition) {
            ASSERT_NO_FATAL_FAILURE(Acquire());
        }
        const double counted = DeviceSeconds();
        ASSERT_TRUE(PumpUntil([&] { return DeviceSeconds() >= counted + c.countBeforeSeconds; }, 60000))
            << "round " << i + 1;
        const int saveAfter = c.saveAfterMs[static_cast<std::size_t>(i) % c.saveAfterMs.size()];
        bool done = false;
        const auto save = [&] {
            saved = Save(path);
            done = true;
        };
        Model().SetInputRate(kRateAfterClear);
        Session().OperatorClear();
        QTimer::singleShot(saveAfter, save);
        ASSERT_TRUE(PumpUntil([&] { return done; }, 60000)) << "round " << i + 1;
        // Everything after the clear is at most what the device has now.
        const double since = DeviceSeconds();
        const std::vector<std::uint32_t> device = Model().Spectrum();
        Model().SetInputRate(kRate);
        const std::string why = NotAfterTheClear(saved, since, device);
        notAfterTheClear += why.empty() ? 0 : 1;
        withoutStatus += saved.statusTime < 0 ? 1 : 0;
        EXPECT_EQ(why, "") << "save " << i + 1 << " " << saveAfter << " ms after the clear";
        EXPECT_GE(saved.statusTime, 0) << "save " << i + 1 << " lacks the device's status: " << Windows().status;
    }
    std::printf("saves after Delete Data %s%s%s: %d of %d without counts from after the clear, %d without the "
                "device's status\n",
                c.baud ? "over the serial line at " : "over UDP", c.baud ? std::to_string(c.baud).c_str() : "",
                c.faults[0] ? (std::string(" under ") + c.faults).c_str() : "", notAfterTheClear, rounds,
                withoutStatus);
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
    // The device is followed on: the live spectrum grows past the last file,
    // and is the device's own once it stops.
    EXPECT_TRUE(PumpUntil([&] { return LiveTotal() > saved.Total(); }, 60000)) << "the live spectrum follows";
    PutFaults("");
    ASSERT_NO_FATAL_FAILURE(StopAcquiring());
    EXPECT_TRUE(LiveEqualsDevice());
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, ASaveAfterDeleteData,
    ::testing::Values(
        // Half the replies doubled, all late, the clear's own later still.
        SaveCase{"FirstClearOverUdpItsOwnReplyLate", 0, "duplicate=50%,delay=600ms,delay@02/04=900ms",
                 {200, 600, 1000}, true, 3},
        SaveCase{"OverUdpWithSpectrumRepliesLate", 0, "duplicate=30%,delay@02/03=1200ms", {0, 0}, false, 2},
        SaveCase{"OverTheSerialLineAt57600", 57600, "", {0, 0, 0}, false, 3.5},
        SaveCase{"OverTheSerialLineAt115200", 115200, "", {0, 0, 0}, false, 3.5},
        SaveCase{"OverTheSerialLineHalfDoubledSpectraLater", 115200, "duplicate=50%,delay=100ms,delay@02/03=250ms",
                 {200, 200, 200}, false, 2}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

namespace {

struct LostClearCase {
    const char* name;
    const char* faults;
};

class ALostClearReply : public DeleteData, public ::testing::WithParamInterface<LostClearCase> {};

} // namespace

// Clears' replies are lost on the way (the device cleared all the same).
// The asking goes on by itself once a lost reply has been waited for, and
// the operator is never told that the device does not respond: it answers.
// No clear is taken for a restart, and the live spectrum is the device's
// once it stops.
TEST_P(ALostClearReply, NeitherPausesTheAskingNorSaysTheDeviceDoesNotRespond)
{
    ASSERT_NO_FATAL_FAILURE(ConnectUnit(0, 20));
    ASSERT_NO_FATAL_FAILURE(Acquire());
    PutFaults(GetParam().faults);
    const std::size_t logged = Device().Log().Lines().size();
    bool notResponding = false;
    const auto watch = [&] { notResponding = notResponding || Session().DeviceNotResponding(); };
    for (int i = 0; i < 3; ++i) {
        const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
        Session().OperatorClear();
        ASSERT_TRUE(PumpUntil(
            [&] {
                watch();
                return Requests("REQ_SPECTRUM_STATUS_CLEAR") > clears;
            },
            30000));
        // A few seconds of polling after it.
        const int polls = Polls();
        ASSERT_TRUE(PumpUntil(
            [&] {
                watch();
                return Polls() >= polls + 6;
            },
            60000))
            << "clear " << i + 1;
    }
    const std::vector<std::string> lines = Device().Log().Lines();
    std::int64_t last = -1;
    std::int64_t longestGap = 0;
    std::string after;
    for (std::size_t i = logged; i < lines.size(); ++i) {
        if (testsupport::LoggedRequest(lines[i]).empty())
            continue;
        std::int64_t at = LoggedMs(lines[i]);
        ASSERT_GE(at, 0) << lines[i];
        if (last >= 0 && at < last)
            at += 24 * 3600 * 1000; // past midnight
        if (last >= 0 && at - last > longestGap) {
            longestGap = at - last;
            after = lines[i];
        }
        last = at;
    }
    std::printf("longest pause between requests with lost clear replies under %s: %lld ms (before %s)\n",
                GetParam().faults, static_cast<long long>(longestGap), after.c_str());
    EXPECT_FALSE(notResponding) << "the asking paused as long as for a silent device, before " << after;
    EXPECT_EQ(std::count(Windows().said.begin(), Windows().said.end(), CAcqSession::kNotRespondingText), 0);
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    PutFaults("");
    ASSERT_NO_FATAL_FAILURE(StopAcquiring());
    EXPECT_TRUE(LiveEqualsDevice());
}

INSTANTIATE_TEST_SUITE_P(
    WhileAcquiring, ALostClearReply,
    ::testing::Values(LostClearCase{"TheFirstTwoLost", "drop@02/04=2"},
                      LostClearCase{"OneInTenLostHalfDoubledClearsLate", "duplicate=50%,delay@02/04=1s,drop=10%"}),
    [](const ::testing::TestParamInfo<LostClearCase>& info) { return std::string(info.param.name); });

namespace {

class ABurstOfCommands : public DeleteData, public ::testing::WithParamInterface<std::uint64_t> {};

} // namespace

// Over a serial line that doubles a third of its replies the operator starts
// (F3), and after a while presses Delete Data, F3 and F3 within 0.3 s. Each
// is carried out in turn: the acquisition is cleared, stopped and started
// again, no restart is told, nothing is refused, and the spectrum saved
// after the final stop is the device's own.
TEST_P(ABurstOfCommands, IsCarriedOutInOrderAndTheFinalFileIsTheDevicesSpectrum)
{
    m_seed = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectUnit(115200, 20));
    PutFaults("duplicate=30%");
    ASSERT_NO_FATAL_FAILURE(Acquire());
    ASSERT_TRUE(PumpUntil([&] { return DeviceSeconds() >= 8; }, 30000));
    const int enables = Requests("REQ_ENABLE_MCA");
    const std::size_t asked = RequestLines().size();
    int pressed = 0;
    Session().OperatorClear();
    QTimer::singleShot(100, [&] {
        Session().OperatorStartStop();
        ++pressed;
    });
    QTimer::singleShot(250, [&] {
        Session().OperatorStartStop();
        ++pressed;
    });
    ASSERT_TRUE(PumpUntil([&] { return pressed == 2 && Requests("REQ_ENABLE_MCA") > enables && Settled(); }, 60000))
        << "the start after the stop went";
    // On the wire in the order pressed: the clear, the stop, the start.
    std::vector<std::string> order;
    const std::vector<std::string> lines = RequestLines();
    for (std::size_t i = asked; i < lines.size(); ++i) {
        const std::string kind = lines[i].substr(0, lines[i].find(' '));
        if ((kind == "REQ_SPECTRUM_STATUS_CLEAR" || kind == "REQ_DISABLE_MCA" || kind == "REQ_ENABLE_MCA")
            && (order.empty() || order.back() != kind))
            order.push_back(kind);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"REQ_SPECTRUM_STATUS_CLEAR", "REQ_DISABLE_MCA", "REQ_ENABLE_MCA"}));
    const int polls = Polls();
    ASSERT_TRUE(PumpUntil([&] { return Polls() >= polls + 3; }, 30000)) << "polled again";
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_EQ(Windows().status, "Acquisition started...");
    for (const std::string& text : Windows().said)
        EXPECT_EQ(text.find("was not carried out"), std::string::npos) << text;
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);

    ASSERT_NO_FATAL_FAILURE(StopAcquiring());
    EXPECT_TRUE(Windows().announcements.empty()) << Shown(0);
    EXPECT_EQ(Windows().status, "Acquisition stopped...");
    const SavedFile saved = Save(m_dir.File("final.mca"));
    const std::vector<std::uint32_t> device = Model().Spectrum();
    ASSERT_EQ(saved.counts.size(), device.size());
    for (std::size_t ch = 0; ch < device.size(); ++ch)
        ASSERT_EQ(saved.counts[ch], device[ch]) << "channel " << ch;
    EXPECT_GT(saved.Total(), 0) << "the device counted after the start";
}

INSTANTIATE_TEST_SUITE_P(OverASerialLineThatDoublesReplies, ABurstOfCommands, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

namespace {

// A run of steps over the session's news: the first step measures from the
// clear right after its start; each step's end (its preset reached) saves
// the live spectrum, reads it once more, clears the device and starts the
// next step.
class RepeatingRun : public IDeviceNewsHearer {
public:
    RepeatingRun(CAcqSession& session, CSpectrum& live, testsupport::TempDir& dir, std::size_t steps)
        : m_session(session), m_live(live), m_dir(dir), m_steps(steps)
    {
    }
    bool Hear(const CDeviceNews& news) override
    {
        if (news.kind == CDeviceNews::Kind::Started && !std::exchange(m_begun, true))
            m_session.ClearRunningAcquisition();
        if (news.kind == CDeviceNews::Kind::PresetReached && !done)
            StepEnded();
        return false;
    }
    void StepEnded()
    {
        m_session.ReadFinalSpectrum();
        files.push_back(m_dir.File("step" + std::to_string(files.size() + 1) + ".mca"));
        m_live.m_header.m_strPath = files.back();
        m_live.SaveAs(FALSE, [this](bool written) {
            saved += written ? 1 : 0;
            m_session.UpdateDataFromMca();
            if (files.size() >= m_steps) {
                done = true;
                return;
            }
            QTimer::singleShot(20, &m_timers, [this] {
                m_session.Clear();
                QTimer::singleShot(20, &m_timers, [this] { m_session.StartStopAcquisition(false); });
            });
        });
    }

    std::vector<std::string> files;
    int saved = 0;
    bool done = false;

private:
    CAcqSession& m_session;
    CSpectrum& m_live;
    testsupport::TempDir& m_dir;
    std::size_t m_steps;
    bool m_begun = false;
    QObject m_timers;
};

// Seconds of the day of a START_TIME ("05/01/2024 12:00:01"; -1: none).
int StartSecondOfDay(const std::string& file)
{
    const std::size_t at = file.find("START_TIME - ");
    int mo = 0, d = 0, y = 0, h = 0, m = 0, s = 0;
    if (at == std::string::npos
        || std::sscanf(file.c_str() + at + 13, "%d/%d/%d %d:%d:%d", &mo, &d, &y, &h, &m, &s) != 6)
        return -1;
    return (h * 60 + m) * 60 + s;
}

} // namespace

// A repeat run of three steps over a link that loses three in ten status,
// spectrum and clear replies (the first step's clear among them). A clear
// the device answered is never taken for one it did not carry out: the
// operator is not told so, and no clear goes in the middle of a step but
// the one the first step asks for. Each file's START_TIME is the time its
// step began counting on the device: the first step's clear, the others'
// start.
TEST_F(DeleteData, ARepeatRunOverALossyLinkClearsOnlyWhereItsStepsDo)
{
    constexpr std::size_t kSteps = 3;
    const int rounds = Rounds("PIVLAR_REPEAT_ROUNDS", 1);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        m_seed = static_cast<std::uint64_t>(round + 1);
        ASSERT_NO_FATAL_FAILURE(ConnectUnit(0, 4));
        Configure("PRET=8;");
        testsupport::TempDir files;
        RepeatingRun run(Session(), *Live(), files, kSteps);
        Session().SetNewsHearer(&run);
        const std::size_t from = Device().Log().Lines().size();
        PutFaults("drop@SPECTRUM_STATUS_CLEAR=1");
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") > 0; }, 30000));
        PutFaults("drop@STATUS=30%,drop@SPECTRUM_STATUS=30%,drop@SPECTRUM_STATUS_CLEAR=30%");
        const bool ended = PumpUntil([&] { return run.done && Settled(); }, 240000);
        Session().SetNewsHearer(&Windows());
        ASSERT_TRUE(ended) << "the run ended after " << run.files.size() << " steps: "
                           << ::testing::PrintToString(RequestLines());
        EXPECT_EQ(run.saved, static_cast<int>(kSteps));
        EXPECT_EQ(std::count(Windows().said.begin(), Windows().said.end(), CAcquisition::kNotClearedText), 0);

        // Each step on the device: from its start to its stop, with the
        // clears between, and when it began counting.
        struct Step {
            int clears = 0;
            std::int64_t countsFromMs = -1;
        };
        std::vector<Step> steps;
        bool inStep = false;
        const std::vector<std::string> lines = Device().Log().Lines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const std::string request = testsupport::LoggedRequest(lines[i]);
            const std::string kind = request.substr(0, request.find(' '));
            if (kind == "REQ_ENABLE_MCA" && !inStep) {
                inStep = true;
                steps.push_back({0, LoggedMs(lines[i])});
            } else if (kind == "REQ_DISABLE_MCA") {
                inStep = false;
            } else if (kind == "REQ_SPECTRUM_STATUS_CLEAR" && inStep) {
                if (++steps.back().clears == 1 && steps.size() == 1)
                    steps.back().countsFromMs = LoggedMs(lines[i]);
            }
        }
        ASSERT_EQ(steps.size(), kSteps);
        for (std::size_t k = 0; k < kSteps; ++k) {
            SCOPED_TRACE("step " + std::to_string(k + 1));
            EXPECT_EQ(steps[k].clears, k == 0 ? 1 : 0) << "clears in the middle of the step";
            const int start = StartSecondOfDay(testsupport::ReadFile(run.files[k]));
            const std::int64_t began = steps[k].countsFromMs / 1000;
            EXPECT_GE(start, began - 1);
            EXPECT_LE(start, began + 1) << "START_TIME " << start << " s of the day, counting began at "
                                        << steps[k].countsFromMs << " ms";
        }
        Session().CloseAllLinks();
        rig->connected = 0;
    }
}
