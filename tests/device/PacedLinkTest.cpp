// The link paced by what the device and the line can do, seen from the
// outside: a relay between the program and the simulated device holds the
// device's replies back, as a slow network or a busy device would, and
// counts the requests that reach the device and the replies that come back.
// Replies that turn late are waited for one at a time and still answer
// their own request; the operator's Stop goes next, once, and is never
// refused or turned into a start; commands given for a unit are not carried
// out on another one answering in its place, nor on the unit restarted.
#include "tests/device/SessionRig.h"
#include "tests/support/ReplyRelay.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace sessiontest;
using std::chrono::milliseconds;
using testsupport::ReplyRelay;

namespace {

bool IsRequest(const ReplyRelay::Passage& p, DppPid pid)
{
    return p.request && p.pid1 == pid.pid1 && p.pid2 == pid.pid2;
}

double Seconds(ReplyRelay::Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class PacedLink : public SavingSessionTest {
protected:
    // A TQ4 behind the relay, connected through it.
    void ConnectThroughRelay(double timeScale = 20)
    {
        RigTest::ConnectThroughRelay(UdpUnit(MODEL_TQ4, kSerial, timeScale));
    }
    // Started by the operator (F3); the device's spectrum comes in.
    void Acquire()
    {
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil(
            [&] { return State() == ACQ_ACQUIRING && Requests("REQ_SPECTRUM_STATUS") >= polls + 3 && LiveTotal() > 0; },
            30000));
    }
    // The replies that came back through the relay since passage `from`.
    int RepliesSince(std::size_t from) const
    {
        const std::vector<ReplyRelay::Passage> passages = m_relay->Passages();
        return static_cast<int>(
            std::count_if(passages.begin() + static_cast<std::ptrdiff_t>(std::min(from, passages.size())),
                          passages.end(), [](const ReplyRelay::Passage& p) { return !p.request; }));
    }
    // A request is at the device and its reply on its way back, held: what
    // is asked now waits for it.
    void WaitForARequestAtTheDevice()
    {
        ASSERT_TRUE(PumpUntil([&] { return m_relay->Outstanding() == 1 && m_relay->HeldReplies() == 1; }, 30000));
    }
    int Said(const std::string& text)
    {
        return static_cast<int>(std::count(Windows().said.begin(), Windows().said.end(), text));
    }
    int SaidStartingWith(const std::string& text)
    {
        return static_cast<int>(std::count_if(Windows().said.begin(), Windows().said.end(),
                                              [&](const std::string& s) { return s.rfind(text, 0) == 0; }));
    }
    std::string Told()
    {
        std::string all;
        for (const std::string& text : Windows().Announced())
            all += text + "\n";
        return all;
    }

    testsupport::TempDir m_dir;
};

struct LateCase {
    const char* name;
    int holdMs;
};

class RepliesThatTurnLate : public PacedLink, public ::testing::WithParamInterface<LateCase> {};

} // namespace

// The device answered at once; now every reply is held back seconds. The
// program waits for each reply before it asks again (never two requests at
// the device at once), takes each late reply as its own request's answer (a
// read-back asked meanwhile shows the device's value), never says that the
// device does not respond while its replies come, and the operator's Stop
// is the next request to reach the device, sent once; the spectrum shown
// after it is the device's own.
TEST_P(RepliesThatTurnLate, AreWaitedForOneAtATimeAndTheStopGoesNextOnce)
{
    const milliseconds hold{GetParam().holdMs};
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay());
    ASSERT_NO_FATAL_FAILURE(Acquire());
    const std::size_t said = Windows().said.size();
    const std::size_t slowFrom = m_relay->Passages().size();
    m_relay->HoldReplies(hold);
    m_relay->ResetMost();
    ASSERT_TRUE(PumpUntil([&] { return RepliesSince(slowFrom) >= 2; }, 60000)) << "late replies come";

    bool done = false;
    bool answered = false;
    std::string raw;
    Session().AskReadbackOf("TPEA=?;", false, [&](const CReadbackAnswer& answer) {
        done = true;
        answered = answer.Answered();
        raw = answer.raw;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }, 60000));
    EXPECT_TRUE(answered) << "the read-back's late answer is its own";
    EXPECT_NE(raw.find("TPEA=" + Model().Config("TPEA")), std::string::npos) << raw;

    ASSERT_NO_FATAL_FAILURE(WaitForARequestAtTheDevice());
    const std::size_t pressedAt = m_relay->Passages().size();
    const auto pressed = ReplyRelay::Clock::now();
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled() && Settled(); }, 120000))
        << "the stop was carried out";

    std::vector<ReplyRelay::Passage> passages = m_relay->Passages();
    passages.erase(passages.begin(), passages.begin() + static_cast<std::ptrdiff_t>(pressedAt));
    const auto firstRequest = std::find_if(passages.begin(), passages.end(), [](const auto& p) { return p.request; });
    ASSERT_NE(firstRequest, passages.end());
    EXPECT_TRUE(IsRequest(*firstRequest, PID_REQ_DISABLE_MCA)) << "the stop was the next request";
    const long stops = std::count_if(passages.begin(), passages.end(),
                                     [](const auto& p) { return IsRequest(p, PID_REQ_DISABLE_MCA); });
    EXPECT_EQ(stops, 1) << "the device was told to stop once";
    EXPECT_EQ(m_relay->MostOutstanding(), 1) << "requests at the device at once";
    std::vector<std::string> saidSince(Windows().said.begin() + static_cast<std::ptrdiff_t>(said), Windows().said.end());
    EXPECT_EQ(std::count(saidSince.begin(), saidSince.end(), CAcqSession::kNotRespondingText), 0);
    EXPECT_FALSE(Session().DeviceNotResponding());
    EXPECT_TRUE(LiveEqualsDevice()) << "the final spectrum is the device's";
    std::printf("replies %lld ms late: at most %d request(s) at the device at once; the stop reached it %.1f s after "
                "it was given, sent %ld time(s)\n",
                static_cast<long long>(hold.count()), m_relay->MostOutstanding(),
                Seconds(firstRequest->at - pressed), stops);
}

INSTANTIATE_TEST_SUITE_P(HeldBackByARelay, RepliesThatTurnLate,
                         ::testing::Values(LateCase{"ThreeSeconds", 3000}, LateCase{"FiveSeconds", 5000}),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// Replies two seconds late, acquiring: Delete Data six times and then F3.
// Four clears are carried out and the two beyond them refused with a word;
// the Stop is never refused, and the acquisition ends.
TEST_F(PacedLink, AStopIsNeverRefusedHoweverManyCommandsWait)
{
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay());
    ASSERT_NO_FATAL_FAILURE(Acquire());
    m_relay->HoldReplies(milliseconds(2000));
    ASSERT_NO_FATAL_FAILURE(WaitForARequestAtTheDevice());
    const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
    for (int i = 0; i < 6; ++i)
        Session().OperatorClear();
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled() && Settled(); }, 120000))
        << "the stop was carried out";
    EXPECT_EQ(SaidStartingWith("Start/Stop Acquisition was not carried out"), 0);
    const int refused = SaidStartingWith("Delete Data was not carried out");
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS_CLEAR") - clears + refused, 6) << "each clear carried out or refused";
    EXPECT_GT(refused, 0) << "the commands beyond those that may wait are refused";
}

// The operator sees the acquisition running and presses Delete Data, then
// F3 to stop it. Replies are late, and by the time the stop's turn comes the
// device has ended the acquisition at its preset. F3 stops, as it meant
// when pressed: no new acquisition is started.
TEST_F(PacedLink, AStopGivenWhileAcquiringNeverStartsAnAcquisition)
{
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(1));
    Configure("PRET=3;");
    ASSERT_NO_FATAL_FAILURE(Acquire());
    m_relay->HoldReplies(milliseconds(4000));
    ASSERT_NO_FATAL_FAILURE(WaitForARequestAtTheDevice());
    const int starts = Requests("REQ_ENABLE_MCA");
    Session().OperatorClear();
    Session().OperatorStartStop();
    // The clear's turn came, the device counted to its preset after it and
    // stopped by itself, and the stop was carried out after that.
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_DISABLE_MCA") > 0 && Settled(); }, 120000));
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), starts) << "a start went";
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_FALSE(Windows().startItemStops);
}

namespace {

struct ReplacedCase {
    const char* name;
    int model;
    std::uint32_t serial;
    // What the operator is told of the unit answering.
    const char* told;
};

class AUnitReplacedWhileCommandsWait : public PacedLink, public ::testing::WithParamInterface<ReplacedCase> {};

} // namespace

// Acquiring with replies 1.5 s late: the unit is replaced by another (or
// restarted: its counts at zero, stopped), and the operator, not knowing
// yet, presses Delete Data, Delete Data and F3. The unit answering now gets
// at most the first clear (which had gone before it could be known), never
// the rest nor a start; the operator is told which commands were not carried
// out, and a save afterwards holds what the program kept, named for the unit
// it came from. The asking never stops while the unit answers.
TEST_P(AUnitReplacedWhileCommandsWait, GetsNoneOfTheCommandsGivenBeforeItWasKnown)
{
    const ReplacedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay());
    ASSERT_NO_FATAL_FAILURE(Acquire());
    m_relay->HoldReplies(milliseconds(1500));
    ASSERT_NO_FATAL_FAILURE(WaitForARequestAtTheDevice());
    // Replaced while the reply of the request it had is on its way back.
    m_relay->HoldRequests(true);
    const std::uint16_t port = Device().Udp(0)->Port();
    m_device.reset();
    StartDevice(UdpUnit(c.model, c.serial, 20, port));
    m_relay->HoldRequests(false);
    const std::size_t replacedAt = m_relay->Passages().size();
    const ReplyRelay::Clock::time_point replaced = ReplyRelay::Clock::now();

    Session().OperatorClear();
    Session().OperatorClear();
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty() && Settled(); }, 120000))
        << "the operator is told";
    EXPECT_NE(Told().find(c.told), std::string::npos) << Told();
    EXPECT_LE(Requests("REQ_SPECTRUM_STATUS_CLEAR"), 1) << "clears carried out on the unit answering now";
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), 0) << "a start carried out on the unit answering now";
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_NE(Told().find("given for S/N 21001 and not carried out: "), std::string::npos) << Told();
    EXPECT_NE(Told().find("Start/Stop Acquisition."), std::string::npos) << Told();

    // A save holds what the program kept, named for the unit it came from.
    const std::string path = m_dir.File("kept.mca");
    ASSERT_TRUE(SaveDeviceSpectrumNow(path)) << "the kept data were not saved: " << Windows().status;
    const std::string file = testsupport::ReadFile(path);
    EXPECT_NE(file.find("SERIAL_NUMBER - 21001"), std::string::npos) << file.substr(0, 400);
    if (c.serial != kSerial) {
        EXPECT_EQ(file.find(std::to_string(c.serial)), std::string::npos) << "named for the unit answering now";
    }

    // Never a pause longer than a few of the device's reply times while it
    // answers (a reply held back 1.5 s, and a data period), from its restart
    // on.
    const std::vector<ReplyRelay::Passage> passages = m_relay->Passages();
    ReplyRelay::Clock::duration longest{};
    ReplyRelay::Clock::time_point last = replaced;
    for (std::size_t i = replacedAt; i < passages.size(); ++i) {
        if (!passages[i].request)
            continue;
        longest = std::max(longest, passages[i].at - last);
        last = passages[i].at;
    }
    EXPECT_LT(Seconds(longest), 3 * 1.5 + 0.5) << "the asking stopped";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheSameAddress, AUnitReplacedWhileCommandsWait,
    ::testing::Values(ReplacedCase{"AnotherUnit", MODEL_VN2, 55555, "VN2 S/N 55555"},
                      ReplacedCase{"TheSameUnitRestarted", MODEL_TQ4, kSerial, "restarted"}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

// Every clear is lost on the way to the device: it never clears. The
// program sees that from the statuses after it (more counted than the device
// can have counted since the clear went, however long its reply was waited
// for), sends the clear again twice, and then tells the operator that the
// device did not clear its data; it never takes the device for restarted.
TEST_F(PacedLink, AClearTheDeviceNeverGetsIsSentAgainTwiceThenTold)
{
    constexpr double kScale = 20;
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(kScale));
    ASSERT_NO_FATAL_FAILURE(Acquire());
    // Counting for a while: more than a lost clear's reply is waited for.
    ASSERT_TRUE(PumpUntil([&] { return DeviceSeconds() >= 10 * kScale; }, 60000));
    PutFaults("lose@SPECTRUM_STATUS_CLEAR=100%");
    const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
    Session().OperatorClear();
    ASSERT_TRUE(PumpUntil([&] { return Said(CAcquisition::kNotClearedText) > 0; }, 120000))
        << "the operator is told that the clear did not happen";
    std::string wire;
    for (const std::string& line : RequestLines())
        wire += line + "\n";
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS_CLEAR") - clears, 3) << "sent, then sent again twice\n" << wire;
    EXPECT_TRUE(Windows().announcements.empty()) << Told();
    PutFaults("");
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling()) << "the device counts on, and is polled";
}

// A configuration in three parts is on its way, each reply late, when the
// operator stops: the stop goes right after the part under way, before the
// parts left.
TEST_F(PacedLink, TheOperatorsStopGoesBetweenThePartsOfAConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay());
    ASSERT_NO_FATAL_FAILURE(Acquire());
    m_relay->HoldReplies(milliseconds(1000));
    const std::size_t from = RequestLines().size();
    const auto sent = [&](const std::string& prefix) {
        const std::vector<std::string> lines = RequestLines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    Session().EnqueueConfiguration({{"PRET=100;", false}, {"PRET=200;", false}, {"PRET=300;", false}});
    ASSERT_TRUE(PumpUntil([&] { return sent("REQ_CONFIG_TEXT") >= 0; }, 30000)) << "the first part went";
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled() && Settled(); }, 120000));
    std::string wire;
    const std::vector<std::string> lines = RequestLines();
    for (std::size_t i = from; i < lines.size(); ++i)
        wire += lines[i] + "\n";
    ASSERT_GE(sent("REQ_DISABLE_MCA"), 0) << wire;
    ASSERT_GE(sent("REQ_CONFIG_TEXT \"PRET=300;\""), 0) << "the parts left went after the stop\n" << wire;
    EXPECT_LT(sent("REQ_DISABLE_MCA"), sent("REQ_CONFIG_TEXT \"PRET=200;\"")) << wire;
}
