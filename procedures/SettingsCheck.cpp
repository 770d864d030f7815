/*
 * Compares the settings the device reads back with those expected, as one check at a time. Ask
 * numbers the check and queries the keys, and Answered ignores answers to an earlier number and
 * answers arriving after the object is gone. A first difference sets m_bDiffers and asks again
 * kConfirmMs after the device has carried out what was asked before. Only a second difference
 * reaches `changed`. Expect, ExpectAnew, ShownAnew and TakeNextAnswer adjust what the next answer
 * is compared with.
 */
#include "procedures/SettingsCheck.h"

#include "dppconfig/CommandKeys.h"

#include <algorithm>
#include <utility>

CSettingsCheck::CSettingsCheck(IDeviceControl& device, IProcedureClock& clock,
                                         std::vector<std::string> keys)
    : m_device(device), m_clock(clock), m_keys(std::move(keys))
{
}

std::string CSettingsCheck::SettingsIn(const std::string& readback) const
{
    return CommandItemsOf(m_keys, readback);
}

std::string CSettingsCheck::DifferingItems(const std::string& now) const
{
    std::string items;
    for (const std::string& key : m_keys) {
        const std::string item = GetCommandItem(key, now);
        // Keys missing from `now` are skipped, so only values actually read back can differ.
        if (!item.empty() && item != GetCommandItem(key, m_expected))
            items += item;
    }
    return items;
}

void CSettingsCheck::Forget()
{
    Drop();
    m_expected.clear();
    m_bTakeNext = false;
    m_bShownAnew = false;
    m_anew.clear();
}

void CSettingsCheck::ExpectAnew(const std::vector<std::string>& keys)
{
    // Keys outside the checked set and repeated keys are not added.
    for (const std::string& key : keys)
        if (std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end() &&
            std::find(m_anew.begin(), m_anew.end(), key) == m_anew.end())
            m_anew.push_back(key);
}

bool CSettingsCheck::Due() const
{
    return (!m_expected.empty() || m_bTakeNext) && m_clock.NowMs() - m_askedMs >= kEveryMs;
}

void CSettingsCheck::DueNow()
{
    // This back-dates the last ask, so the elapsed time already equals kEveryMs.
    m_askedMs = m_clock.NowMs() - kEveryMs;
}

void CSettingsCheck::Ask(std::function<void()> holds, std::function<void(const std::string& now)> changed,
                         std::function<void()> unanswered)
{
    // The new number makes any answer or confirming retry of an earlier check find a mismatch and
    // do nothing.
    const std::uint64_t check = ++m_check;
    const std::uint64_t asked = ++m_asked;
    m_holds = std::move(holds);
    m_changed = std::move(changed);
    m_unanswered = std::move(unanswered);
    m_askedMs = m_clock.NowMs();
    // The callback holds only a weak reference to m_life. Once the object is destroyed, that
    // reference has expired and the answer is dropped.
    m_device.AskReadbackOf(CommandQueriesOf(m_keys), false,
                           [this, check, asked, life = std::weak_ptr<int>(m_life)](const CReadbackAnswer& a) {
                               if (!life.expired())
                                   Answered(check, asked, a);
                           });
}

void CSettingsCheck::Drop()
{
    // Bumping the number is what cancels the pending answer and any scheduled retry.
    ++m_check;
    m_bDiffers = false;
    m_holds = nullptr;
    m_changed = nullptr;
    m_unanswered = nullptr;
}

void CSettingsCheck::ShownAnew()
{
    m_bShownAnew = true;
    // This records the ask count, so an answer to an ask already outstanding that matches does not
    // spend the flag.
    m_shownAnewAfter = m_asked;
}

void CSettingsCheck::Answered(std::uint64_t check, std::uint64_t asked, const CReadbackAnswer& answer)
{
    if (check != m_check)
        return;
    const std::string now = answer.Answered() ? SettingsIn(answer.raw) : std::string();
    // m_bDiffers is left alone here, so a difference found once still needs its second finding.
    if (now.empty() && m_unanswered) {
        m_holds = nullptr;
        m_changed = nullptr;
        std::exchange(m_unanswered, nullptr)();
        return;
    }
    // What the program set itself is expected as the device holds it now.
    if (!now.empty() && !m_anew.empty() && !m_expected.empty()) {
        for (const std::string& key : m_anew)
            m_expected = ReplaceCommandValue(key, m_expected, GetCommandValue(key, now));
        m_anew.clear();
    }
    // No answer says nothing of the settings; the same settings, or settings
    // the program itself set or showed since, are those shown. A read-back
    // since is spent on the first answer asked after it, alike or not:
    // kept, it would pass off a later change as the program's.
    const bool taken = !now.empty() && std::exchange(m_bTakeNext, false);
    const bool same = now == m_expected;
    // For example, after ShownAnew at m_asked 3, a matching answer to ask 3 keeps the flag, while
    // one to ask 4 spends it.
    const bool shownAnew = !now.empty() && (!same || asked > m_shownAnewAfter) && std::exchange(m_bShownAnew, false);
    if (now.empty() || taken || shownAnew || same) {
        if (!now.empty())
            m_expected = now;
        m_bDiffers = false;
        m_changed = nullptr;
        m_unanswered = nullptr;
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
                    Ask(std::move(m_holds), std::move(m_changed), std::move(m_unanswered));
            });
        });
        return;
    }
    // This is the second difference in a row, so it is reported.
    m_holds = nullptr;
    m_unanswered = nullptr;
    if (auto changed = std::exchange(m_changed, nullptr))
        changed(now);
}

std::string ChangedSettingsText(const std::string& what, const std::string& now)
{
    return what + " changed, not by this program, to " + now + " (the device restarted, or another program set them)";
}
