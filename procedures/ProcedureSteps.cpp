/*
 * Runs a procedure as a queue of steps that never block the message loop. A Do step runs at once;
 * Pause, AfterDevice, Await and Ask steps mark the queue waiting until a timer, the device, a
 * caller's callback or a read-back answer resumes it. The state sits behind a shared_ptr, and each
 * resumer holds only a weak pointer and the number of its wait, so one that arrives after End or
 * after a newer wait does nothing. CEndOutcome and CProcedureEnd use these steps to end a
 * procedure, put settings back and compose what the operator is told.
 */
#include "procedures/ProcedureSteps.h"

#include "core/AscRunState.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "dppconfig/CommandKeys.h"
#include "procedures/ProcedureText.h"
#include "procedures/SettingsCheck.h"

#include <cstdlib>

#include <algorithm>
#include <utility>

struct CProcedureSteps::State {
    State(IProcedureClock& c, IDeviceControl& d) : clock(c), device(d) {}

    IProcedureClock& clock;
    IDeviceControl& device;
    std::deque<Step> steps;
    // Steps added by the step running now.
    std::deque<Step> added;
    // True from Run until the queue empties or End is called.
    bool running = false;
    // True while a Do action or an Ask answer runs; Add then puts new steps in added, so they run
    // next rather than last.
    bool inStep = false;
    // Stops Advance from re-entering itself when a wait is resumed inside the call that started
    // it; the inner resume only clears waiting, and the outer loop carries on.
    bool advancing = false;
    // A step waits; its wait is the one of this number.
    bool waiting = false;
    // Raised by each new wait and by End, so any resumer still holding an older number returns
    // without acting.
    std::uint64_t wait = 0;
    // Id of a Pause timer, 0 when there is none; End cancels it.
    std::uint64_t timer = 0;
    // Steps completed since Run started the queue.
    int done = 0;
    Action finished;

    // What the step that runs now added goes before the rest.
    void TakeAdded()
    {
        // Pushing from the back keeps the added steps in order: with added A, B and steps C,
        // pushing B and then A gives A, B, C.
        while (!added.empty()) {
            steps.push_front(std::move(added.back()));
            added.pop_back();
        }
    }
};

CProcedureSteps::CProcedureSteps(IProcedureClock& clock, IDeviceControl& device)
    : m_state(std::make_shared<State>(clock, device))
{
}

CProcedureSteps::~CProcedureSteps()
{
    End();
}

CProcedureSteps& CProcedureSteps::Add(Step step)
{
    (m_state->inStep ? m_state->added : m_state->steps).push_back(std::move(step));
    return *this;
}

CProcedureSteps& CProcedureSteps::Do(Action action)
{
    Step step;
    step.action = std::move(action);
    return Add(std::move(step));
}

CProcedureSteps& CProcedureSteps::Pause(std::int64_t ms)
{
    Step step;
    step.type = Step::Type::Pause;
    step.ms = ms;
    return Add(std::move(step));
}

CProcedureSteps& CProcedureSteps::AfterDevice()
{
    Step step;
    step.type = Step::Type::AfterDevice;
    return Add(std::move(step));
}

CProcedureSteps& CProcedureSteps::Await(std::function<void(Action resume)> start)
{
    Step step;
    step.type = Step::Type::Await;
    step.start = std::move(start);
    return Add(std::move(step));
}

CProcedureSteps& CProcedureSteps::AskReadback(int kind, bool takeValues, Answer then, int asks)
{
    return Ask(kind, std::string(), takeValues, std::move(then), asks);
}

CProcedureSteps& CProcedureSteps::AskReadbackOf(const std::string& queries, bool takeValues, Answer then, int asks)
{
    // -1 marks no kind; Advance chooses the call by whether queries is empty.
    return Ask(-1, queries, takeValues, std::move(then), asks);
}

CProcedureSteps& CProcedureSteps::Ask(int kind, std::string queries, bool takeValues, Answer then, int asks)
{
    Step step;
    step.type = Step::Type::Ask;
    step.kind = kind;
    // How many sends in all a lost answer may take, counting the first.
    step.asks = asks;
    step.queries = std::move(queries);
    step.takeValues = takeValues;
    step.answer = std::move(then);
    return Add(std::move(step));
}

void CProcedureSteps::Run(Action finished)
{
    State& s = *m_state;
    // A null finished keeps the one given before.
    if (finished)
        s.finished = std::move(finished);
    // Called from inside a running step, Run moves that step's additions to the front and returns,
    // since the loop that is already running will take them.
    s.TakeAdded();
    if (s.running)
        return;
    s.running = true;
    s.done = 0;
    Advance(m_state);
}

void CProcedureSteps::End()
{
    State& s = *m_state;
    s.running = false;
    s.waiting = false;
    // Any pending resume or answer now holds an old wait number and is ignored; finished is
    // dropped, so it is not called.
    ++s.wait;
    if (s.timer != 0)
        s.clock.Cancel(std::exchange(s.timer, 0));
    s.steps.clear();
    s.added.clear();
    s.finished = nullptr;
}

void CProcedureSteps::DropRest()
{
    // Unlike End, running and finished are kept: Advance then finds the queue empty and calls
    // finished.
    m_state->steps.clear();
    m_state->added.clear();
}

IProcedureClock& CProcedureSteps::Clock() const
{
    return m_state->clock;
}

bool CProcedureSteps::Running() const
{
    return m_state->running;
}

int CProcedureSteps::Done() const
{
    return m_state->done;
}

std::function<void()> CProcedureSteps::Resume(const std::shared_ptr<State>& state)
{
    const std::weak_ptr<State> weak = state;
    // Each call starts a new wait, so only the resumer made last can continue the queue.
    const std::uint64_t wait = ++state->wait;
    return [weak, wait] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || !s->running || !s->waiting || s->wait != wait)
            return;
        s->waiting = false;
        s->timer = 0;
        // The step that waited counts as done once it resumes.
        ++s->done;
        Advance(s);
    };
}

void CProcedureSteps::Advance(const std::shared_ptr<State>& state)
{
    // Held here: a step may end the procedure that owns these steps.
    const std::shared_ptr<State> keep = state;
    State& s = *keep;
    if (s.advancing)
        return;
    s.advancing = true;
    while (s.running && !s.waiting) {
        if (s.steps.empty()) {
            // advancing is cleared and finished taken out before it is called, so finished may
            // call Run again without being called twice.
            s.running = false;
            s.advancing = false;
            if (Action finished = std::exchange(s.finished, nullptr))
                finished();
            return;
        }
        Step step = std::move(s.steps.front());
        s.steps.pop_front();
        switch (step.type) {
        case Step::Type::Do:
            s.inStep = true;
            step.action();
            s.inStep = false;
            s.TakeAdded();
            // A step that ended the run is not counted.
            if (s.running)
                ++s.done;
            break;
        case Step::Type::Pause:
            // A pause of zero or less counts as done without a timer.
            if (step.ms <= 0) {
                ++s.done;
                break;
            }
            s.waiting = true;
            s.timer = s.clock.After(step.ms, Resume(keep));
            break;
        case Step::Type::AfterDevice:
            s.waiting = true;
            s.device.WhenCarriedOut(Resume(keep));
            break;
        case Step::Type::Await:
            s.waiting = true;
            step.start(Resume(keep));
            break;
        case Step::Type::Ask: {
            s.waiting = true;
            const std::weak_ptr<State> weak = keep;
            const std::uint64_t wait = ++s.wait;
            // The step is kept in shared storage so the answer handler can put it back at the
            // front to ask again.
            const auto ask = std::make_shared<Step>(std::move(step));
            auto heard = [weak, wait, ask](const CReadbackAnswer& outcome) {
                const std::shared_ptr<State> t = weak.lock();
                if (!t || !t->running || !t->waiting || t->wait != wait)
                    return;
                t->waiting = false;
                // Lost on the way, or damaged: the same request once more.
                // Refused, it would be refused again.
                if (outcome.outcome == CReadbackAnswer::Outcome::Lost && ask->asks > 1) {
                    --ask->asks;
                    t->steps.push_front(std::move(*ask));
                    Advance(t);
                    return;
                }
                // The answer runs as a step: steps it adds go before the rest.
                t->inStep = true;
                if (ask->answer)
                    ask->answer(outcome);
                t->inStep = false;
                t->TakeAdded();
                if (t->running)
                    ++t->done;
                Advance(t);
            };
            if (ask->queries.empty())
                s.device.AskReadback(ask->kind, ask->takeValues, std::move(heard));
            else
                s.device.AskReadbackOf(ask->queries, ask->takeValues, std::move(heard));
            break;
        }
        }
    }
    s.advancing = false;
}

void AskChangerEnable(CProcedureSteps& steps, const CProcedureHost& host,
                      std::function<void(const CReadbackAnswer& answer, bool enabled)> then, int asks)
{
    // The program's own record of the changer enable is updated only when the device answered;
    // when it did not, then hears false.
    steps.AskReadbackOf(
        kAscEnableCommand, false,
        [&device = host.device, then = std::move(then)](const CReadbackAnswer& answer) {
            const bool enabled = answer.Answered() && AscEnabledIn(answer.raw);
            if (answer.Answered())
                device.SetAscEnabled(enabled);
            then(answer, enabled);
        },
        asks);
}

void CheckDeviceSteps(CProcedureSteps& steps, const CProcedureHost& host, CSettingsCheck* check,
                      std::function<void(const std::string& now)> changed)
{
    // Sends a status request, then waits either for the settings check's answer (passing any
    // change to changed) or for the device to carry out the request. DeviceFoundAsLeft is called
    // only after that wait.
    IDeviceControl& device = host.device;
    CRunningProcedures& procedures = host.procedures;
    steps.Do([&device] { device.SendRequest(REQ_STATUS); });
    if (check)
        steps.Await([check, changed](CProcedureSteps::Action resume) {
            check->Ask(resume, [changed, resume](const std::string& now) {
                if (changed)
                    changed(now);
                resume();
            });
        });
    else
        steps.AfterDevice();
    steps.Do([&procedures] { procedures.DeviceFoundAsLeft(); });
}

std::string ReadbackFailureText(const CReadbackAnswer& answer)
{
    // Checked in this order: a refusal, optionally with the device's word in parentheses; then a
    // device word without a refusal, read as damaged; then no answer at all.
    if (answer.Refused())
        return "the device refused it" + (answer.deviceWord.empty() ? std::string() : " (" + answer.deviceWord + ")");
    if (!answer.deviceWord.empty())
        return "it reached the device damaged (" + answer.deviceWord + ")";
    return "the device did not answer it";
}

// ---- the end ----

std::string CEndOutcome::WhyText() const
{
    // A loss found at the first Begin is the reason given; otherwise it is the failure, or a bare
    // "." when there is none.
    if (m_lost && m_lostAtBegin)
        return ": " + m_why + ".";
    return m_failure.empty() ? "." : ": " + m_failure + ".";
}

std::string CEndOutcome::NothingMore(const std::string& none) const
{
    // What is said of a device that holds settings of its own is said of
    // what went after that was found: what went before is said apart.
    if (m_lostAtBegin) {
        // Three device states, restarted, holding its own settings or neither, each worded for a
        // loss found at the first Begin or one found during the end.
        if (DeviceRestarted())
            return "the device holds its own settings again, and " + none + " it once the restart was found.";
        if (m_ownSettings)
            return none + " the device once its settings were found changed.";
        return none + " the device.";
    }
    if (DeviceRestarted())
        return m_why + ", so it holds its own settings again, and " + none + " it once the restart was found.";
    if (m_ownSettings)
        return m_why + ", and " + none + " the device once that was found.";
    return m_why + ", and " + none + " the device.";
}

std::string CEndOutcome::SentUnseenLine() const
{
    // Said of a unit that is there, holding settings other than the
    // procedure's: what it may hold of the procedure's.
    if (!m_lost || !(m_ownSettings || m_otherUnit))
        return std::string();
    // What the end sent back is told with its group.
    std::vector<std::string> unseen;
    // Texts the end itself sent back as a group are left out, because PutBackLines already reports
    // them.
    for (const std::string& sent : m_sentUnseen)
        if (std::none_of(m_groups.begin(), m_groups.end(),
                         [&](const Group& g) { return g.sent && g.commands == sent; }))
            unseen.push_back(sent);
    if (unseen.empty())
        return std::string();
    const std::string when = DeviceRestarted() ? "after it restarted"
                             : m_ownSettings  ? "after its settings changed"
                                              : "to the unit that answers in its place";
    return "\nSent since the device was last found as the procedure left it, and so perhaps " + when + ": " +
           CProcedureDoor::Joined(unseen) + ".";
}

namespace {

// Two values of a setting are the same: alike as texts, or as numbers
// ("1.5" and "1.500").
bool SameValue(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    // The empty checks stop "" and "0" from comparing equal, since strtod reads "" as 0 and ends
    // at its '\0'.
    return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

} // namespace

std::string CEndOutcome::StillDiffering(const std::string& commands) const
{
    // With nothing read back from the device, every command counts as still differing.
    if (!m_holds)
        return commands;
    std::string differing;
    for (const std::string& key : CommandKeysSet(commands)) {
        const std::string item = GetCommandItem(key, commands);
        const std::string held = GetCommandValue(key, *m_holds);
        // A key differs when its item is empty, the device holds no value for it, or the two
        // values are not the same; an empty item is written as key=;.
        if (item.empty() || held.empty() || !SameValue(GetCommandValue(key, commands), held))
            differing += item.empty() ? key + "=;" : item;
    }
    return differing;
}

std::string CEndOutcome::PutBackLines() const
{
    // Said once, whatever was not set back: the reason it was not.
    const std::string none = m_ownSettings ? "nothing was sent to" : "nothing more was sent to";
    const std::string nothingMore = m_lost ? NothingMore(none) : std::string();
    std::string lines;
    bool said = false;
    for (const Group& g : m_groups) {
        // What the device holds as they were before is not said not set
        // back: nothing differs.
        const std::string notBack = g.sent ? g.commands : StillDiffering(g.commands);
        if (notBack.empty())
            continue;
        said = true;
        if (g.sent && !m_lost)
            lines += "\n" + g.what + " were set back to what they were before " + g.before + ": " + g.commands;
        else if (g.sent)
            // Sent, and the device lost before the end was over: whether it
            // took them is not known.
            lines += "\n" + g.what + " were sent back to what they were before " + g.before + " (" + g.commands +
                     "), but then " + m_why +
                     (DeviceRestarted() ? ", so it holds its own settings again." : ": whether it took them is not known.");
        else
            lines += "\n" + g.what + " were not set back to what they were before " + g.before + " (" + notBack +
                     "): " + nothingMore;
    }
    // Lost while the end went on: what the end did not send (a stop) is
    // not said to have gone.
    if (!said && m_lost && !m_lostAtBegin)
        lines += "\nWhile it ended, " + nothingMore;
    return lines + SentUnseenLine();
}

std::string CEndOutcome::Told(const std::string& head) const
{
    return head + WhyText() + PutBackLines();
}

CProcedureEnd::CProcedureEnd(CProcedureSteps& steps, CProcedureDoor& door) : m_steps(steps), m_door(door) {}

void CProcedureEnd::Opened()
{
    // Ready for a new run: the door open with nothing kept, not ending, and an empty outcome.
    m_door.Open();
    m_ending = false;
    m_outcome = CEndOutcome();
}

// Only the first call returns true and ends the steps. Later calls during the end still record a
// loss and shut the door; m_lostAtBegin shows whether the loss came with that first call.
bool CProcedureEnd::Begin(const CEndCause& cause)
{
    CEndOutcome& o = m_outcome;
    if (cause.DeviceGone()) {
        if (!o.m_lost) {
            o.m_lost = true;
            o.m_why = cause.Why();
            o.m_restarted = cause.loss == DeviceLoss::Restarted;
            o.m_otherUnit = cause.loss == DeviceLoss::OtherUnit;
            o.m_lostAtBegin = !m_ending;
            // What went unconfirmed up to the moment of the loss.
            o.m_sentUnseen = m_door.SentSinceConfirmed();
            // What is said is said of the first loss.
            o.m_ownSettings = cause.OwnSettings();
        }
        // Grows across calls: any cause that reports own settings asks what the device holds.
        o.m_askWhatItHolds = o.m_askWhatItHolds || cause.OwnSettings();
        m_door.Shut();
    }
    if (m_ending)
        return false;
    o.m_failure = cause.failure;
    m_ending = true;
    // Drops the procedure's remaining steps and cancels any wait, so the steps the end adds
    // afterwards start from an empty queue.
    m_steps.End();
    return true;
}

CEndOutcome CProcedureEnd::Over()
{
    m_ending = false;
    return std::exchange(m_outcome, CEndOutcome());
}

void CProcedureEnd::Close(const IRunningProcedure& procedure, CRunningProcedures& owner,
                          std::function<std::string(const CEndOutcome& done)> told, bool inside)
{
    // Asks what the device holds only when some cause reported own settings and this end is not
    // inside another procedure. The read-back added here runs before the next step, and its raw
    // answer becomes m_holds for StillDiffering.
    m_steps.Do([this, inside] {
        if (!m_outcome.m_askWhatItHolds || inside)
            return;
        // Its status first: which unit answers.
        m_door.SendRequest(REQ_STATUS);
        m_steps.AskReadback(REQ_READBACK_STANDARD, true, [this](const CReadbackAnswer& answer) {
            if (answer.Answered())
                m_outcome.m_holds = answer.raw;
        });
    });
    m_steps.Do([this, &procedure, &owner, told = std::move(told)] {
        const CEndOutcome done = Over();
        owner.Finished(procedure, told ? told(done) : std::string(), m_steps.Clock());
    });
}

bool CProcedureEnd::StopNowUnlessLost()
{
    // Stops only a device that is not lost and is acquiring.
    if (DeviceLost() || m_door.AcqStatus() != ACQ_ACQUIRING)
        return false;
    m_door.StartStopAcquisition(true);
    return true;
}

void CProcedureEnd::StopUnlessLost(std::function<void()> stopped)
{
    // Waits until earlier requests are carried out so that AcqStatus is current, then after
    // sending a stop waits again; that wait is added from inside the step, so it runs next.
    m_steps.AfterDevice();
    m_steps.Do([this, stopped] {
        if (!StopNowUnlessLost())
            return;
        if (stopped)
            stopped();
        m_steps.AfterDevice();
    });
}

void CProcedureEnd::PutBackNow(const std::string& what, const std::string& before, const std::string& commands,
                               const std::function<void(const std::string&)>& send)
{
    if (commands.empty())
        return;
    CEndOutcome::Group group{what, before, commands, false};
    // With the device lost, the group is recorded as unsent, and PutBackLines reports it as not
    // set back.
    if (!DeviceLost()) {
        send(commands);
        group.sent = true;
    }
    m_outcome.m_groups.push_back(std::move(group));
}

void CProcedureEnd::PutBack(const std::string& what, const std::string& before, std::function<std::string()> commands,
                            std::function<void(const std::string&)> send)
{
    // The commands are built when the step runs, not when it is added, so they reflect the state
    // at that moment.
    m_steps.Do([this, what, before, commands = std::move(commands), send = std::move(send)] {
        PutBackNow(what, before, commands(), send);
    });
}
