// A clear, a start or a stop of this program lost on the way to the device,
// or its reply lost on the way back, once or every time it is asked: none
// of it is a restart of the device. The operator presses Delete Data, Start,
// and Delete Data again while it acquires, then Stop, as a script of cycles
// does; the device (the simulator, never restarted) is reached through a
// relay on loopback UDP that loses what the case picks. The program tells no
// restart, holds no data, keeps asking the device, and the next start is
// carried out.
#include "tests/device/SessionRig.h"
#include "tests/support/ReplyRelay.h"

#include <memory>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

enum class Lost { Request, Reply };

struct LostMomentCase {
    const char* name;
    // The request of the moment, and whether it or its reply is lost.
    DppPid request;
    Lost lost;
    // Every time it is asked while the moment lasts (else only the first).
    bool everyTime;
};

class LostMoment : public SessionTest, public ::testing::WithParamInterface<LostMomentCase> {
protected:
    // The unit, the relay before it, and the session connected through the
    // relay while it loses nothing; an acquisition has run and stopped, so
    // that the program knows how fast the device counts.
    void ConnectAndAcquireOnce()
    {
        ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(UdpUnit(MODEL_TQ4, kSerial)));
        Session().OperatorStartStop();
        ASSERT_NO_FATAL_FAILURE(SeePolls(3));
        ASSERT_EQ(State(), ACQ_ACQUIRING);
        Session().OperatorStartStop();
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000));
    }
    // The device has received `count` more of the data timer's polls, and
    // nothing else waits.
    void SeePolls(int count)
    {
        const int polls = Polls();
        ASSERT_TRUE(PumpUntil([&] { return Polls() >= polls + count && Settled(); }, 90000))
            << "the device is no longer asked: " << Polls() - polls << " polls";
    }
    int Polls() { return Requests("REQ_SPECTRUM_STATUS") + Requests("REQ_STATUS"); }
    // Nothing the operator was told or the session's listeners heard says
    // that the device restarted, and no data are held for it.
    void ExpectNoRestartTold(const std::string& when)
    {
        for (const DeviceLoss loss : Windows().losses)
            EXPECT_NE(loss, DeviceLoss::Restarted) << when;
        for (const std::string& text : Windows().Announced()) {
            EXPECT_EQ(text.find("restarted"), std::string::npos) << when << ": " << text;
            EXPECT_EQ(text.find("Delete them"), std::string::npos) << when << ": " << text;
        }
        EXPECT_EQ(Windows().status.find("restarted"), std::string::npos) << when << ": " << Windows().status;
    }
};

} // namespace

TEST_P(LostMoment, IsNoRestartAndTheNextStartIsCarriedOut)
{
    const LostMomentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndAcquireOnce());
    const std::size_t toldBefore = Windows().announcements.size();

    // The moment: what the case picks is lost from now on (the first only,
    // or every time).
    const auto picks = [c, first = true](std::uint8_t pid1, std::uint8_t pid2) mutable {
        if (pid1 != c.request.pid1 || pid2 != c.request.pid2 || !(first || c.everyTime))
            return false;
        first = false;
        return true;
    };
    if (c.lost == Lost::Request)
        m_relay->LoseRequests(picks);
    else
        m_relay->LoseRepliesTo(picks);
    Session().OperatorClear();
    Session().OperatorStartStop();
    Session().OperatorClear();
    ASSERT_NO_FATAL_FAILURE(SeePolls(4));
    ExpectNoRestartTold("after Delete Data, Start and Delete Data");
    // The start is asked again until the device has it; one that never
    // reached it is not taken to acquire, and the panes say so.
    const bool startNeverWent = c.request == PID_REQ_ENABLE_MCA && c.lost == Lost::Request && c.everyTime;
    EXPECT_EQ(Model().McaEnabled(), !startNeverWent);
    EXPECT_EQ(State(), startNeverWent ? ACQ_STOPPED : ACQ_ACQUIRING);
    if (startNeverWent) {
        EXPECT_NE(Windows().status.find("cquisition stopped..."), std::string::npos) << Windows().status;
    }
    if (State() == ACQ_ACQUIRING)
        Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 90000)) << "the stop ended";
    m_relay->LoseRequests({});
    m_relay->LoseRepliesTo({});
    ExpectNoRestartTold("after the stop");

    // The next start is carried out, and the device is polled.
    const std::size_t told = Windows().announcements.size();
    const int starts = Requests("REQ_ENABLE_MCA");
    Session().OperatorStartStop();
    ASSERT_NO_FATAL_FAILURE(SeePolls(3));
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_EQ(Windows().status, "Acquisition started...");
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), starts + 1);
    EXPECT_TRUE(Model().McaEnabled());
    EXPECT_EQ(Windows().announcements.size(), told) << "the start was refused: " << Windows().Announced(told);
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000));
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_TRUE(LiveEqualsDevice());
    ExpectNoRestartTold("at the end");
    // What the operator was told at the moment is only what was lost.
    for (std::size_t i = toldBefore; i < Windows().announcements.size(); ++i)
        EXPECT_NE(Windows().Announced(i).find("final spectrum did not come"), std::string::npos)
            << Windows().Announced(i);
}

INSTANTIATE_TEST_SUITE_P(
    OverALossyLink, LostMoment,
    ::testing::Values(LostMomentCase{"TheClear", PID_REQ_SPECTRUM_STATUS_CLEAR, Lost::Request, false},
                      LostMomentCase{"EveryClear", PID_REQ_SPECTRUM_STATUS_CLEAR, Lost::Request, true},
                      LostMomentCase{"TheClearsReply", PID_REQ_SPECTRUM_STATUS_CLEAR, Lost::Reply, false},
                      LostMomentCase{"EveryClearsReply", PID_REQ_SPECTRUM_STATUS_CLEAR, Lost::Reply, true},
                      LostMomentCase{"TheStart", PID_REQ_ENABLE_MCA, Lost::Request, false},
                      LostMomentCase{"EveryStart", PID_REQ_ENABLE_MCA, Lost::Request, true},
                      LostMomentCase{"TheStartsReply", PID_REQ_ENABLE_MCA, Lost::Reply, false},
                      LostMomentCase{"EveryStartsReply", PID_REQ_ENABLE_MCA, Lost::Reply, true},
                      LostMomentCase{"TheStop", PID_REQ_DISABLE_MCA, Lost::Request, false},
                      LostMomentCase{"EveryStop", PID_REQ_DISABLE_MCA, Lost::Request, true},
                      LostMomentCase{"TheStopsReply", PID_REQ_DISABLE_MCA, Lost::Reply, false},
                      LostMomentCase{"EveryStopsReply", PID_REQ_DISABLE_MCA, Lost::Reply, true}),
    [](const ::testing::TestParamInfo<LostMomentCase>& info) { return std::string(info.param.name); });
