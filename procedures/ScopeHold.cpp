#include "procedures/ScopeHold.h"

#include "dppconfig/CommandKeys.h"

#include <utility>

const std::vector<std::string>& CScopeHold::CheckedKeys()
{
    static const std::vector<std::string> keys = {"SCOT", "SCOG", "DACO", "DACF", "AUO1", "SCOE"};
    return keys;
}

CScopeHold::CScopeHold(const CProcedureHost& host, IScopeShown& shown, const IDeviceNewsListener& finder)
    : m_host(host), m_shown(shown), m_finder(finder), m_check(host.device, host.clock, CheckedKeys())
{
}

CScopeHold::~CScopeHold()
{
    CancelCheck();
}

bool CScopeHold::Draws() const
{
    return (m_state == State::Off || m_state == State::Holds) && !m_check.Differs();
}

bool CScopeHold::Answers() const
{
    return m_host.device.IsConnected() && !m_host.device.DeviceSilent();
}

// ---------------------------------------------------------------------------
// What the window hears

void CScopeHold::Watch()
{
    Stop();
    m_lastArmOrTraceMs = m_host.clock.NowMs();
    // What the record read back last is what the controls show (the
    // window's own sends read back too): a device found otherwise now was
    // restarted, or set by another program, before the trigger was armed.
    // Without such a read-back, the device's first answer is taken as it.
    const std::string recorded = m_shown.RecordedSettings();
    if (!recorded.empty() && !m_shown.AreShown(recorded)) {
        // It read back others than those shown (a send of them was lost):
        // asked what it holds once what was sent before is carried out.
        m_state = State::Unconfirmed;
        m_said = kSettingsSentAgainText;
    } else {
        m_state = State::Holds;
        m_check.Expect(recorded);
        if (recorded.empty())
            m_check.TakeNextAnswer();
    }
    Check();
}

void CScopeHold::Stop()
{
    m_check.Forget();
    ++m_round;
    m_state = State::Off;
    m_nSends = 0;
    m_said = nullptr;
    m_bRearm = false;
    CancelCheck();
}

bool CScopeHold::TraceCame()
{
    m_lastArmOrTraceMs = m_host.clock.NowMs();
    if (Draws())
        return true;
    m_bRearm = true;
    return false;
}

void CScopeHold::FollowAnswering()
{
    if (m_state == State::Off)
        return;
    if (!Answers()) {
        m_shown.Say(m_host.device.IsConnected() ? kNotAnsweringText : kLinkGoneText, false);
        // A send under way ends with its own question, answered or not (its
        // own loss may keep the device's reply overdue a while).
        if (m_state == State::Sending || m_state == State::Silent)
            return;
        // Found holding them before, it may restart unseen meanwhile: they
        // are found again by an answer.
        m_resume = m_state == State::Holds ? State::Back : m_state;
        ++m_round;
        m_check.Drop();
        CancelCheck();
        m_state = State::Silent;
        return;
    }
    if (m_state != State::Silent)
        return;
    // Answering again, restarted or not: asked now what it holds; its
    // trigger is armed again once it is found holding the settings shown.
    m_state = m_resume;
    if (m_state == State::Back)
        m_shown.Say(kAnswersAgainText, false);
    CheckIn(0);
}

void CScopeHold::Restarted()
{
    if (m_state != State::Off)
        SendAgain(kRestartSentAgainText);
}

void CScopeHold::CheckNow()
{
    if (m_state != State::Off)
        CheckIn(0);
}

void CScopeHold::ReadBack()
{
    // Compared with what was read from now on: a restart right after the
    // read-back is found as any other.
    const std::string recorded = m_shown.RecordedSettings();
    if (recorded.empty())
        m_check.ShownAnew();
    else
        m_check.Expect(recorded);
}

// ---------------------------------------------------------------------------
// Asking the device

void CScopeHold::CheckIn(std::int64_t ms)
{
    CancelCheck();
    m_nextCheck = m_host.clock.After(ms, [this, life = std::weak_ptr<int>(m_life)] {
        if (life.expired())
            return;
        m_nextCheck = 0;
        Check();
    });
}

void CScopeHold::CancelCheck()
{
    if (m_nextCheck)
        m_host.clock.Cancel(std::exchange(m_nextCheck, 0));
}

void CScopeHold::Check()
{
    // A send under way asks what the device took itself; a silent device is
    // asked once it answers.
    if (m_state == State::Off || m_state == State::Sending || m_state == State::Silent)
        return;
    if (!Answers()) {
        FollowAnswering();
        return;
    }
    if (m_state == State::Unconfirmed || m_state == State::HoldsOthers) {
        AskHeld();
        return;
    }
    const std::uint64_t round = m_round;
    const std::weak_ptr<int> life = m_life;
    const auto current = [this, life, round] { return !life.expired() && round == m_round; };
    m_check.Ask(
        [this, current] {
            if (current())
                CheckHolds();
        },
        [this, current](const std::string& now) {
            if (current())
                CheckChanged(now);
        },
        [this, current] {
            if (current())
                CheckUnanswered();
        });
}

void CScopeHold::CheckHolds()
{
    // A trace not drawn while a difference was asked once more used up the
    // armed trigger. A device back from a silence, and one that gave no
    // trace for a whole period, may have lost it: restarted with nothing
    // counted and the same settings, nothing else shows the restart. Armed
    // again, a trigger that still waits waits on.
    const bool back = m_state == State::Back;
    const bool rearm = std::exchange(m_bRearm, false);
    const bool quiet = m_host.clock.NowMs() - m_lastArmOrTraceMs >= CSettingsCheck::kEveryMs;
    m_state = State::Holds;
    if (back)
        m_shown.Say(kArmedText, false);
    if (back || rearm || quiet)
        ArmAgain();
    CheckIn(CSettingsCheck::kEveryMs);
}

void CScopeHold::CheckChanged(const std::string& now)
{
    // A read-back come in meanwhile is shown first: a change made elsewhere
    // in the program is then what the window shows, not another's.
    m_shown.TakeReadback();
    if (m_shown.AreShown(now)) {
        m_check.Expect(now);
        CheckHolds();
        return;
    }
    const std::weak_ptr<int> life = m_life;
    m_host.procedures.SettingsChangedElsewhere(
        ChangedSettingsText("the oscilloscope found the device's scope settings", now), &m_finder);
    // Those told may have closed the window.
    if (!life.expired() && m_state != State::Off)
        SendAgain(kSettingsSentAgainText);
}

void CScopeHold::CheckUnanswered()
{
    if (!Answers()) {
        FollowAnswering();
        return;
    }
    // No answer says nothing of the settings: traces go on as they were,
    // and a device back from a silence is not taken to hold them yet.
    if (m_state == State::Back)
        m_shown.Say(kUnconfirmedText, false);
    CheckIn(CSettingsCheck::kEveryMs);
}

void CScopeHold::SendAgain(const char* said)
{
    if (m_state == State::Sending)
        return;
    ++m_round;
    m_check.Drop();
    CancelCheck();
    m_state = State::Sending;
    m_nSends = 0;
    m_said = said;
    m_bRearm = false;
    m_shown.ClearScreen();
    SendOnce();
}

void CScopeHold::SendOnce()
{
    ++m_nSends;
    m_shown.SendShown();
    AskHeld();
}

void CScopeHold::AskHeld()
{
    // Asked once the device has carried out what went before: every trace
    // asked before has come or been given up, and a send of the settings
    // has been carried out (or lost), its read-back taken.
    const std::uint64_t round = m_round;
    const std::weak_ptr<int> life = m_life;
    m_host.device.WhenCarriedOut([this, life, round] {
        if (life.expired() || round != m_round)
            return;
        m_shown.TakeReadback();
        m_host.device.AskReadbackOf(CommandQueriesOf(CheckedKeys()), false,
                                    [this, life, round](const CReadbackAnswer& answer) {
                                        if (!life.expired() && round == m_round)
                                            HeldAnswered(answer);
                                    });
    });
}

void CScopeHold::HeldAnswered(const CReadbackAnswer& answer)
{
    const std::string held = answer.Answered() ? SettingsIn(answer.raw) : std::string();
    if (!held.empty() && m_shown.AreShown(held)) {
        const bool sent = m_state == State::Sending;
        m_state = State::Holds;
        // Compared with what it read back from now on.
        m_check.Forget();
        m_check.Expect(held);
        m_bRearm = false;
        m_shown.Say(sent ? m_said : kArmedText, sent);
        ArmAgain();
        CheckIn(CSettingsCheck::kEveryMs);
        return;
    }
    if (m_state == State::Sending && m_nSends < kMostSends && Answers()) {
        SendOnce();
        return;
    }
    // What it holds was not said before: now that it says it, it is sent
    // the settings shown again.
    if (m_state == State::Unconfirmed && !held.empty()) {
        SendAgain(m_said ? m_said : kSettingsSentAgainText);
        return;
    }
    m_state = held.empty() ? State::Unconfirmed : State::HoldsOthers;
    if (!Answers()) {
        FollowAnswering();
        return;
    }
    m_shown.Say(held.empty() ? kUnconfirmedText : kOtherSettingsText, false);
    CheckIn(CSettingsCheck::kEveryMs);
}

void CScopeHold::ArmAgain()
{
    m_shown.ArmTrigger();
    m_lastArmOrTraceMs = m_host.clock.NowMs();
}
