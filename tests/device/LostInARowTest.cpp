// Requests and replies lost on a link that still carries the device, seen
// from the outside: the simulator acquires behind a relay on loopback UDP
// that loses what the case picks, as a busy network does. A few lost in a
// row, or one in two for as long as it lasts, is a device that answers: no
// loss of the device is told (nothing that works with it ends), the polling
// goes on, and from the first loss until the device answers again it reads
// as silent without a break. A device that stays silent for longer than it
// may is told not to respond, once, and is seen answering again. A start
// whose reply was lost is asked again, but not once a stop came first.
#include "tests/device/SessionRig.h"
#include "tests/support/ReplyRelay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace sessiontest;
using std::chrono::steady_clock;

namespace {

// Which of the requests after the loss begins are lost (or whose replies
// are), counting from 0; whether it is over.
struct LossPattern {
    std::function<bool(int n, steady_clock::duration since)> lost;
    std::function<bool(int n, steady_clock::duration since)> over;
};

struct InARowCase {
    const char* name;
    // The requests are lost, or their replies.
    bool replies;
    LossPattern pattern;
    // The device is told not to respond (once; it answers again after).
    bool notResponding;
    // The silences it reads as while the losses last (-1: not counted).
    int silences;
};

void PrintTo(const InARowCase& c, std::ostream* os)
{
    *os << c.name;
}

LossPattern FirstInARow(int count)
{
    return {[count](int n, steady_clock::duration) { return n < count; },
            [count](int n, steady_clock::duration) { return n >= count + 3; }};
}

LossPattern EveryOther(int count)
{
    return {[count](int n, steady_clock::duration) { return n < 2 * count && n % 2 == 0; },
            [count](int n, steady_clock::duration) { return n >= 2 * count + 3; }};
}

LossPattern EveryOneFor(std::chrono::seconds span)
{
    return {[span](int, steady_clock::duration since) { return since < span; },
            [span](int, steady_clock::duration since) { return since >= span + std::chrono::seconds(3); }};
}

class LostInARow : public SessionTest, public ::testing::WithParamInterface<InARowCase> {
protected:
    // The unit acquiring behind the relay, which loses nothing yet.
    void ConnectAndAcquire()
    {
        ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(UdpUnit(MODEL_TQ4, kSerial)));
        Session().ToggleAcquisition();
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 3 && Settled(); }, 30000));
        ASSERT_EQ(State(), ACQ_ACQUIRING);
    }
};

} // namespace

TEST_P(LostInARow, AFewOrOneInTwoIsADeviceThatAnswersAndASilenceLongerThanItMayIsToldOnce)
{
    const InARowCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndAcquire());
    // Counted by the relay's thread, read here only once it is over.
    auto requests = std::make_shared<std::atomic<int>>(0);
    const steady_clock::time_point began = steady_clock::now();
    const auto rule = [requests, began, pattern = c.pattern](std::uint8_t, std::uint8_t) {
        return pattern.lost((*requests)++, steady_clock::now() - began);
    };
    if (c.replies)
        m_relay->LoseRepliesTo(rule);
    else
        m_relay->LoseRequests(rule);

    // Silent from the first loss until the device answers again: each time
    // the reading turns silent a new silence begins.
    int silences = 0;
    bool silent = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const bool now = Session().DeviceSilent();
            silences += now && !silent;
            silent = now;
            return c.pattern.over(requests->load(), steady_clock::now() - began) && !Session().DeviceNotResponding();
        },
        90000))
        << requests->load() << " requests";
    m_relay->LoseRequests({});
    m_relay->LoseRepliesTo({});

    if (c.notResponding) {
        EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::NotResponding}) << "told once";
        EXPECT_TRUE(PumpUntil([&] { return Windows().status == CAcqSession::kAnswersAgainAcquiringText; }, 15000))
            << Windows().status;
    } else {
        EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{}) << "nothing that works with the device ends";
        for (const std::string& said : Windows().said)
            EXPECT_NE(said, CAcqSession::kNotRespondingText);
    }
    if (c.silences >= 0) {
        EXPECT_EQ(silences, c.silences) << "a silence broken before the device answered";
    }
    // The polling goes on, and the live spectrum is the device's.
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2; }, 15000));
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Settled(); }, 60000));
    EXPECT_TRUE(LiveEqualsDevice());
}

INSTANTIATE_TEST_SUITE_P(
    OverALossyLink, LostInARow,
    ::testing::Values(InARowCase{"OneRequest", false, FirstInARow(1), false, 1},
                      InARowCase{"OneReply", true, FirstInARow(1), false, 1},
                      InARowCase{"ThreeRequestsInARow", false, FirstInARow(3), false, 1},
                      InARowCase{"ThreeRepliesInARow", true, FirstInARow(3), false, 1},
                      InARowCase{"EveryOtherRequestTwentyTimes", false, EveryOther(20), false, -1},
                      InARowCase{"EveryOtherReplyTwentyTimes", true, EveryOther(20), false, -1},
                      InARowCase{"EveryRequestForTwelveSeconds", false, EveryOneFor(std::chrono::seconds(12)), true, -1},
                      InARowCase{"EveryReplyForTwelveSeconds", true, EveryOneFor(std::chrono::seconds(12)), true, -1}),
    [](const ::testing::TestParamInfo<InARowCase>& info) { return std::string(info.param.name); });

// The program's own start (a repeat run's) whose reply is lost, and the
// operator's stop given while it waits for that reply: the stop goes before
// the start is asked again, and then the start is not: the device ends
// stopped, as the program shows it.
TEST_F(LostInARow, AStartWhoseReplyWasLostIsNotAskedAgainOnceAStopCameFirst)
{
    ASSERT_NO_FATAL_FAILURE(ConnectThroughRelay(UdpUnit(MODEL_TQ4, kSerial)));
    m_relay->LoseRepliesTo([first = true](std::uint8_t pid1, std::uint8_t pid2) mutable {
        const bool start = pid1 == PID_REQ_ENABLE_MCA.pid1 && pid2 == PID_REQ_ENABLE_MCA.pid2;
        return start && std::exchange(first, false);
    });
    const std::size_t from = RequestLines().size();
    Session().StartStopAcquisition(false);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_ENABLE_MCA") >= 1; }, 15000)) << "the start went";
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && Requests("REQ_DISABLE_MCA") >= 1 && Settled(); },
                          60000));
    const std::vector<std::string> kinds = RequestKindsFrom(from);
    const auto stop = std::find(kinds.begin(), kinds.end(), "REQ_DISABLE_MCA");
    EXPECT_EQ(std::count(stop, kinds.end(), "REQ_ENABLE_MCA"), 0) << ::testing::PrintToString(kinds);
    EXPECT_FALSE(Model().McaEnabled()) << "the device acquires while the program shows it stopped";
    EXPECT_FALSE(Session().IsPolling());
}
