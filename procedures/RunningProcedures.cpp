/*
 * Keeps the procedures under way in the order they began, each beside its door (null when it has
 * none) at the same index, so every registration and removal changes both vectors together. Device
 * news goes to each procedure under way, the innermost first. A device loss ends the running
 * procedure, and its text is held back to be shown with the message of the last procedure's end,
 * or alone once none runs. Listeners outside the procedures hear losses and settings changed
 * elsewhere, and callbacks waiting for no procedure to run are called once the list empties.
 */
#include "procedures/RunningProcedures.h"

#include "platform/Deferred.h"
#include "platform/Prompter.h"
#include "procedures/ProcedureDoor.h"
#include "procedures/ProcedureHost.h"

#include <algorithm>

bool CRunningProcedures::IsRunning(const IRunningProcedure& procedure) const
{
    // Identity is by address, not by value.
    return std::find(m_running.begin(), m_running.end(), &procedure) != m_running.end();
}

const IRunningProcedure* CRunningProcedures::RepeatsUnderWay() const
{
    for (const IRunningProcedure* p : m_running)
        if (p->MeasuresRepeats())
            return p;
    return nullptr;
}

// A second Begin of one already registered changes nothing, so its door is not given an owner
// twice and the two vectors stay paired.
void CRunningProcedures::Begin(IRunningProcedure& procedure, CProcedureDoor* door)
{
    if (IsRunning(procedure))
        return;
    if (door)
        door->SetOwner(this);
    m_running.push_back(&procedure);
    m_doors.push_back(door);
}

bool CRunningProcedures::Remove(const IRunningProcedure& procedure)
{
    const auto at = std::find(m_running.begin(), m_running.end(), &procedure);
    if (at == m_running.end())
        return false;
    // The door is at the same index as the procedure, so the offset found in m_running picks it;
    // it loses its owner before both entries are erased.
    const auto door = m_doors.begin() + (at - m_running.begin());
    if (*door)
        (*door)->SetOwner(nullptr);
    m_doors.erase(door);
    m_running.erase(at);
    return true;
}

void CRunningProcedures::KeptBy(const CProcedureDoor& door, const std::string& what)
{
    // Those it runs inside come before it, in the order they began.
    const auto at = std::find(m_doors.begin(), m_doors.end(), &door);
    // When the door is not registered, `at` is the end and every open door is kept.
    for (auto outer = m_doors.begin(); outer != at; ++outer)
        if (*outer && !(*outer)->IsShut())
            (*outer)->Keep(what);
}

bool CRunningProcedures::Hear(const CDeviceNews& news)
{
    // A loss is kept for telling only when a procedure runs, the news has text and none is held
    // yet; a later loss still ends procedures but returns false.
    if (const std::optional<DeviceLoss> loss = news.Loss()) {
        // The procedure's end tells it, once it is over.
        const bool tells = Running() && !news.text.empty() && m_lossText.empty();
        if (tells) {
            m_lossText = news.text;
            m_lossAdvice = news.advice;
        }
        DeviceLost(*loss);
        return tells;
    }
    // Each that is under way when the news comes hears it once, the
    // innermost first (the step a news names is the innermost one's).
    const std::vector<IRunningProcedure*> running = m_running;
    bool told = false;
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (IsRunning(**it) && (*it)->Hear(news))
            told = true;
    return told;
}

void CRunningProcedures::DeviceFoundAsLeft()
{
    for (CProcedureDoor* door : m_doors)
        if (door && !door->IsShut())
            door->Confirmed();
}

std::string CRunningProcedures::WithLoss(const std::string& told)
{
    // The held loss joins the message only once no procedure remains; both texts are cleared, so
    // it is told once. For example, loss "Lost" and told "Ended after step 3" give "Lost", a blank
    // line, then "Ended after step 3", then the advice when there is any.
    if (!m_running.empty() || m_lossText.empty())
        return told;
    std::string message = std::exchange(m_lossText, std::string());
    if (!told.empty())
        message += "\n\n" + told;
    if (const std::string advice = std::exchange(m_lossAdvice, std::string()); !advice.empty())
        message += "\n\n" + advice;
    return message;
}

void CRunningProcedures::Finished(const IRunningProcedure& procedure)
{
    if (!Remove(procedure))
        return;
    // The loss its end was to tell is told all the same.
    if (const std::string lost = WithLoss(std::string()); !lost.empty()) {
        // The posted call shows nothing once this object is gone.
        platform::PostCall([life = std::weak_ptr<int>(m_life), lost] {
            if (!life.expired())
                AfxMessageBox(lost, MB_ICONEXCLAMATION | MB_TOPMOST);
        });
    }
    RunWaitersIfNoneRuns();
}

const unsigned CRunningProcedures::kEndedStyle = MB_ICONINFORMATION;

void CRunningProcedures::Finished(const IRunningProcedure& procedure, const std::string& told, IProcedureClock& clock,
                                  unsigned style)
{
    if (!Remove(procedure))
        return;
    // Worked out before WithLoss, which clears the loss text.
    const bool withLoss = m_running.empty() && !m_lossText.empty();
    const std::string message = WithLoss(told);
    // Told with the loss, it says the device's news first.
    const unsigned shown = withLoss ? (MB_ICONEXCLAMATION | MB_TOPMOST) : style;
    // The message and the waiters come from the clock's callback, not from here; life is checked
    // again after the modal box, since this object may be destroyed while it is shown.
    clock.After(0, [this, life = std::weak_ptr<int>(m_life), told = message, style = shown] {
        if (life.expired())
            return;
        if (!told.empty())
            AfxMessageBox(told, style);
        if (!life.expired())
            RunWaitersIfNoneRuns();
    });
}

void CRunningProcedures::RunWaitersIfNoneRuns()
{
    if (!m_running.empty())
        return;
    // Swapped out first, so each waiter runs once even when one of them registers another.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_whenNoneRuns);
    for (const auto& then : waiting)
        then();
}

void CRunningProcedures::WhenNoneRuns(std::function<void()> then)
{
    if (m_running.empty())
        then();
    else
        m_whenNoneRuns.push_back(std::move(then));
}

void CRunningProcedures::EndInside(const IRunningProcedure& outer, std::optional<DeviceLoss> loss)
{
    const auto at = std::find(m_running.begin(), m_running.end(), &outer);
    if (at == m_running.end())
        return;
    // Only procedures begun after `outer` end, the last begun first; each is checked again, since
    // an end may remove others.
    const std::vector<IRunningProcedure*> inside(at + 1, m_running.end());
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        if (!IsRunning(**it))
            continue;
        if (loss)
            (*it)->EndQuietlyForLostDevice(*loss);
        else
            (*it)->EndQuietly();
    }
}

void CRunningProcedures::EndInsideForChangedSettings(const IRunningProcedure& outer, const std::string& why)
{
    const auto at = std::find(m_running.begin(), m_running.end(), &outer);
    if (at == m_running.end())
        return;
    const std::vector<IRunningProcedure*> inside(at + 1, m_running.end());
    for (auto it = inside.rbegin(); it != inside.rend(); ++it)
        if (IsRunning(**it))
            (*it)->EndQuietlyForChangedSettings(why);
}

void CRunningProcedures::RunInsideOver(const IRunningProcedure& inner, const std::string& failure)
{
    IRunningProcedure* outer = Running();
    // Passed on only when the procedure Running gives is another than `inner`.
    if (outer && outer != &inner)
        outer->RunInsideOver(failure);
}

void CRunningProcedures::Listen(IDeviceNewsListener& listener)
{
    // Registered at most once, so StopListening's erase removes the single entry.
    if (!Listening(listener))
        m_listeners.push_back(&listener);
}

void CRunningProcedures::StopListening(const IDeviceNewsListener& listener)
{
    std::erase(m_listeners, &listener);
}

void CRunningProcedures::DeviceLost(DeviceLoss loss)
{
    // Each hears it once, also one that a listener's hearing ends or one
    // that stops listening meanwhile; one begun meanwhile works with what
    // answers now.
    IRunningProcedure* running = Running();
    const std::vector<IDeviceNewsListener*> listeners = m_listeners;
    if (running)
        running->EndForLostDevice(loss);
    for (IDeviceNewsListener* listener : listeners)
        if (Listening(*listener))
            listener->DeviceLost(loss);
}

void CRunningProcedures::SettingsChangedElsewhere(const std::string& why, const IDeviceNewsListener* finder)
{
    // As with a loss: the running procedure ends first, then each listener other than `finder`
    // that still listens hears it, from a copy taken before.
    IRunningProcedure* running = Running();
    const std::vector<IDeviceNewsListener*> listeners = m_listeners;
    if (running)
        running->EndForChangedSettings(why);
    TellListeners(why, finder, listeners);
}

void CRunningProcedures::TellListeners(const std::string& why, const IDeviceNewsListener* finder,
                                       std::vector<IDeviceNewsListener*> listeners)
{
    for (IDeviceNewsListener* listener : listeners)
        if (listener != finder && Listening(*listener))
            listener->SettingsChangedElsewhere(why);
}

bool CRunningProcedures::Listening(const IDeviceNewsListener& listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), &listener) != m_listeners.end();
}
