// The device queue on its own, over a link of the test's own that records
// what goes and is answered when the test says: jobs in the order asked,
// one request at a time, a step's own follow-ups next, the operator's
// urgent job between two steps, nothing sent without a device, jobs
// dropped when the link goes, and a waiter's hold on what its job left.
#include "device/DeviceQueue.h"

#include "device/DppConstants.h"
#include "platform/Wait.h"
#include "tests/support/RunProgram.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::PumpUntil;

namespace {

class RecordingLink : public CDeviceQueue::IDevice {
public:
    bool CanAsk() const override { return connected; }
    bool LinkReady() const override { return !inFlight; }
    bool LateReplyPossible(unsigned replyKind) const override { return (replyKind & late) != 0; }
    bool Send(int kind, std::size_t) override
    {
        sent.push_back(kind);
        inFlight = true;
        return true;
    }
    bool SendProbe() override { return Send(REQ_STATUS, 0); }

    bool connected = true;
    bool inFlight = false;
    unsigned late = 0;
    std::vector<int> sent;
};

class DeviceQueue : public ::testing::Test {
protected:
    // The request in flight is answered (or its window passes).
    void Answer(bool answered = true)
    {
        ASSERT_TRUE(link.inFlight);
        link.inFlight = false;
        if (answered) {
            CAskOutcome outcome;
            outcome.answered = true;
            queue.Answered(outcome);
        } else {
            CLinkChannel::Request request;
            queue.Unanswered(request);
        }
        queue.LinkReady();
    }
    CDeviceJob::Handler Note(const std::string& what)
    {
        return [this, what](CDeviceJob&, const CAskOutcome& o) {
            log.push_back(what + (o.sent ? (o.answered ? " answered" : " unanswered") : " not sent"));
        };
    }
    CDeviceJob::Action Did(const std::string& what)
    {
        return [this, what](CDeviceJob&) { log.push_back(what); };
    }

    RecordingLink link;
    CDeviceQueue queue{link};
    std::vector<std::string> log;
};

} // namespace

TEST_F(DeviceQueue, JobsGoInTheOrderAskedAndEachRequestAfterTheOneBefore)
{
    CDeviceJob first("first");
    first.Do(Did("first begins")).Ask(REQ_STATUS, {}, Note("status")).Ask(REQ_READBACK_STANDARD, {}, Note("read-back"));
    CDeviceJob second("second");
    second.Ask(REQ_SPECTRUM_STATUS, {}, Note("spectrum"));
    const CJobHandle a = queue.Add(std::move(first));
    const CJobHandle b = queue.Add(std::move(second));
    EXPECT_EQ(link.sent, (std::vector<int>{REQ_STATUS})) << "one request at a time";
    Answer();
    Answer(false);
    EXPECT_TRUE(a->done);
    EXPECT_FALSE(b->done);
    Answer();
    EXPECT_TRUE(b->done);
    EXPECT_TRUE(queue.Idle());
    EXPECT_EQ(link.sent, (std::vector<int>{REQ_STATUS, REQ_READBACK_STANDARD, REQ_SPECTRUM_STATUS}));
    EXPECT_EQ(log, (std::vector<std::string>{"first begins", "status answered", "read-back unanswered",
                                             "spectrum answered"}));
}

TEST_F(DeviceQueue, AStepsFollowUpsRunNextAndAnUrgentJobGoesBetweenTwoSteps)
{
    CDeviceJob job("job");
    job.Ask(REQ_DISABLE_MCA, {},
            [this](CDeviceJob& j, const CAskOutcome&) {
                log.push_back("disabled");
                j.Ask(REQ_SPECTRUM_STATUS, {}, Note("final spectrum"));
            })
        .Do(Did("job ends"));
    queue.Add(std::move(job));
    CDeviceJob later("later");
    later.Do(Did("later"));
    queue.Add(std::move(later));
    // Pressed while the first request is under way: it goes once that one
    // is answered, before the step that follows it.
    CDeviceJob stop("stop");
    stop.Do(Did("urgent")).Ask(REQ_ENABLE_MCA, {}, Note("urgent request"));
    queue.AddUrgent(std::move(stop));
    EXPECT_EQ(link.sent, (std::vector<int>{REQ_DISABLE_MCA})) << "the request under way is not cut";
    Answer();
    Answer();
    Answer();
    EXPECT_EQ(log, (std::vector<std::string>{"disabled", "urgent", "urgent request answered", "final spectrum answered",
                                             "job ends", "later"}));
}

TEST_F(DeviceQueue, WithoutADeviceNothingGoesAndEveryStepStillRuns)
{
    link.connected = false;
    CDeviceJob job("job");
    job.Ask(REQ_STATUS, {}, Note("status")).Do(Did("after"));
    EXPECT_TRUE(queue.Add(std::move(job))->done);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"status not sent", "after"}));
}

TEST_F(DeviceQueue, JobsDroppedWhenTheLinkGoesAreToldAndWaitersEnd)
{
    CDeviceJob running("running");
    running.Ask(REQ_STATUS, {}, Note("status")).Do(Did("never"));
    running.OnDropped([this] { log.push_back("running dropped"); });
    CDeviceJob waiting("waiting");
    waiting.Do(Did("never either"));
    waiting.OnDropped([this] { log.push_back("waiting dropped"); });
    const CJobHandle a = queue.Add(std::move(running));
    const CJobHandle b = queue.Add(std::move(waiting));
    queue.Clear();
    EXPECT_TRUE(a->done);
    EXPECT_TRUE(b->done);
    EXPECT_TRUE(queue.Idle());
    link.inFlight = false;
    CAskOutcome late;
    late.answered = true;
    queue.Answered(late);
    EXPECT_EQ(log, (std::vector<std::string>{"running dropped", "waiting dropped"}));
}

// The operator's commands given for a unit are dropped when another answers
// in its place, the one under way too (it ends after its request): each is
// told, and the jobs of no unit, and those of another, go on. Where the same
// unit acquires on, its stops are kept.
TEST_F(DeviceQueue, AUnitsCommandsAreDroppedAndItsStopsKeptWhereAsked)
{
    for (const bool keepStops : {false, true}) {
        SCOPED_TRACE(keepStops);
        std::vector<std::string> ran;
        // A clear's request is in flight: the jobs after it wait.
        CDeviceJob underWay("Delete Data under way");
        underWay.ForUnit(7);
        underWay.Ask(REQ_SPECTRUM_STATUS_CLEAR, {}, {});
        underWay.Do([&ran](CDeviceJob&) { ran.push_back("the rest of the clear under way"); });
        queue.Add(std::move(underWay));
        ASSERT_TRUE(link.inFlight);
        const auto add = [&](const std::string& name, unsigned unit, bool stop) {
            CDeviceJob job(name);
            job.ForUnit(unit, stop);
            job.Do([&ran, name](CDeviceJob&) { ran.push_back(name); });
            queue.Add(std::move(job));
        };
        add("Delete Data", 7, false);
        add("Stop", 7, true);
        add("Poll", 0, false);
        add("Start", 8, false);
        const std::vector<std::string> dropped = queue.DropUnitJobs(7, keepStops);
        EXPECT_EQ(dropped, keepStops ? (std::vector<std::string>{"Delete Data under way", "Delete Data"})
                                     : (std::vector<std::string>{"Delete Data under way", "Delete Data", "Stop"}));
        Answer();
        EXPECT_EQ(ran, keepStops ? (std::vector<std::string>{"Stop", "Poll", "Start"})
                                 : (std::vector<std::string>{"Poll", "Start"}));
        EXPECT_TRUE(queue.Idle());
    }
}

// A request that a reply given up could answer waits until that reply
// cannot come any more; meanwhile the device is asked for its status once,
// which such a reply cannot answer, so that the asking does not pause.
TEST_F(DeviceQueue, ARequestALateReplyCouldAnswerWaitsWhileAStatusIsAsked)
{
    link.late = RPL_SPECTRUM;
    CDeviceJob job("job");
    job.Ask(REQ_SPECTRUM_STATUS, {}, Note("spectrum"));
    queue.Add(std::move(job));
    EXPECT_EQ(link.sent, (std::vector<int>{REQ_STATUS})) << "the status asked meanwhile";
    Answer();
    EXPECT_EQ(link.sent.size(), 1u) << "one status, then the wait";
    EXPECT_TRUE(log.empty()) << "the status is no step's";
    link.late = 0;
    ASSERT_TRUE(PumpUntil([&] { return link.sent.size() == 2; }, 5000));
    EXPECT_EQ(link.sent.back(), REQ_SPECTRUM_STATUS);
    Answer();
    EXPECT_EQ(log, (std::vector<std::string>{"spectrum answered"}));
}

TEST_F(DeviceQueue, TheIdleHandlerHearsWhenNothingIsLeft)
{
    int idle = 0;
    queue.SetIdleHandler([&] { ++idle; });
    CDeviceJob job("job");
    job.Ask(REQ_STATUS, {});
    queue.Add(std::move(job));
    const int before = idle;
    Answer();
    EXPECT_GT(idle, before);
    EXPECT_TRUE(queue.Idle());
}
