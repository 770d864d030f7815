#pragma once
// A procedure as a sequence of steps, each moved on by what it waits for:
// something done now, a pause of the procedure's own (a clock timer), the
// device having carried out what was asked of it before, or the answer to
// a read-back. Nothing here runs the program's messages: a step that waits
// returns to the message loop, and the loop runs the next step once its
// wait is over, so a command the operator gives meanwhile is handled
// between two steps, never inside one.
//
// A step may add steps: added while a step runs, they go right after it
// (after those it added before), as the device queue's jobs do; added
// between runs, they go last. End stops the sequence: no later step runs,
// a pause's timer is cancelled, and an answer or a carrying out that comes
// afterwards is ignored.
//
// UI thread only.
#include "procedures/ProcedureDoor.h"
#include "procedures/ProcedureHost.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CProcedureSteps {
public:
    using Action = std::function<void()>;
    using Answer = std::function<void(const CReadbackAnswer& answer)>;

    CProcedureSteps(IProcedureClock& clock, IDeviceControl& device);
    ~CProcedureSteps();
    CProcedureSteps(const CProcedureSteps&) = delete;
    CProcedureSteps& operator=(const CProcedureSteps&) = delete;

    CProcedureSteps& Do(Action action);
    // A pause of ms milliseconds (none for ms <= 0).
    CProcedureSteps& Pause(std::int64_t ms);
    // Until the device has carried out everything asked of it so far.
    CProcedureSteps& AfterDevice();
    // Until what `start` begins calls the `resume` it is given (once, now or
    // from the message loop later).
    CProcedureSteps& Await(std::function<void(Action resume)> start);
    // A read-back (REQ_READBACK_*), or the queries given ("KEY=?;"),
    // asked when the step comes, and asked again while it is lost (no
    // answer came, or the device said it came damaged), up to `asks` times
    // in all; a refused one is not asked again. `then` hears the last
    // outcome, and the next step follows it.
    CProcedureSteps& AskReadback(int kind, bool takeValues, Answer then, int asks = 1);
    CProcedureSteps& AskReadbackOf(const std::string& queries, bool takeValues, Answer then, int asks = 1);

    // Runs the steps (those there now and those added later) from here on;
    // `finished` hears once none is left and none waits. A sequence ended
    // or finished may be run again with new steps.
    void Run(Action finished = {});
    // No later step runs; finished is not heard.
    void End();
    // The steps not run yet are dropped; those the step running now adds
    // afterwards still run.
    void DropRest();
    // Steps are left or one waits.
    bool Running() const;
    // The clock its pauses run on.
    IProcedureClock& Clock() const;
    // The steps carried out since Run.
    int Done() const;

private:
    struct Step {
        enum class Type { Do, Pause, AfterDevice, Await, Ask } type = Type::Do;
        Action action;
        std::function<void(Action)> start;
        std::int64_t ms = 0;
        int kind = -1;
        int asks = 1;
        bool takeValues = false;
        std::string queries;
        Answer answer;
    };
    struct State;

    CProcedureSteps& Add(Step step);
    // A read-back of that kind, or of the queries when given.
    CProcedureSteps& Ask(int kind, std::string queries, bool takeValues, Answer then, int asks);
    // Runs steps until one waits or none is left.
    static void Advance(const std::shared_ptr<State>& state);
    // The wait of the step under way is over (for the run it belongs to).
    static std::function<void()> Resume(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

class CSettingsCheck;

// Steps: the device asked how it is before a procedure changes it again.
// Its status first: a restart it shows is told by the session, and the
// procedure under way hears that at once and ends before the next step.
// Then, when given, the settings `check` expects of it: found other twice,
// `changed` hears what it holds now (and tells the procedures), and the
// steps after go on (an end under way goes on to its close). Found as the
// procedure left it, what went to the device before reached it.
void CheckDeviceSteps(CProcedureSteps& steps, const CProcedureHost& host, CSettingsCheck* check,
                      std::function<void(const std::string& now)> changed);

// Reads the sample changer's enable (AU34) back as a step. An answer is what
// the changer's window shows from then on; `then` hears the answer, and
// whether it enables the changer.
void AskChangerEnable(CProcedureSteps& steps, const CProcedureHost& host,
                      std::function<void(const CReadbackAnswer& answer, bool enabled)> then, int asks = 1);

// Why a read-back brought no answer, as the operator reads it after "the
// read-back of ... failed: ": "the device did not answer it", "it reached
// the device damaged (DPP error: Checksum Error)", "the device refused it
// (DPP error: Unrecognized Command)".
std::string ReadbackFailureText(const CReadbackAnswer& answer);

// Why an end began when the operator did not end it: the device was lost
// (the session told it: restarted among the ways), or found holding
// settings other than the procedure's (why, in the operator's words).
struct CEndCause {
    std::optional<DeviceLoss> loss;
    std::string changedSettings;
    // The procedure cannot go on for a reason of its own, the device still
    // its own (why, in the operator's words).
    std::string failure;

    static CEndCause Operator() { return {}; }
    static CEndCause Lost(DeviceLoss l) { return {l, std::string(), std::string()}; }
    static CEndCause Changed(std::string why) { return {std::nullopt, std::move(why), std::string()}; }
    static CEndCause Failed(std::string why) { return {std::nullopt, std::string(), std::move(why)}; }
    // The device is not the procedure's any more: nothing more goes to it.
    bool DeviceGone() const { return loss.has_value() || !changedSettings.empty(); }
    // It holds settings of its own, or of another's.
    bool OwnSettings() const { return loss == DeviceLoss::Restarted || !changedSettings.empty(); }
    std::string Why() const { return loss ? DeviceLossText(*loss) : changedSettings; }
};

// What a procedure's end did, as its message tells it: whether the device
// was lost (a restart among the ways), before the end began or while it
// went on, each group of settings the procedure had changed: sent back, or
// not; and what had gone to the device since it was last found as the
// procedure left it. Built by CProcedureEnd as the end's steps are carried
// out, so a message says only what was done.
class CEndOutcome {
public:
    bool DeviceLost() const { return m_lost; }
    bool DeviceRestarted() const { return m_restarted; }
    // ": the device restarted." when the end began for a loss, else ".".
    std::string WhyText() const;
    // A line ("\n...") for each group of settings the procedure changed:
    // set back, or not and why; and, when the device was lost while the end
    // went on and nothing was to be set back, that nothing more was sent.
    // For a device lost or found changed, a line of what went to it since
    // it was last found as the procedure left it.
    std::string PutBackLines() const;
    // head + WhyText() + PutBackLines().
    std::string Told(const std::string& head) const;

private:
    friend class CProcedureEnd;
    struct Group {
        // "The device's oscilloscope settings", and whose "before" they
        // were set back to ("it", "the run").
        std::string what;
        std::string before;
        std::string commands;
        bool sent = false;
    };
    // The device's lines of a loss: what was not sent after it, and what
    // may have reached it unseen before.
    std::string NothingMore(const std::string& none) const;
    std::string SentUnseenLine() const;
    // Of a group's commands not sent back, those the device, as asked at
    // the end, holds otherwise (all of them when it was not asked, or did
    // not answer; an item of a key its answer lacks is kept).
    std::string StillDiffering(const std::string& commands) const;

    // Why the procedure could not go on, when it ended for that.
    std::string m_failure;
    // The first loss: whether there was one, a restart, why (in the
    // operator's words), and whether it came before the end began.
    bool m_lost = false;
    bool m_restarted = false;
    bool m_otherUnit = false;
    std::string m_why;
    bool m_lostAtBegin = false;
    // The device answers, holding settings of its own (restarted, or
    // changed by another), as the first loss found it.
    bool m_ownSettings = false;
    // The same found by any loss: what it holds is read back at the end.
    bool m_askWhatItHolds = false;
    // What went to the device since it was last found as the procedure
    // left it, as the loss was found.
    std::vector<std::string> m_sentUnseen;
    std::vector<Group> m_groups;
    // What the device holds, as it answered at the end (none: not asked,
    // or no answer).
    std::optional<std::string> m_holds;
};

// The end of a procedure that runs as steps, the same for all of them: the
// operator's (F3, F2, a window closed, Stop), one the procedure makes
// itself, or a lost device's. It knows whether an end is under way and
// whether the device was lost or restarted; its steps stop the acquisition
// and set back what the procedure changed, each unless the device was lost
// by the time the step runs, and note what was done for the message. A
// device lost before or while the end goes on shuts the procedure's door:
// nothing more is sent to it (a restarted one holds its own settings again,
// another unit never had the procedure's, and a silent one hears nothing).
// The end is over once the procedure is unregistered; only then is the
// operator told, so that a command given while the message is up finds no
// procedure to end again.
class CProcedureEnd {
public:
    CProcedureEnd(CProcedureSteps& steps, CProcedureDoor& door);

    // A new run of the procedure begins: its door opens, nothing is known
    // of a loss.
    void Opened();
    // An end begins: no later step of the procedure runs, and true is
    // returned; the caller adds the end's steps and closes them (Close).
    // False while an end is under way: a loss it brings is taken in all the
    // same, so nothing more goes to the device.
    bool Begin(const CEndCause& cause);
    // An end is under way (from Begin to its close).
    bool Ending() const { return m_ending; }
    bool DeviceLost() const { return m_outcome.DeviceLost(); }
    // The end is over: what it did. The next run begins with nothing known
    // of a loss.
    CEndOutcome Over();
    // The end's last steps: a device that answers with settings of its own
    // is asked its status and what it holds (questions: nothing is set on
    // it), so that the windows show that and not the procedure's settings,
    // another unit in its place is found before anything is started on it,
    // and the message names only the settings it holds otherwise; unless
    // `inside`, the end being part of another procedure's, whose own end
    // asks. Then it is over, `told` makes what the operator is told of
    // what it did ("": nothing), and the procedure is no longer under way;
    // the message comes from the message loop after the step, so a command
    // given while it is up is for no procedure.
    void Close(const IRunningProcedure& procedure, CRunningProcedures& owner,
               std::function<std::string(const CEndOutcome& done)> told, bool inside = false);

    // Now: a stop (never a toggle, which a preset reached meanwhile would
    // turn into a start) when the device acquires, unless it was lost;
    // whether one went.
    bool StopNowUnlessLost();
    // Steps: once what was asked before is carried out (whether the device
    // acquires is then known), the same; `stopped` hears that a stop went,
    // and the steps after it follow once it is carried out.
    void StopUnlessLost(std::function<void()> stopped = {});
    // Now: settings the procedure changed (commands "KEY=value;", empty:
    // none) set back through `send`, unless the device was lost. `what`
    // names them and `before` what they were before ("it": "...set back to
    // what they were before it").
    void PutBackNow(const std::string& what, const std::string& before, const std::string& commands,
                    const std::function<void(const std::string& commands)>& send);
    // The same as a step, with the commands as they are when it runs.
    void PutBack(const std::string& what, const std::string& before, std::function<std::string()> commands,
                 std::function<void(const std::string& commands)> send);

private:
    CProcedureSteps& m_steps;
    CProcedureDoor& m_door;
    bool m_ending = false;
    CEndOutcome m_outcome;
};
