/*
 * Delivers window-style messages to MsgTarget objects through Qt's event queue. Each target
 * registers a made-up handle in a process-wide registry. The free post functions look the handle
 * up under the registry lock and queue a MessageEvent to the target's MsgTargetObject, which calls
 * WindowProc on the owner thread when that thread's event loop dispatches it. SendMessage calls
 * WindowProc at once on the owner thread; from any other thread it queues an event that carries a
 * SendState and blocks until the handler, or the event's destruction, finishes it. Timers map
 * caller ids to Qt timer ids and arrive as WM_TIMER, and a posted text reaches the handler through
 * a per-thread stack.
 */
#include "platform/MsgTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// One event type, registered with Qt at the first call and shared by every message event; the
// initialisation of a function-local static is thread-safe, so threads posting for the first time
// at once get the same value.
QEvent::Type MessageEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Completion of a message sent from another thread.
struct SendState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;

    // Only the first call sets the result; a later call keeps it but still wakes the waiter, so a
    // sender is released whichever of handler or destructor comes first.
    void Finish(LRESULT r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done) {
            done = true;
            result = r;
        }
        cv.notify_all();
    }
};

// Ownership passes to Qt at postEvent, and Qt deletes the event after dispatch or when its
// receiver is deleted.
class MessageEvent : public QEvent {
public:
    MessageEvent(UINT m, WPARAM w, LPARAM l)
        : QEvent(MessageEventType()), msg(m), wParam(w), lParam(l) {}
    ~MessageEvent() override
    {
        // A sent message whose target went away before handling it still
        // releases the sender.
        if (send)
            send->Finish(0);
    }
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool hasText = false;
    std::string text;
    std::shared_ptr<SendState> send;
};

// Handle registry. Posting looks the target up and queues the event while
// holding the lock; a target unregisters under the same lock before its
// QObject goes, so no event can be queued to a dead object.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, MsgTarget*> targets;
    // The handle value the next target takes; each constructor adds 0x10, so the first two targets
    // get 0x10000 and 0x10010, and no value is handed out twice.
    std::uintptr_t next = 0x10000;
};

Registry& GetRegistry()
{
    // Never deleted, so a target destroyed during static destruction still finds the registry.
    static Registry* registry = new Registry; // outlives every static target
    return *registry;
}

// A stack rather than one pointer: a handler that sends to a target on its own thread nests a
// Deliver, and once the inner call pops, CurrentMessageText gives the outer message's text again.
thread_local std::vector<const std::string*> t_textStack;

std::uintptr_t HandleValue(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

} // namespace

class MsgTargetObject : public QObject {
public:
    explicit MsgTargetObject(MsgTarget* owner) : m_owner(owner) {}

    LRESULT Deliver(UINT msg, WPARAM w, LPARAM l, const std::string* text)
    {
        t_textStack.push_back(text);
        // Pops even when WindowProc throws, so the stack stays matched to the Deliver calls still
        // running.
        struct Pop {
            ~Pop() { t_textStack.pop_back(); }
        } pop;
        return m_owner->WindowProc(msg, w, l);
    }

    bool event(QEvent* e) override
    {
        if (e->type() == MessageEventType()) {
            auto* me = static_cast<MessageEvent*>(e);
            // Take the completion so that the event's destructor does not
            // finish the send a second time with 0.
            std::shared_ptr<SendState> send = std::move(me->send);
            LRESULT r = Deliver(me->msg, me->wParam, me->lParam, me->hasText ? &me->text : nullptr);
            if (send)
                send->Finish(r);
            return true;
        }
        // The map is walked to find the caller's id that holds this Qt timer id; a Qt id that is
        // not in the map is consumed without any delivery.
        if (e->type() == QEvent::Timer) {
            int qtId = static_cast<QTimerEvent*>(e)->timerId();
            for (const auto& [id, running] : timers) {
                if (running == qtId) {
                    Deliver(WM_TIMER, id, 0, nullptr);
                    return true;
                }
            }
            return true;
        }
        return QObject::event(e);
    }

    MsgTarget* m_owner;
    std::map<UINT, int> timers; // caller's id -> Qt timer id
};

MsgTarget::MsgTarget()
{
    // Made on the constructing thread, so that thread's event loop runs this target's handlers; it
    // exists before the handle is registered, so any post that finds the handle also finds an
    // event object.
    m_obj = new MsgTargetObject(this);
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::uintptr_t value = reg.next;
    reg.next += 0x10;
    m_hWnd = reinterpret_cast<HWND>(value);
    reg.targets[value] = this;
}

MsgTarget::~MsgTarget()
{
    {
        // Unregistering first, under the lock that PostEvent and SendMessage hold while queuing,
        // stops any new event from being queued to the object deleted below.
        Registry& reg = GetRegistry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.targets.erase(HandleValue(m_hWnd));
    }
    for (const auto& [id, qtId] : m_obj->timers)
        m_obj->killTimer(qtId);
    m_obj->timers.clear();
    // Deleting the object drops its queued events; their destructors release
    // any thread still waiting in SendMessage.
    delete m_obj;
}

QObject* MsgTarget::EventObject() const { return m_obj; }

LRESULT MsgTarget::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

// Returns nullptr outside any handler, and inside one that was sent or posted without a text.
const std::string* MsgTarget::CurrentMessageText()
{
    return t_textStack.empty() ? nullptr : t_textStack.back();
}

BOOL MsgTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

BOOL MsgTarget::PostMessageText(UINT msg, WPARAM wParam, LPARAM lParam, std::string text)
{
    return ::PostMessageText(m_hWnd, msg, wParam, lParam, std::move(text));
}

LRESULT MsgTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

UINT MsgTarget::SetTimer(UINT id, UINT ms)
{
    // An existing timer with this id is stopped first, so a second SetTimer restarts the timer
    // instead of adding another one.
    auto it = m_obj->timers.find(id);
    if (it != m_obj->timers.end()) {
        m_obj->killTimer(it->second);
        m_obj->timers.erase(it);
    }
    int qtId = m_obj->startTimer(static_cast<int>(ms), Qt::PreciseTimer);
    // When Qt refuses the timer, 0 is returned and the id is left without a timer, even if it had
    // one before.
    if (qtId == 0)
        return 0;
    m_obj->timers[id] = qtId;
    return id;
}

BOOL MsgTarget::KillTimer(UINT id)
{
    auto it = m_obj->timers.find(id);
    if (it == m_obj->timers.end())
        return FALSE;
    m_obj->killTimer(it->second);
    m_obj->timers.erase(it);
    return TRUE;
}

bool MsgTarget::IsTimerRunning(UINT id) const
{
    return m_obj->timers.count(id) != 0;
}

MsgTarget* TargetFromHandle(HWND hWnd)
{
    Registry& reg = GetRegistry();
    // The lock covers only the look-up; the pointer is used after it is released.
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.targets.find(HandleValue(hWnd));
    return it == reg.targets.end() ? nullptr : it->second;
}

namespace {

BOOL PostEvent(HWND hWnd, std::unique_ptr<MessageEvent> ev, int priority = Qt::NormalEventPriority)
{
    Registry& reg = GetRegistry();
    // The look-up and the queuing happen under one lock; when the handle is unknown, the
    // unique_ptr deletes the event. Qt dispatches HighEventPriority events before normal ones that
    // are already waiting.
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.targets.find(HandleValue(hWnd));
    if (it == reg.targets.end())
        return FALSE;
    QCoreApplication::postEvent(it->second->EventObject(), ev.release(), priority);
    return TRUE;
}

} // namespace
} // namespace platform

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return platform::PostEvent(hWnd, std::make_unique<platform::MessageEvent>(msg, wParam, lParam));
}

BOOL PostMessageAhead(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return platform::PostEvent(hWnd, std::make_unique<platform::MessageEvent>(msg, wParam, lParam),
                               Qt::HighEventPriority);
}

BOOL PostMessageText(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, std::string text)
{
    auto ev = std::make_unique<platform::MessageEvent>(msg, wParam, lParam);
    // hasText tells an empty text from no text: the handler gets a pointer to an empty string, not
    // nullptr.
    ev->hasText = true;
    ev->text = std::move(text);
    return platform::PostEvent(hWnd, std::move(ev));
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<platform::SendState> state;
    {
        platform::Registry& reg = platform::GetRegistry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.targets.find(platform::HandleValue(hWnd));
        if (it == reg.targets.end())
            return 0;
        platform::MsgTarget* target = it->second;
        QObject* obj = target->EventObject();
        // Queued only for another thread; a send from the owner thread would deadlock if it waited
        // for its own event loop.
        if (obj->thread() != QThread::currentThread()) {
            auto ev = std::make_unique<platform::MessageEvent>(msg, wParam, lParam);
            state = std::make_shared<platform::SendState>();
            ev->send = state;
            QCoreApplication::postEvent(obj, ev.release());
        }
    }
    // The wait happens after the registry lock is released, so the target's thread can post to it
    // and unregister in the meantime; a target deleted before handling yields 0 through the
    // event's destructor.
    if (state) {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->cv.wait(lock, [&] { return state->done; });
        return state->result;
    }
    // Same thread: the target cannot vanish between the look-up and the call
    // except through its own handler, which is the caller's business.
    platform::MsgTarget* target = platform::TargetFromHandle(hWnd);
    if (!target)
        return 0;
    // A same-thread send pushes nullptr, so inside the nested handler CurrentMessageText gives
    // nullptr even when the outer message had a text.
    return static_cast<platform::MsgTargetObject*>(target->EventObject())->Deliver(msg, wParam, lParam, nullptr);
}

BOOL IsWindow(HWND hWnd)
{
    return platform::TargetFromHandle(hWnd) != nullptr;
}
