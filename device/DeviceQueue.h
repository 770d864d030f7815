#pragma once
// One queue for everything asked of the device, in the order it is asked:
// the operator's commands, a script's, a procedure's requests, a save's
// read-back, a poll. Each is a job of steps: a request to the device (whose
// outcome, its reply or none within the link's reply window, the next step
// reads), something done here, or a pause. Jobs run one after another and a
// job's requests go one at a time; nothing waits by running the program's
// messages, so a command given while another's requests are under way is
// carried out after them, whoever gave it and however.
//
// A step may add steps of its own job (they run next, before the rest) or
// end its job. The operator's Stop is urgent: it runs as soon as the link is
// free, before the next step of the job under way. Nothing waits for a job:
// what needs its result is its last step.
//
// UI thread only.
#include "device/LinkChannel.h"
#include "device/ReadbackPurpose.h"
#include "platform/MsgTarget.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceJob;
struct CReadbackWaiter;

// What the session made of a reply that answered a job's request, beside
// the reply itself.
enum class StatusVerdict : std::uint8_t {
    // No status in the reply (or none could be read).
    None,
    // Taken as the device's word now.
    Taken,
    // From before this program's last clear (or of a request that shows the
    // device before itself): it answers nothing after it.
    FromBefore,
    // Unexpected (another unit, a time gone back, a stop): asked again
    // before anything is told.
    Surprise,
    // Of data held for the operator: left aside.
    Held,
};

// What came of one request of a job.
struct CAskOutcome {
    // The request went (false: no device connected, or nothing to send).
    bool sent = false;
    // Its reply came.
    bool answered = false;
    // The device answered with an error acknowledge in place of the reply:
    // its code (0: it did not). One that says the request reached it
    // damaged (its framing, length or checksum) leaves the request
    // unanswered, to be asked again as a lost one is; any other refuses it,
    // and is its answer.
    BYTE errorAck = 0;
    // What was made of the status the reply carried.
    StatusVerdict status = StatusVerdict::None;
    // While the handler runs: the request and its reply (null when none).
    const CLinkChannel::Request* request = nullptr;
    const CLinkChannel::Reply* reply = nullptr;

    bool Damaged() const { return errorAck != 0 && CDppProtocol::AckSaysDamaged(errorAck); }
    bool Refused() const { return errorAck != 0 && !Damaged(); }
    // The reply asked for came (not an acknowledge in its place).
    bool Brought() const { return answered && errorAck == 0; }
    // What the device said in place of the reply ("DPP error: Checksum
    // Error"; empty: nothing).
    std::string DeviceWord() const { return errorAck != 0 ? CDppProtocol::RefusalText(errorAck) : std::string(); }
};

// How a request of a job goes and what its reply is for.
struct CAskOptions {
    // A read-back's purpose; its asker's own answer, and whether that one
    // refreshes the device record too.
    ReadbackPurpose purpose = ReadbackPurpose::None;
    std::shared_ptr<CReadbackWaiter> waiter;
    bool takeValues = true;
    // Its reply shows the device as it was before this request (a clear's
    // spectrum): it is not the device's word after it.
    bool showsBefore = false;
    // About how long the reply is (for its window on a slow line).
    std::size_t replyBytes = 0;
    // The generation of the read-back texts it was asked in (0: none).
    unsigned generation = 0;

    static CAskOptions For(ReadbackPurpose purpose)
    {
        CAskOptions options;
        options.purpose = purpose;
        return options;
    }
};

class CDeviceJob {
public:
    using Action = std::function<void(CDeviceJob&)>;
    using Handler = std::function<void(CDeviceJob&, const CAskOutcome&)>;
    // Builds the request into the transmit packet as it goes; false when
    // there is nothing to send.
    using Build = std::function<bool()>;

    struct Step {
        enum class Type { Do, Ask, Pause } type = Type::Do;
        Action action;
        int kind = -1;
        Build build;
        Handler handler;
        CAskOptions options;
        unsigned pauseMs = 0;
    };

    explicit CDeviceJob(std::string name) : m_name(std::move(name)) {}

    // Added before the job runs, a step goes last; added by a step of the
    // job while it runs, it goes right after that step (after those that
    // step added before it).
    CDeviceJob& Do(Action action);
    CDeviceJob& Ask(int kind, Build build, Handler handler = {}, CAskOptions options = {});
    CDeviceJob& Pause(unsigned ms);
    // The steps not run yet are dropped.
    void End();
    // Called when the job is dropped unfinished (the link went).
    CDeviceJob& OnDropped(std::function<void()> dropped)
    {
        m_dropped = std::move(dropped);
        return *this;
    }
    // Given for this unit (CUnitTracker::Epoch; 0: for whichever answers):
    // dropped when another answers in its place. A stop is kept where the
    // same unit acquires on (its counts cleared from elsewhere).
    CDeviceJob& ForUnit(unsigned unit, bool stop = false)
    {
        m_nUnit = unit;
        m_bStop = stop;
        return *this;
    }

    const std::string& Name() const { return m_name; }
    const Step* Current() const { return m_bRunning ? &m_current : nullptr; }

private:
    friend class CDeviceQueue;
    void Add(Step step);

    std::string m_name;
    std::deque<Step> m_steps;
    // Steps added by the step running now.
    std::deque<Step> m_added;
    Step m_current;
    bool m_bRunning = false;
    unsigned m_nUnit = 0;
    bool m_bStop = false;
    std::function<void()> m_dropped;
};

// A caller's hold on a job it added: whether it is done.
struct CJobState {
    bool done = false;
};
using CJobHandle = std::shared_ptr<CJobState>;

class CDeviceQueue : public platform::MsgTarget {
public:
    // What the queue needs of the device's side.
    class IDevice {
    public:
        virtual ~IDevice() = default;
        // A device is connected: requests may go.
        virtual bool CanAsk() const = 0;
        // The link takes a request now.
        virtual bool LinkReady() const = 0;
        // A late reply of that kind may still come: a request it would answer
        // waits.
        virtual bool LateReplyPossible(unsigned replyKind) const = 0;
        // Sends the request the transmit packet holds; false when nothing
        // went.
        virtual bool Send(int kind, std::size_t replyBytes) = 0;
        // Asks the device for its status alone (a request no late reply of
        // another kind can answer); false when nothing went.
        virtual bool SendProbe() = 0;
    };

    explicit CDeviceQueue(IDevice& device) : m_device(device) {}
    ~CDeviceQueue() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Adds a job after those waiting; it starts at once when none runs.
    CJobHandle Add(CDeviceJob job);
    // Adds a job to run as soon as the link is free, before the next step
    // of the job under way.
    CJobHandle AddUrgent(CDeviceJob job);
    // Every job dropped, unfinished (the link has gone); their waiters end.
    void Clear();
    // The jobs given for this unit dropped (the one running ends after its
    // step), its stops kept when keepStops; their names, in the order they
    // would have run.
    std::vector<std::string> DropUnitJobs(unsigned unit, bool keepStops = false);

    // No job runs or waits.
    bool Idle() const { return !m_pRunning && m_jobs.empty() && m_urgent.empty(); }
    // Jobs waiting (the one running not counted) and the name of the one
    // running (empty: none).
    std::size_t Waiting() const { return m_jobs.size() + m_urgent.size(); }
    std::string RunningName() const;
    // The step under way (null: none): its request's options say what its
    // reply is for.
    const CDeviceJob::Step* CurrentStep() const;
    // Whether a job with this name runs or waits.
    bool Has(const std::string& name) const;

    // From the link, through the session: the request in flight was
    // answered (what the session made of it in `outcome`) or not.
    void Answered(CAskOutcome outcome);
    void Unanswered(const CLinkChannel::Request& request);
    // The link can take the next request.
    void LinkReady() { Advance(); }
    // A step's request is in flight.
    bool Awaiting() const { return m_bAwaiting; }
    // Called whenever the queue has nothing left to do.
    void SetIdleHandler(std::function<void()> idle) { m_idle = std::move(idle); }

private:
    struct Entry {
        CDeviceJob job;
        CJobHandle state;
        bool urgent = false;
    };
    void Advance();
    void AdvanceOnce();
    // Runs the step; false when it waits (for a reply, the link, a pause).
    bool RunStep(Entry& entry);
    void Finish(Entry& entry);
    void PostAdvance();
    void Complete(const CAskOutcome& outcome);
    // The request in flight has its outcome: its step's handler hears it.
    void Conclude(CAskOutcome outcome);

    IDevice& m_device;
    std::deque<Entry> m_jobs;
    std::deque<Entry> m_urgent;
    // The job running, and the one an urgent job interrupted.
    std::unique_ptr<Entry> m_pRunning;
    std::deque<std::unique_ptr<Entry>> m_interrupted;
    bool m_bAwaiting = false;
    // The request in flight is a probe of the queue's own, asked while a
    // step's request waits out a late reply; and whether one went for this
    // wait.
    bool m_bProbing = false;
    bool m_bProbed = false;
    bool m_bPausing = false;
    bool m_bAdvancing = false;
    bool m_bAgain = false;
    bool m_bAdvancePosted = false;
    // A step's handler runs now (outside Advance).
    int m_nInHandler = 0;
    std::function<void()> m_idle;
};
