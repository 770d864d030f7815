/*
 * Runs device jobs one step at a time; each job is a list of Do, Ask and Pause steps. The queue
 * holds one running job, jobs that an urgent job interrupted, urgent jobs and ordinary jobs.
 * Advance drives AdvanceOnce, which picks the job to run and runs its steps until one waits on a
 * reply, a timer or the link. Answered and Unanswered end an Ask through Conclude, whose handler
 * sees the outcome before the queue resumes. Clear and DropUnitJobs mark jobs done and call their
 * dropped callbacks only after the lists are settled.
 */
#include "device/DeviceQueue.h"

#include "core/AppMessages.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Both timers are one-shot. The pause timer ends a Pause step, and the retry timer only makes the
// queue look again.
constexpr UINT kPauseTimer = 1;
constexpr UINT kRetryTimer = 2;
// A request that a late reply could answer looks again this often.
constexpr UINT kLateReplyRecheckMs = 10;

} // namespace

// ---------------------------------------------------------------------------
// A job

void CDeviceJob::Add(Step step)
{
    (m_bRunning ? m_added : m_steps).push_back(std::move(step));
}

// Each builder appends one step through Add, which puts it in m_added while a step of the job
// runs. Each returns the job, so calls chain.
CDeviceJob& CDeviceJob::Do(Action action)
{
    Step step;
    step.type = Step::Type::Do;
    step.action = std::move(action);
    Add(std::move(step));
    return *this;
}

CDeviceJob& CDeviceJob::Ask(int kind, Build build, Handler handler, CAskOptions options)
{
    Step step;
    step.type = Step::Type::Ask;
    step.kind = kind;
    step.build = std::move(build);
    step.handler = std::move(handler);
    step.options = std::move(options);
    Add(std::move(step));
    return *this;
}

CDeviceJob& CDeviceJob::Pause(unsigned ms)
{
    Step step;
    step.type = Step::Type::Pause;
    step.pauseMs = ms;
    Add(std::move(step));
    return *this;
}

// Steps added by a running step are cleared too. m_current is left as it is, so the job ends once
// the running step returns.
void CDeviceJob::End()
{
    m_steps.clear();
    m_added.clear();
}

// ---------------------------------------------------------------------------
// The queue

CDeviceQueue::~CDeviceQueue() = default;

LRESULT CDeviceQueue::WindowProc(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_TIMER) {
        // Killing the timer as it fires keeps each SetTimer to a single firing.
        KillTimer(static_cast<UINT>(wParam));
        if (wParam == kPauseTimer)
            m_bPausing = false;
        Advance();
    } else if (msg == WM_DEVICE_QUEUE_ADVANCE) {
        // Clearing the flag lets PostAdvance post again.
        m_bAdvancePosted = false;
        Advance();
    }
    return 0;
}

// The returned handle shares the job's state, whose done flag is set when the job finishes or is
// dropped.
CJobHandle CDeviceQueue::Add(CDeviceJob job)
{
    auto state = std::make_shared<CJobState>();
    m_jobs.push_back({std::move(job), state});
    Advance();
    return state;
}

// An urgent job takes over from a running non-urgent job at that job's next step boundary (see
// AdvanceOnce).
CJobHandle CDeviceQueue::AddUrgent(CDeviceJob job)
{
    auto state = std::make_shared<CJobState>();
    m_urgent.push_back({std::move(job), state, true});
    Advance();
    return state;
}

void CDeviceQueue::Clear()
{
    // Whoever waits on a dropped job hears of it once the queue is empty:
    // a job it adds then is not dropped with these.
    std::vector<std::function<void()>> dropped;
    auto drop = [&dropped](Entry& e) {
        e.state->done = true;
        if (e.job.m_dropped)
            dropped.push_back(std::move(e.job.m_dropped));
    };
    // In the order they would have run: the job under way first.
    if (m_pRunning) {
        // A step of it may be running now: the job ends once it returns.
        m_pRunning->job.End();
        drop(*m_pRunning);
        // While Advance or a reply handler is on the stack, the running entry is still referenced
        // there, so it is not freed now. AdvanceOnce later finds it done and Finish releases it.
        if (!m_bAdvancing && m_nInHandler == 0)
            m_pRunning.reset();
    }
    for (auto& e : m_interrupted)
        drop(*e);
    for (Entry& e : m_urgent)
        drop(e);
    for (Entry& e : m_jobs)
        drop(e);
    m_jobs.clear();
    m_urgent.clear();
    m_interrupted.clear();
    // With every wait cancelled, a reply still due finds m_bAwaiting false and is ignored by
    // Conclude.
    m_bAwaiting = false;
    m_bProbing = false;
    m_bProbed = false;
    m_bPausing = false;
    KillTimer(kPauseTimer);
    KillTimer(kRetryTimer);
    for (auto& call : dropped)
        call();
}

// Unit 0 matches nothing and drops nothing. keepStops spares jobs flagged m_bStop, and the names
// of the dropped jobs are returned in run order.
std::vector<std::string> CDeviceQueue::DropUnitJobs(unsigned unit, bool keepStops)
{
    std::vector<std::string> names;
    std::vector<std::function<void()>> dropped;
    if (unit == 0)
        return names;
    const auto ofUnit = [unit, keepStops](const Entry& e) {
        // A job already done is skipped, so a job dropped earlier is not listed or called back
        // twice.
        return e.job.m_nUnit == unit && !e.state->done && !(keepStops && e.job.m_bStop);
    };
    const auto drop = [&](Entry& e) {
        names.push_back(e.job.Name());
        e.job.End();
        e.state->done = true;
        if (e.job.m_dropped)
            dropped.push_back(std::move(e.job.m_dropped));
    };
    // In the order they would have run: the job under way first (it ends
    // once its step returns).
    if (m_pRunning && ofUnit(*m_pRunning))
        drop(*m_pRunning);
    for (auto& e : m_interrupted)
        if (ofUnit(*e))
            drop(*e);
    for (std::deque<Entry>* jobs : {&m_urgent, &m_jobs}) {
        for (Entry& e : *jobs)
            if (ofUnit(e))
                drop(e);
        // Dropped entries leave the pending lists here. The running and interrupted entries stay
        // until AdvanceOnce reaches them and Finish sees them done.
        jobs->erase(std::remove_if(jobs->begin(), jobs->end(), [](const Entry& e) { return e.state->done; }),
                    jobs->end());
    }
    for (auto& call : dropped)
        call();
    return names;
}

std::string CDeviceQueue::RunningName() const
{
    return m_pRunning ? m_pRunning->job.Name() : std::string();
}

const CDeviceJob::Step* CDeviceQueue::CurrentStep() const
{
    return m_pRunning ? m_pRunning->job.Current() : nullptr;
}

bool CDeviceQueue::Has(const std::string& name) const
{
    auto named = [&](const Entry& e) { return e.job.Name() == name; };
    if (m_pRunning && named(*m_pRunning))
        return true;
    for (const auto& e : m_interrupted)
        if (named(*e))
            return true;
    for (const Entry& e : m_jobs)
        if (named(e))
            return true;
    for (const Entry& e : m_urgent)
        if (named(e))
            return true;
    return false;
}

// Calls made from inside a step's action, a handler or the idle callback only set m_bAgain. The
// outer call repeats AdvanceOnce until none came in meanwhile, so steps never run nested.
void CDeviceQueue::Advance()
{
    if (m_bAdvancing) {
        m_bAgain = true;
        return;
    }
    m_bAdvancing = true;
    do {
        m_bAgain = false;
        AdvanceOnce();
    } while (m_bAgain);
    m_bAdvancing = false;
}

void CDeviceQueue::AdvanceOnce()
{
    for (;;) {
        // The reply, the unanswered request or the timer that ends the wait calls Advance again.
        if (m_bAwaiting || m_bPausing)
            return;
        // An urgent job goes before the next step of the one under way
        // (not of another urgent one: those go in the order given).
        if (!m_urgent.empty() && !(m_pRunning && m_pRunning->urgent)) {
            // Pushing to the front means the most recently interrupted job resumes first.
            if (m_pRunning)
                m_interrupted.push_front(std::move(m_pRunning));
            m_pRunning = std::make_unique<Entry>(std::move(m_urgent.front()));
            m_urgent.pop_front();
        }
        if (!m_pRunning) {
            // Interrupted jobs resume before any new ordinary job starts.
            if (!m_interrupted.empty()) {
                m_pRunning = std::move(m_interrupted.front());
                m_interrupted.pop_front();
            } else if (!m_jobs.empty()) {
                m_pRunning = std::make_unique<Entry>(std::move(m_jobs.front()));
                m_jobs.pop_front();
            } else {
                // The idle callback may add jobs; if it did, the loop picks them up at once.
                if (m_idle)
                    m_idle();
                if (!m_jobs.empty() || !m_urgent.empty())
                    continue;
                return;
            }
        }
        Entry& entry = *m_pRunning;
        // A job with no steps left, or one marked done by Clear or DropUnitJobs, is finished and
        // the next job is picked.
        if (entry.job.m_steps.empty() || entry.state->done) {
            Finish(entry);
            continue;
        }
        if (!RunStep(entry))
            return;
    }
}

// Returns true when the step ended at once and the loop may go on, false when the queue must wait.
bool CDeviceQueue::RunStep(Entry& entry)
{
    CDeviceJob& job = entry.job;
    CDeviceJob::Step& next = job.m_steps.front();
    if (next.type == CDeviceJob::Step::Type::Pause) {
        const unsigned ms = next.pauseMs;
        job.m_steps.pop_front();
        // A zero pause is skipped without a timer.
        if (ms > 0) {
            m_bPausing = true;
            SetTimer(kPauseTimer, ms);
            return false;
        }
        return true;
    }
    if (next.type == CDeviceJob::Step::Type::Ask && m_device.CanAsk()) {
        if (!m_device.LinkReady())
            return false; // the link's Ready goes on
        if (m_device.LateReplyPossible(CLinkChannel::RepliesTo(next.kind))) {
            // The device is asked for its status meanwhile, which such a
            // late reply cannot answer: the asking does not pause, and the
            // device is heard.
            if (!m_bProbed && !m_device.LateReplyPossible(RPL_STATUS) && m_device.SendProbe()) {
                m_bProbed = true;
                m_bProbing = true;
                m_bAwaiting = true;
                return false;
            }
            SetTimer(kRetryTimer, kLateReplyRecheckMs);
            return false;
        }
        m_bProbed = false;
    }
    // The step moves into m_current before it runs and m_bRunning is set, so the steps it adds
    // land in m_added and End can clear the rest.
    job.m_current = std::move(next);
    job.m_steps.pop_front();
    job.m_bRunning = true;
    CDeviceJob::Step& step = job.m_current;
    if (step.type == CDeviceJob::Step::Type::Do) {
        if (step.action)
            step.action(job);
        // A Do step completes at once, and its added steps move to the front.
        Complete(CAskOutcome{});
        return true;
    }
    // If the device cannot ask, build returns false or Send fails, the handler is still called
    // with a default outcome (only Conclude sets sent), and the job goes on.
    const bool sent = m_device.CanAsk() && (!step.build || step.build())
                      && m_device.Send(step.kind, step.options.replyBytes);
    if (!sent) {
        CAskOutcome outcome;
        if (step.handler)
            step.handler(job, outcome);
        Complete(outcome);
        return true;
    }
    m_bAwaiting = true;
    return false;
}

void CDeviceQueue::Complete(const CAskOutcome&)
{
    if (!m_pRunning)
        return;
    CDeviceJob& job = m_pRunning->job;
    job.m_bRunning = false;
    // What the step added runs next, in the order it was added.
    while (!job.m_added.empty()) {
        job.m_steps.push_front(std::move(job.m_added.back()));
        job.m_added.pop_back();
    }
    // A job dropped while its step ran loses the steps that step added.
    if (m_pRunning->state->done)
        job.End();
}

void CDeviceQueue::Answered(CAskOutcome outcome)
{
    Conclude(outcome);
}

void CDeviceQueue::Unanswered(const CLinkChannel::Request& request)
{
    CAskOutcome outcome;
    // The handler can tell an unanswered request by outcome.request pointing at it.
    outcome.request = &request;
    Conclude(outcome);
}

void CDeviceQueue::Conclude(CAskOutcome outcome)
{
    // A probe's reply or its silence only lifts the wait and resumes the queue; no handler hears
    // it.
    if (m_bProbing) {
        m_bProbing = false;
        m_bAwaiting = false;
        Advance();
        return;
    }
    // A reply with no step waiting, as after Clear, is ignored.
    if (!m_bAwaiting || !m_pRunning)
        return;
    m_bAwaiting = false;
    outcome.sent = true;
    CDeviceJob& job = m_pRunning->job;
    if (job.m_current.handler) {
        // The count tells Clear that the running entry is in use during the handler.
        ++m_nInHandler;
        job.m_current.handler(job, outcome);
        --m_nInHandler;
    }
    Complete(outcome);
    Advance();
}

void CDeviceQueue::Finish(Entry& entry)
{
    entry.state->done = true;
    if (m_pRunning.get() == &entry)
        m_pRunning.reset();
}

void CDeviceQueue::PostAdvance()
{
    // At most one advance message is posted at a time, so Advance runs later from WindowProc
    // rather than inside the caller.
    if (!m_bAdvancePosted) {
        m_bAdvancePosted = true;
        PostMessage(WM_DEVICE_QUEUE_ADVANCE, 0, 0);
    }
}
