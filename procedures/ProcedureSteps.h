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
#include "procedures/ProcedureHost.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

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

// Why a read-back brought no answer, as the operator reads it after "the
// read-back of ... failed: ": "the device did not answer it", "it reached
// the device damaged (DPP error: Checksum Error)", "the device refused it
// (DPP error: Unrecognized Command)".
std::string ReadbackFailureText(const CReadbackAnswer& answer);
