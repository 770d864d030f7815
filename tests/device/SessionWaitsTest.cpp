// What waits for the device waits for its own request's answer: a device
// that stands still answers each request with the same bytes, and each
// answer is its own request's, while the network's copy of a reply answers
// nothing; a read-back's asker holds a ticket that has its own answer's text
// once it came, or says that none came once the link gave the request up;
// the operator's commands given while the device's answers are awaited
// follow in the order given, up to a bound, and the one past it is refused
// with its reason; a wait given as the session goes ends without touching
// it. The simulator runs in-process over loopback UDP or a
// pseudo-terminal; where the test must time the replies itself, a device of
// its own answers over real UDP.
#include "tests/device/SessionRig.h"

#include "sim/FaultPlan.h"
#include "sim/PacketCodec.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

// Slow enough that a spectrum reply keeps the line busy a good while.
constexpr int kSlowBaud = 57600;

class Waits : public SessionTest {
protected:
    void PutFaults(const std::string& spec)
    {
        sim::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << error;
        Device().Faults() = plan;
    }
    sim::SimOptions Unit(const std::string& faults = "")
    {
        sim::SimOptions o;
        o.serial = kSerial;
        o.serialGiven = true;
        o.timeScale = 20;
        o.fault = faults;
        return o;
    }
    // Runs the program's messages until the ticket's answer came or the
    // link gave its request up; false when neither happened.
    static bool Settles(const CReadbackTicket& ticket)
    {
        return PumpUntil([&] { return ticket.Answered() || ticket.Lost(); }, 30000);
    }
    // The device on a pseudo-terminal at `baud`, the session connected to
    // it.
    void StartOnSerial(sim::SimOptions o, int baud)
    {
        o.pty = m_dir.File("ttyDPP");
        o.baud = baud;
        StartDevice(o);
        ConnectSerial(o.pty, baud);
    }
    // The request kinds the device heard from line `from` of its log on.
    std::vector<std::string> KindsFrom(std::size_t from) const
    {
        std::vector<std::string> kinds;
        const std::vector<std::string> lines = RequestLines();
        for (std::size_t i = from; i < lines.size(); ++i)
            kinds.push_back(lines[i].substr(0, lines[i].find(' ')));
        return kinds;
    }
    // Of those, the starts and stops.
    std::vector<std::string> StartsAndStopsFrom(std::size_t from) const
    {
        std::vector<std::string> wire;
        for (const std::string& kind : KindsFrom(from))
            if (kind == "REQ_ENABLE_MCA" || kind == "REQ_DISABLE_MCA")
                wire.push_back(kind);
        return wire;
    }

    testsupport::TempDir m_dir;
};

using Bytes = std::vector<std::uint8_t>;

// A spectrum of 256 channels without a status, each channel `counts`.
Bytes Spectrum(BYTE counts)
{
    Bytes data(256 * 3, 0);
    for (std::size_t i = 0; i < data.size(); i += 3)
        data[i] = counts;
    return sim::PacketCodec::Encode(0x81, 1, data);
}

} // namespace

// A device that stands still answers two spectrum requests with the same
// bytes: the answer to the second, which comes once that request went, is
// that request's own. A copy the network made of the first reply comes right
// behind it and answers nothing: the second request has the device's answer.
TEST_F(Waits, IdenticalRepliesEachAnswerTheirOwnRequestAndACopyAnswersNothing)
{
    AnsweringDevice device;
    ASSERT_TRUE(device.IsOpen());
    const struct {
        const char* what;
        // How often the first request's reply comes.
        int firstComes;
        BYTE second;
    } cases[] = {{"the device's answer to each request", 1, 1}, {"the network's copy of the reply", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session().CloseAllLinks();
        ConnectUdp(device.Port());
        device.ReplyTo(rig->socketLink.LocalAddress().port);
        device.AnswerNext(Spectrum(1), c.firstComes);
        Session().UpdateDataFromMca();
        Settle();
        ASSERT_EQ(Live()->m_pData[0], 1.0) << "the first reply came";
        // What is shown now is no longer the device's: the second reply
        // must bring it.
        Live()->m_pData[0] = 0;
        device.AnswerNext(Spectrum(c.second));
        Session().UpdateDataFromMca();
        Settle();
        EXPECT_EQ(Live()->m_pData[0], c.second) << "the second request's own answer was taken";
    }
}

// A read-back's answer that comes later than the link's replies took so far
// is still its own request's (nothing else went meanwhile): its ticket has
// its text, and its coming teaches the link how long read-backs take. From
// then on a ticket has its own request's answer 1.5 s on the way; the
// queries asked decide which answer is whose. A ticket dropped before its
// request went asks nothing; one dropped after leaves its answer to nobody.
// Without an answer at all the link gives the request up once it has had
// its time, and the ticket says that none came; without a device nothing is
// asked.
TEST_F(Waits, AReadBackTicketHasItsOwnAnswerOrSaysThatNoneCame)
{
    StartDevice(Unit("delay@READBACK=1500ms"));
    ConnectUdp();
    {
        CReadbackTicket first = Session().AskReadbackTicketOf("MCAC=?;", false);
        ASSERT_TRUE(first.Asked());
        ASSERT_TRUE(Settles(first));
        EXPECT_TRUE(first.Answered()) << "later than any reply so far, and its own";
        EXPECT_EQ(first.Answer(), "MCAC=" + Model().Config("MCAC") + ";");
    }
    EXPECT_GT(Session().ReplyWindowMs(), 1500u) << "the late answer taught the link";
    {
        CReadbackTicket mcac = Session().AskReadbackTicketOf("MCAC=?;", false);
        CReadbackTicket tpea = Session().AskReadbackTicketOf("TPEA=?;", false);
        ASSERT_TRUE(tpea.Asked());
        ASSERT_TRUE(Settles(tpea));
        EXPECT_TRUE(tpea.Answered());
        EXPECT_EQ(tpea.Answer().rfind("TPEA=", 0), 0u) << tpea.Answer();
        ASSERT_TRUE(Settles(mcac));
        EXPECT_TRUE(mcac.Answered());
        EXPECT_EQ(mcac.Answer(), "MCAC=" + Model().Config("MCAC") + ";");
    }

    const std::size_t from = RequestLines().size();
    {
        const int readbacks = Requests("REQ_READBACK");
        CReadbackTicket under = Session().AskReadbackTicketOf("TPEA=?;", false);
        ASSERT_TRUE(under.Asked());
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_READBACK") > readbacks; }, 15000)) << "its request went";
        CReadbackTicket waiting = Session().AskReadbackTicketOf("GAIA=?;", false);
        ASSERT_TRUE(waiting.Asked());
    }
    CReadbackTicket after = Session().AskReadbackTicketOf("MCAC=?;", false);
    ASSERT_TRUE(Settles(after));
    EXPECT_TRUE(after.Answered());
    EXPECT_EQ(after.Answer(), "MCAC=" + Model().Config("MCAC") + ";") << "the next asker gets its own answer";
    std::vector<std::string> queries;
    const std::vector<std::string> lines = RequestLines();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("REQ_READBACK", 0) == 0)
            queries.push_back(lines[i].substr(lines[i].find('"')));
    EXPECT_EQ(queries, (std::vector<std::string>{"\"TPEA=?;\"", "\"MCAC=?;\""}))
        << "the ticket dropped before its turn asked nothing";

    PutFaults("noreply@READBACK=100%");
    const int asked = Requests("REQ_READBACK");
    CReadbackTicket unanswered = Session().AskReadbackTicket(REQ_READBACK_STANDARD, true);
    ASSERT_TRUE(unanswered.Asked());
    EXPECT_FALSE(unanswered.Lost()) << "its request has not had its time yet";
    ASSERT_TRUE(Settles(unanswered)) << "the link never gave the unanswered request up";
    EXPECT_TRUE(unanswered.Lost());
    EXPECT_FALSE(unanswered.Answered());
    EXPECT_EQ(unanswered.Answer(), "");
    EXPECT_GT(Requests("REQ_READBACK"), asked) << "its request went before it was given up";

    Session().CloseAllLinks();
    rig->connected = 0;
    CReadbackTicket none = Session().AskReadbackTicketOf("TPEA=?;", false);
    EXPECT_FALSE(none.Asked());
    EXPECT_TRUE(none.Lost()) << "nothing to wait for";
}

namespace {

struct ReadbackEnd {
    const char* name;
    // What becomes of the next read-backs ("": the device answers them).
    const char* fault;
    CReadbackAnswer::Outcome heard;
    // What the device said in place of the answer.
    const char* word;
    // Read-backs that reach the device for the asker, and for a file's
    // configuration, and what the operator is told of a file saved without
    // it (nullptr: the file has it).
    int asks;
    int fileAsks;
    const char* fileLacks;
};

} // namespace

// The device answers a read-back, or its request is lost on the way (once,
// or every time it is asked), or the device answers with an acknowledge
// saying that the request reached it damaged, or one refusing it. Each wait
// ends: the asker hears which, with what the device said. A read-back, the
// asker's or a file's configuration, is asked again when lost or damaged,
// nine times more at most (and the asker gets it, also after three damaged
// answers in a row), never when refused (the operator is told what the
// device said); a printout gets a text only from its own answer, never the
// one read before.
TEST_F(Waits, AReadBackEndsAsTheDeviceAnswersIt)
{
    using Outcome = CReadbackAnswer::Outcome;
    const ReadbackEnd cases[] = {
        {"answered", "", Outcome::Answered, "", 1, 1, nullptr},
        {"lost", "lose@READBACK=1", Outcome::Answered, "", 2, 2, nullptr},
        {"damaged", "refuse@READBACK=1:checksum", Outcome::Answered, "", 2, 2, nullptr},
        {"damaged three times in a row", "refuse@READBACK=3:checksum", Outcome::Answered, "", 4, 4, nullptr},
        {"lost every time", "lose@READBACK=10", Outcome::Lost, "", 10, 10, "did not answer the read-back"},
        {"refused", "refuse@READBACK=1:unknown", Outcome::Refused, "DPP error: Unrecognized Command", 1, 1,
         "the device refused the read-back (DPP error: Unrecognized Command)"},
    };
    StartDevice(Unit());
    ConnectUdp();
    // A printout's text read before: what a refused one must not hand on.
    ASSERT_TRUE(ReadForPrint().has_value());
    for (const ReadbackEnd& c : cases) {
        SCOPED_TRACE(c.name);
        PutFaults(c.fault);
        const int before = Requests("REQ_READBACK");
        std::optional<CReadbackAnswer> heard;
        Session().AskReadbackOf("MCAC=?;", false, [&](const CReadbackAnswer& answer) { heard = answer; });
        ASSERT_TRUE(PumpUntil([&] { return heard.has_value(); }, 30000)) << "the asker still waits";
        EXPECT_EQ(Requests("REQ_READBACK") - before, c.asks);
        EXPECT_EQ(heard->outcome, c.heard);
        EXPECT_EQ(heard->deviceWord, c.word);
        EXPECT_EQ(heard->raw, c.heard == Outcome::Answered ? "MCAC=" + Model().Config("MCAC") + ";" : "");

        PutFaults(c.fault);
        const int asked = Requests("REQ_READBACK");
        Windows().said.clear();
        const std::optional<CDeviceFileBlock> block = ReadForFile();
        Session().OnLiveSpectrumSaved();
        EXPECT_EQ(Requests("REQ_READBACK") - asked, c.fileAsks);
        EXPECT_EQ(block.has_value(), c.fileLacks == nullptr);
        if (c.fileLacks) {
            ASSERT_FALSE(Windows().said.empty());
            EXPECT_NE(Windows().said.back().find(c.fileLacks), std::string::npos) << Windows().said.back();
        }

        PutFaults(c.fault);
        EXPECT_EQ(ReadForPrint().has_value(), c.heard == Outcome::Answered);
        Settle();
    }
}

// Over the serial line every spectrum reply is lost: the operator's stop
// waits for the device's final spectrum. Five commands given meanwhile: the
// first four are carried out once the stop has ended, in the order given (a
// start, Delete Data, a stop, Delete Data), the fifth is refused with its
// reason.
TEST_F(Waits, CommandsGivenWhileTheDeviceIsAwaitedFollowInTheirOrderUpToABound)
{
    StartOnSerial(Unit(), kBaud);
    Session().ToggleAcquisition();
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
    PutFaults("drop@SPECTRUM_STATUS=100%");
    // The operator presses while a poll awaits its answer, which is lost.
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") > polls && !Settled(); }, 15000));
    const std::size_t from = RequestLines().size();

    Session().OperatorStartStop();
    std::vector<std::string> told;
    for (void (CAcqSession::*command)() : {&CAcqSession::OperatorStartStop, &CAcqSession::OperatorClear,
                                           &CAcqSession::OperatorStartStop, &CAcqSession::OperatorClear,
                                           &CAcqSession::OperatorClear}) {
        Windows().status.clear();
        (Session().*command)();
        told.push_back(Windows().status);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"Start/Stop Acquisition follows once the device has answered...",
                                              "Delete Data follows once the device has answered...",
                                              "Start/Stop Acquisition follows once the device has answered...",
                                              "Delete Data follows once the device has answered...",
                                              "Delete Data was not carried out: the program is still waiting for "
                                              "the device."}));
    // The stop asks for its final spectrum a while; then the device's
    // spectra come again.
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_DISABLE_MCA") >= 2; }, 15000));
    PutFaults("");

    // What the device heard from the stop on, of the commands' requests (a
    // stop's repeated DISABLE with its final reads counted once).
    const auto heard = [&] {
        std::vector<std::string> kinds;
        for (const std::string& kind : KindsFrom(from))
            if (kind == "REQ_ENABLE_MCA" || kind == "REQ_SPECTRUM_STATUS_CLEAR"
                || (kind == "REQ_DISABLE_MCA" && (kinds.empty() || kinds.back() != kind)))
                kinds.push_back(kind);
        return kinds;
    };
    const std::vector<std::string> order{"REQ_DISABLE_MCA", "REQ_ENABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR",
                                         "REQ_DISABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"};
    ASSERT_TRUE(PumpUntil([&] { return heard().size() >= order.size() && Settled(); }, 30000))
        << ::testing::PrintToString(KindsFrom(from));
    EXPECT_EQ(heard(), order);
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Windows().status, "Acquisition stopped...");
}

// Over the serial line the operator starts (F3) and stops (F3); the stop's
// request reaches the device damaged, so it acquires on, and the spectrum
// the stop reads shows it so. F3 pressed now, while the stop asks the
// device again, is a start: told to follow, and carried out once the stop
// has ended, never a second stop.
TEST_F(Waits, F3AfterAStopUnderWayIsAStartCarriedOutOnceTheStopIs)
{
    StartOnSerial(Unit("refuse@DISABLE_MCA=1:checksum"), kBaud);
    const std::size_t from = RequestLines().size();
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 15000));
    const int stored = Windows().spectraStored;
    Session().OperatorStartStop();
    // The stop is under way, and a spectrum after its request came.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::vector<std::string> kinds = KindsFrom(from);
            const auto stop = std::find(kinds.begin(), kinds.end(), "REQ_DISABLE_MCA");
            return stop != kinds.end() && std::count(stop, kinds.end(), "REQ_SPECTRUM_STATUS") > 0
                   && Windows().spectraStored > stored && !Settled();
        },
        30000));
    Windows().status.clear();
    Session().OperatorStartStop();
    EXPECT_EQ(Windows().status, "Start/Stop Acquisition follows once the device has answered...");
    ASSERT_TRUE(PumpUntil([&] { return Settled() && Model().McaEnabled() && State() == ACQ_ACQUIRING; }, 60000))
        << ::testing::PrintToString(KindsFrom(from));
    // The stop asked again once its first request came damaged.
    EXPECT_EQ(StartsAndStopsFrom(from), (std::vector<std::string>{"REQ_ENABLE_MCA", "REQ_DISABLE_MCA",
                                                                  "REQ_DISABLE_MCA", "REQ_ENABLE_MCA"}));
}


// Over the serial line the operator asks for the spectrum (F4) and starts
// (F3) behind it. The device's reply comes twice: as the start begins, the
// line is still busy with the copy, so the start's request waits for it.
// F3 pressed now stops the acquisition that start begins: told to follow,
// it goes after the start's request; the device hears the start, then the
// stop, and ends stopped.
TEST_F(Waits, AStopGivenWhileTheStartsRequestWaitsForTheLineGoesAfterIt)
{
    StartOnSerial(Unit("duplicate@SPECTRUM_STATUS=1"), kSlowBaud);
    const std::size_t from = RequestLines().size();
    Session().UpdateDataFromMca();
    Session().OperatorStartStop();
    // Begun, and its request not yet sent (it takes the start time with it).
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && rig->deviceData.strStartTime.empty(); }, 30000))
        << ::testing::PrintToString(KindsFrom(from));
    Session().OperatorStartStop();
    EXPECT_EQ(Windows().status, "Start/Stop Acquisition follows once the device has answered...");
    ASSERT_TRUE(PumpUntil(
        [&] { return Settled() && Requests("REQ_ENABLE_MCA") > 0 && Requests("REQ_DISABLE_MCA") > 0; }, 60000))
        << ::testing::PrintToString(KindsFrom(from));
    EXPECT_EQ(StartsAndStopsFrom(from), (std::vector<std::string>{"REQ_ENABLE_MCA", "REQ_DISABLE_MCA"}));
    EXPECT_FALSE(Model().McaEnabled()) << "the device acquires on against the operator's stop";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Windows().status, "Acquisition stopped...");
}

// A wait for what was asked before, given just before the session goes (the
// program ends, or a test's session is replaced): the waiter hears that it
// is over, as when the link goes, and the session gone is not touched.
TEST_F(Waits, AWaitGivenAsTheSessionGoesEndsAndTouchesNothingOfIt)
{
    bool heard = false;
    Session().WhenCarriedOut([&heard] { heard = true; });
    rig.reset();
    EXPECT_TRUE(PumpUntil([&] { return heard; }, 5000));
}
