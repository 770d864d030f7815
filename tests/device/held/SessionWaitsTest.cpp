// What waits for the device waits for its own request's answer: identical
// replies that come farther apart than the network's copies each answer
// their own request; a read-back's asker holds a ticket that waits as long
// as the link's replies take, has its answer's text, or says that none
// came; the operator's commands pressed while the session waits follow in
// the order pressed, up to a bound, and the one past it is refused with its
// reason. The simulator runs in-process over loopback UDP or a
// pseudo-terminal; where the test must time the replies itself, a device of
// its own answers over real UDP.
#include "tests/device/SessionRig.h"

#include "sim/FaultPlan.h"
#include "sim/PacketCodec.h"
#include "tests/support/FakeUdpDevice.h"

#include <QTimer>

#include <string>
#include <vector>

using namespace sessiontest;

namespace {

constexpr std::uint32_t kSerial = 21001;
constexpr int kBaud = 921600;

class Waits : public SessionTest {
protected:
    void PutFaults(const std::string& spec)
    {
        sim::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << error;
        Device().Faults() = plan;
    }
    void ConnectUdpUnit(const std::string& faults = "")
    {
        sim::SimOptions o;
        o.serial = kSerial;
        o.serialGiven = true;
        o.timeScale = 20;
        o.fault = faults;
        StartDevice(o);
        ConnectUdp();
    }

    testsupport::TempDir m_dir;
};

// A status of 64 bytes from unit kSerial, at rest.
std::vector<std::uint8_t> RestingStatus()
{
    std::vector<std::uint8_t> s(DPP_STATUS_SIZE, 0);
    for (int i = 0; i < 4; ++i)
        s[DPP_STATUS_SERIAL + i] = static_cast<BYTE>(kSerial >> (8 * i));
    s[DPP_STATUS_ACC_100MS] = 50;
    s[DPP_STATUS_DEVICE_TYPE] = DPP_TYPE_TQ4;
    return s;
}

} // namespace

// A device at rest answers two status requests asked at once with the same
// bytes. Where the second answer comes well after the first (150 ms), it is
// the device's answer to the second request, decoded as such; where it comes
// right behind it, it is the network's copy, left aside.
TEST_F(Waits, IdenticalRepliesFartherApartThanACopyEachAnswerTheirOwnRequest)
{
    testsupport::FakeUdpDevice fake;
    ASSERT_TRUE(fake.IsOpen());
    ConnectUdp(fake.Port());
    rig->Profile().data_refresh = 20000; // the test answers every request itself
    const std::vector<std::uint8_t> reply = sim::PacketCodec::Encode(0x80, 0x01, RestingStatus());
    const std::uint16_t to = rig->socketLink.LocalAddress().port;
    const struct {
        const char* what;
        int apartMs;
        unsigned decoded;
    } cases[] = {{"farther apart than a copy", 150, 2}, {"right behind it", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CAcqSession::ReplyCounts before = Session().Replies();
        Session().SendRequest(REQ_STATUS);
        Session().SendRequest(REQ_STATUS);
        fake.Send(reply, to);
        ASSERT_TRUE(PumpUntil([&] { return Session().Replies().replies > before.replies; }, 5000));
        if (c.apartMs > 0) {
            bool sent = false;
            QTimer::singleShot(c.apartMs, [&] {
                fake.Send(reply, to);
                sent = true;
            });
            ASSERT_TRUE(PumpUntil([&] { return sent; }, 5000));
        } else {
            fake.Send(reply, to);
        }
        ASSERT_TRUE(PumpUntil([&] { return Session().Replies().replies >= before.replies + 2; }, 5000));
        EXPECT_EQ(Session().Replies().statuses - before.statuses, c.decoded);
        EXPECT_EQ(Session().Replies().leftAside - before.leftAside, 2 - c.decoded);
        fake.Received();
    }
}

// Every read-back's answer 1.5 s on the way: a ticket waits for its own
// request's answer and has its text; the queries asked decide which answer
// is whose. A ticket dropped before the answer came gives its request up:
// the answer is left aside, nobody is called. Without an answer at all the
// ticket says so once the time polling tolerates has passed; without a
// device nothing is asked.
TEST_F(Waits, AReadBackTicketWaitsForItsOwnAnswerOrSaysThatNoneCame)
{
    ConnectUdpUnit("delay@READBACK=1500ms");
    {
        CReadbackTicket mcac = Session().AskReadbackTicketOf("MCAC=?;", false);
        CReadbackTicket tpea = Session().AskReadbackTicketOf("TPEA=?;", false);
        ASSERT_TRUE(tpea.Asked());
        EXPECT_EQ(tpea.Wait(), CReadbackTicket::Outcome::Answered);
        EXPECT_EQ(tpea.Answer().rfind("TPEA=", 0), 0u) << tpea.Answer();
        EXPECT_EQ(mcac.Wait(), CReadbackTicket::Outcome::Answered);
        EXPECT_EQ(mcac.Answer(), "MCAC=" + Model().Config("MCAC") + ";");
    }

    const unsigned leftAside = Session().Replies().leftAside;
    {
        CReadbackTicket dropped = Session().AskReadbackTicketOf("TPEA=?;", false);
        ASSERT_TRUE(dropped.Asked());
    }
    CReadbackTicket after = Session().AskReadbackTicketOf("MCAC=?;", false);
    EXPECT_EQ(after.Wait(), CReadbackTicket::Outcome::Answered);
    EXPECT_EQ(after.Answer(), "MCAC=" + Model().Config("MCAC") + ";") << "the next asker gets its own answer";
    EXPECT_EQ(Session().Replies().leftAside, leftAside + 1) << "the dropped ticket's answer";

    PutFaults("noreply@READBACK=100%");
    CReadbackTicket unanswered = Session().AskReadbackTicket(REQ_READBACK_STANDARD, true);
    EXPECT_EQ(unanswered.Wait(), CReadbackTicket::Outcome::Lost);
    EXPECT_TRUE(unanswered.Lost());
    EXPECT_EQ(unanswered.Answer(), "");

    Session().CloseAllLinks();
    rig->connected = 0;
    CReadbackTicket none = Session().AskReadbackTicketOf("TPEA=?;", false);
    EXPECT_FALSE(none.Asked());
    EXPECT_EQ(none.Wait(), CReadbackTicket::Outcome::Lost);
}

// Over the serial line every spectrum reply is lost: the operator's stop
// waits for the device's final spectrum. Five commands pressed meanwhile:
// the first four are carried out once the stop has ended, in the order
// pressed (a start, Delete Data, a stop, Delete Data), the fifth is refused
// with its reason.
TEST_F(Waits, CommandsPressedDuringAWaitFollowInTheirOrderUpToABound)
{
    sim::SimOptions o;
    o.serial = kSerial;
    o.serialGiven = true;
    o.timeScale = 20;
    o.pty = m_dir.File("ttyDPP");
    o.baud = kBaud;
    StartDevice(o);
    ConnectSerial(o.pty, kBaud);
    Session().ToggleAcquisition();
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
    PutFaults("drop@SPECTRUM_STATUS=100%");

    std::vector<std::string> told;
    bool pressed = false;
    QTimer::singleShot(500, [&] {
        const auto press = [&](void (CAcqSession::*command)()) {
            (Session().*command)();
            told.push_back(Windows().status);
        };
        press(&CAcqSession::OperatorStartStop);
        press(&CAcqSession::OperatorClear);
        press(&CAcqSession::OperatorStartStop);
        press(&CAcqSession::OperatorClear);
        press(&CAcqSession::OperatorClear);
        pressed = true;
    });
    Session().OperatorStartStop();
    ASSERT_TRUE(pressed) << "pressed while the stop waited";
    EXPECT_EQ(told, (std::vector<std::string>{"Start/Stop Acquisition follows once the device has answered...",
                                              "Delete Data follows once the device has answered...",
                                              "Start/Stop Acquisition follows once the device has answered...",
                                              "Delete Data follows once the device has answered...",
                                              "Delete Data was not carried out: the program is still waiting for "
                                              "the device."}));
    EXPECT_EQ(State(), ACQ_STOPPED) << "the stop ended whole";
    const std::size_t from = RequestLines().size();
    PutFaults("");

    // What the device heard from here on, of the four commands' requests.
    const auto heard = [&] {
        std::vector<std::string> kinds;
        const std::vector<std::string> lines = RequestLines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const std::string kind = lines[i].substr(0, lines[i].find(' '));
            if (kind == "REQ_ENABLE_MCA" || kind == "REQ_SPECTRUM_STATUS_CLEAR"
                || (kind == "REQ_DISABLE_MCA" && (kinds.empty() || kinds.back() != kind)))
                kinds.push_back(kind);
        }
        return kinds;
    };
    const std::vector<std::string> order{"REQ_ENABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR", "REQ_DISABLE_MCA",
                                         "REQ_SPECTRUM_STATUS_CLEAR"};
    ASSERT_TRUE(PumpUntil([&] { return heard().size() >= order.size(); }, 20000));
    EXPECT_EQ(heard(), order);
    EXPECT_EQ(State(), ACQ_STOPPED);
}
