// The link on its own, over loopback UDP to a device of the test's own
// that answers when and how the test says: one request at a time, a reply
// answers the request in flight only when it is of its kind (a read-back
// only when it carries the keys asked), a copy of a reply is no answer to
// the next request, a reply given up is waited out before a request it
// could answer goes, and the reply window follows how long this link's
// replies take.
#include "device/LinkChannel.h"

#include "core/AppMessages.h"
#include "device/DeviceState.h"
#include "device/DppConstants.h"
#include "device/LinkTypes.h"
#include "platform/Clock.h"
#include "platform/Wait.h"
#include "sim/PacketCodec.h"
#include "tests/support/FakeUdpDevice.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::PumpUntil;

namespace {

class Link : public ::testing::Test, public CLinkChannel::IListener {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.IsOpen());
        CDppSocket& socket = state.socketLink;
        ASSERT_EQ(socket.OpenSocket(owner.GetSafeHwnd()), 1);
        socket.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
        socket.m_nDevicePort = device.Port();
        state.nLinkType = LINK_ETHERNET;
        state.bConnected = 1;
        channel.UseLink(LINK_ETHERNET, 0);
    }

    // The session's part: what the link tells. A reply the test calls
    // another's leaves the request owed its own, as the session finds a
    // reply out of its place.
    void Answered(const CLinkChannel::Request& request, const CLinkChannel::Reply& reply) override
    {
        answers.push_back({request.kind, reply.kind, reply.readback});
        if (reply.kind == RPL_STATUS && reply.packet->DATA[0] == kAnothersMarker)
            channel.StillOwed(request);
    }
    void Unanswered(const CLinkChannel::Request& request) override { unanswered.push_back(request.kind); }
    void Heard() override {}
    void Ready() override { ++ready; }

    // Sends a request of the table once the link is ready for it.
    void Ask(int kind, const std::string& pending = {})
    {
        ASSERT_TRUE(PumpUntil([&] { return channel.IsReady(); }, 5000)) << "the link settles";
        state.strPendingConfig = pending;
        ASSERT_TRUE(state.packetBuilder.BuildRequest(state.packetIo.m_txPacket, kind));
        ASSERT_TRUE(channel.Send(kind, 0));
        ASSERT_TRUE(PumpUntil([&] { return !device.Received().empty(); }, 5000)) << "the request went";
    }
    void Reply(const std::vector<std::uint8_t>& packet) { device.Send(packet, state.socketLink.LocalAddress().port); }
    static std::vector<std::uint8_t> Status(std::uint8_t marker)
    {
        std::vector<std::uint8_t> data(DPP_STATUS_SIZE, 0);
        data[0] = marker;
        return sim::PacketCodec::Encode(PID_RPL_STATUS.pid1, PID_RPL_STATUS.pid2, data);
    }
    static std::vector<std::uint8_t> Readback(const std::string& text)
    {
        return sim::PacketCodec::Encode(PID_RPL_CONFIG_READBACK.pid1, PID_RPL_CONFIG_READBACK.pid2,
                                        std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    bool AnsweredCount(std::size_t n) const { return answers.size() >= n; }
    // A status with this marker is another request's reply.
    static constexpr std::uint8_t kAnothersMarker = 0xA5;

    struct Answer {
        int request;
        unsigned reply;
        std::string readback;
    };
    CSProfile* profile = nullptr;
    CDeviceState state{profile};
    // The socket's owner: the channel is fed its notices as the session
    // feeds them.
    struct SocketOwner : platform::MsgTarget {
        CLinkChannel* channel = nullptr;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
        {
            if (msg == WM_SOCKET_DATA && channel)
                channel->OnSocketReadable();
            return 0;
        }
    } owner;
    CLinkChannel channel{state, *this};
    testsupport::FakeUdpDevice device;
    std::vector<Answer> answers;
    std::vector<int> unanswered;
    int ready = 0;

    struct Wire {
        Wire(SocketOwner& o, CLinkChannel& c) { o.channel = &c; }
    } wire{owner, channel};
};

} // namespace

TEST_F(Link, OneRequestAtATimeAndOnlyAReplyOfItsKindAnswersIt)
{
    Ask(REQ_STATUS);
    EXPECT_TRUE(channel.InFlight());
    EXPECT_FALSE(channel.Send(REQ_STATUS, 0)) << "the next request waits";
    // An acknowledge is no status.
    Reply(sim::PacketCodec::Encode(0xFF, DPP_ACK_OK, {}));
    platform::PumpWait(50);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(channel.InFlight());
    Reply(Status(1));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));
    EXPECT_EQ(answers[0].request, REQ_STATUS);
    EXPECT_EQ(answers[0].reply, RPL_STATUS);
    EXPECT_FALSE(channel.InFlight());
}

TEST_F(Link, AReadBackAnswersOnlyAQueryThatAskedForItsKeys)
{
    Ask(REQ_READBACK_PENDING, "TPEA=?;GAIN=?;");
    Reply(Readback("PRET=3;"));
    platform::PumpWait(50);
    EXPECT_TRUE(answers.empty()) << "another query's answer";
    Reply(Readback("TPEA=1.6;GAIN=20;"));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));
    EXPECT_EQ(answers[0].readback, "TPEA=1.6;GAIN=20;");
}

// The network doubles a reply: its copy, right behind it, is read before
// the next request goes, and answers nothing.
TEST_F(Link, ACopyOfAReplyIsNoAnswerToTheNextRequest)
{
    Ask(REQ_STATUS);
    Reply(Status(1));
    Reply(Status(1));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));
    Ask(REQ_STATUS);
    platform::PumpWait(200);
    EXPECT_EQ(answers.size(), 1u) << "the copy did not answer the second request";
    Reply(Status(2));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(2); }, 5000));
}

// A reply that comes late, long after the replies before it took, is still
// its own request's answer (nothing else was sent meanwhile), and the window
// learns from it: the next request's reply is expected that late.
TEST_F(Link, AReplyThatTurnsLateAnswersItsRequestAndTeachesTheWindow)
{
    Ask(REQ_STATUS);
    const std::int64_t firstSent = platform::MonotonicMicros();
    Reply(Status(1));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));
    const std::int64_t fastTrip = platform::MonotonicMicros() - firstSent;

    Ask(REQ_STATUS);
    // Late: ten times what the first reply took, and a second more.
    const std::int64_t lateMicros = 10 * fastTrip + 1000000;
    const std::int64_t sent = platform::MonotonicMicros();
    EXPECT_LT(channel.WindowMicros(), lateMicros) << "a fast link expects its replies soon";
    ASSERT_TRUE(PumpUntil([&] { return platform::MonotonicMicros() - sent >= lateMicros; }, 30000));
    EXPECT_TRUE(channel.InFlight()) << "the request is still owed its reply";
    EXPECT_FALSE(channel.Send(REQ_STATUS, 0)) << "nothing else goes meanwhile";
    Reply(Status(2));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(2); }, 5000));
    EXPECT_TRUE(unanswered.empty());
    EXPECT_GE(channel.WindowMicros(), lateMicros) << "the window takes such a reply";
}

// A request whose reply never comes is lost once it has been owed long
// enough; a reply of its kind that comes later still answers no request of
// the same kind, and a request of another kind may go meanwhile.
TEST_F(Link, AReplyLostIsWaitedOutBeforeARequestItCouldAnswer)
{
    Ask(REQ_STATUS);
    Reply(Status(1));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));

    Ask(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return !unanswered.empty(); }, 30000));
    EXPECT_TRUE(channel.LateReplyPossible(RPL_STATUS));
    EXPECT_FALSE(channel.LateReplyPossible(RPL_SPECTRUM)) << "a request of another kind may go";
    // The late reply comes.
    Reply(Status(2));
    ASSERT_TRUE(PumpUntil([&] { return !channel.LateReplyPossible(RPL_STATUS); }, 5000));
    EXPECT_EQ(answers.size(), 1u) << "it answered nothing";
}

// The reply taken for a request's answer turns out to be another's, come
// late (after the request's window had passed): the request is owed its own
// reply for one more window from then, and the reply that comes within it
// is its answer.
TEST_F(Link, ARequestWhoseReplyWasAnothersIsOwedItsOwnForAWindowMore)
{
    // Replies a second late: the link learns to expect them late.
    Ask(REQ_STATUS);
    const std::int64_t firstSent = platform::MonotonicMicros();
    ASSERT_TRUE(PumpUntil([&] { return platform::MonotonicMicros() - firstSent >= 1000000; }, 30000));
    Reply(Status(1));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(1); }, 5000));

    Ask(REQ_STATUS);
    const std::int64_t sent = channel.Current().sentMicros;
    const std::int64_t window = channel.Current().windowMicros;
    ASSERT_TRUE(PumpUntil([&] { return platform::MonotonicMicros() - sent >= window; }, 30000));
    ASSERT_TRUE(channel.InFlight()) << "still owed its reply";
    Reply(Status(kAnothersMarker));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(2); }, 5000));
    const std::int64_t taken = platform::MonotonicMicros();
    EXPECT_TRUE(channel.InFlight()) << "owed its own reply again";
    // Its own, half a window after the other's.
    ASSERT_TRUE(PumpUntil([&] { return platform::MonotonicMicros() - taken >= window / 2; }, 30000));
    Reply(Status(2));
    ASSERT_TRUE(PumpUntil([&] { return AnsweredCount(3) || !unanswered.empty(); }, 30000));
    EXPECT_TRUE(unanswered.empty()) << "given up before its own reply came";
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(channel.InFlight());
}
