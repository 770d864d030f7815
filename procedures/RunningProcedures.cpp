#include "procedures/RunningProcedures.h"

#include "platform/Prompter.h"
#include "procedures/ProcedureDoor.h"
#include "procedures/ProcedureHost.h"

#include <algorithm>

bool CRunningProcedures::IsRunning(const IRunningProcedure& procedure) const
{
    return std::find(m_running.begin(), m_running.end(), &procedure) != m_running.end();
}

bool CRunningProcedures::HeldByProcedure() const
{
    return std::any_of(m_running.begin(), m_running.end(),
                       [](const IRunningProcedure* p) { return p->HoldsAcquisitions(); });
}

void CRunningProcedures::Begin(IRunningProcedure& procedure, CProcedureDoor* door)
{
    if (IsRunning(procedure))
        return;
    // One that runs inside another: what it sends is the outer one's to
    // tell as well.
    if (door && !m_doors.empty())
        door->KeepAlsoIn(m_doors.front());
    m_running.push_back(&procedure);
    m_doors.push_back(door);
}

bool CRunningProcedures::Remove(const IRunningProcedure& procedure)
{
    const auto at = std::find(m_running.begin(), m_running.end(), &procedure);
    if (at == m_running.end())
        return false;
    const auto door = m_doors.begin() + (at - m_running.begin());
    if (*door)
        (*door)->KeepAlsoIn(nullptr);
    m_doors.erase(door);
    m_running.erase(at);
    // Those inside the outer one keep for the one that is outer now.
    for (std::size_t i = 1; i < m_doors.size(); ++i)
        if (m_doors[i])
            m_doors[i]->KeepAlsoIn(m_doors.front());
    if (!m_doors.empty() && m_doors.front())
        m_doors.front()->KeepAlsoIn(nullptr);
    return true;
}

void CRunningProcedures::DeviceFoundAsLeft()
{
    for (CProcedureDoor* door : m_doors)
        if (door && !door->IsShut())
            door->Confirmed();
}

void CRunningProcedures::Finished(const IRunningProcedure& procedure)
{
    if (Remove(procedure))
        RunWaitersIfNoneRuns();
}

const unsigned CRunningProcedures::kEndedStyle = MB_ICONINFORMATION;

void CRunningProcedures::Finished(const IRunningProcedure& procedure, const std::string& told, IProcedureClock& clock,
                                  unsigned style)
{
    if (!Remove(procedure))
        return;
    clock.After(0, [this, life = std::weak_ptr<int>(m_life), told, style] {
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
    if (outer && outer != &inner)
        outer->RunInsideOver(failure);
}

void CRunningProcedures::Listen(IDeviceNewsListener& listener)
{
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
