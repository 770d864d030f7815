#include "procedures/ScopeSettingsCheck.h"

#include "dppconfig/CommandKeys.h"

#include <utility>

CScopeSettingsCheck::CScopeSettingsCheck(IDeviceControl& device, IProcedureClock& clock,
                                         std::vector<std::string> keys)
    : m_device(device), m_clock(clock), m_keys(std::move(keys))
{
}

std::string CScopeSettingsCheck::SettingsIn(const std::string& readback) const
{
    return CommandItemsOf(m_keys, readback);
}

void CScopeSettingsCheck::Forget()
{
    Drop();
    m_expected.clear();
    m_bTakeNext = false;
    m_bShownAnew = false;
}

bool CScopeSettingsCheck::Due() const
{
    return (!m_expected.empty() || m_bTakeNext) && m_clock.NowMs() - m_askedMs >= kEveryMs;
}

void CScopeSettingsCheck::DueNow()
{
    m_askedMs = m_clock.NowMs() - kEveryMs;
}

void CScopeSettingsCheck::Ask(std::function<void()> holds, std::function<void(const std::string& now)> changed)
{
    const std::uint64_t check = ++m_check;
    const std::uint64_t asked = ++m_asked;
    m_holds = std::move(holds);
    m_changed = std::move(changed);
    m_askedMs = m_clock.NowMs();
    m_device.AskReadbackOf(CommandQueriesOf(m_keys), false,
                           [this, check, asked, life = std::weak_ptr<int>(m_life)](const CReadbackAnswer& a) {
                               if (!life.expired())
                                   Answered(check, asked, a);
                           });
}

void CScopeSettingsCheck::Drop()
{
    ++m_check;
    m_bDiffers = false;
    m_holds = nullptr;
    m_changed = nullptr;
}

void CScopeSettingsCheck::ShownAnew()
{
    m_bShownAnew = true;
    m_shownAnewAfter = m_asked;
}

void CScopeSettingsCheck::Answered(std::uint64_t check, std::uint64_t asked, const CReadbackAnswer& answer)
{
    if (check != m_check)
        return;
    const std::string now = answer.Answered() ? SettingsIn(answer.raw) : std::string();
    // No answer says nothing of the settings; the same settings, or settings
    // the program itself set or showed since, are those shown. A read-back
    // since is spent on the first answer asked after it, alike or not:
    // kept, it would pass off a later change as the program's.
    const bool taken = !now.empty() && std::exchange(m_bTakeNext, false);
    const bool same = now == m_expected;
    const bool shownAnew = !now.empty() && (!same || asked > m_shownAnewAfter) && std::exchange(m_bShownAnew, false);
    if (now.empty() || taken || shownAnew || same) {
        if (!now.empty())
            m_expected = now;
        m_bDiffers = false;
        m_changed = nullptr;
        if (auto holds = std::exchange(m_holds, nullptr))
            holds();
        return;
    }
    if (!m_bDiffers) {
        // Asked once more when a configuration the program sent before is
        // carried out, read back and shown (a window's refresh comes within
        // the pause).
        m_bDiffers = true;
        m_device.WhenCarriedOut([this, check, life = std::weak_ptr<int>(m_life)] {
            if (life.expired() || check != m_check)
                return;
            m_clock.After(kConfirmMs, [this, check, life] {
                if (!life.expired() && check == m_check)
                    Ask(std::move(m_holds), std::move(m_changed));
            });
        });
        return;
    }
    m_holds = nullptr;
    if (auto changed = std::exchange(m_changed, nullptr))
        changed(now);
}
