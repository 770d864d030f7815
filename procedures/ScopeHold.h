#pragma once
// Whether the device holds the settings the oscilloscope window shows while
// the window takes traces (outside the noise test, which checks its own):
// one state, and every move of it. A restarted device holds its own settings
// again, another program may set it, and a device that was silent may have
// restarted unseen; so traces are drawn only while the device is found, by
// an answer, holding the settings shown. Where it holds others, they are
// sent to it again (a few times at most), and its trigger is armed again
// once it reads them back. The window shows, sends and arms; this decides
// when.
#include "procedures/ProcedureHost.h"
#include "procedures/SettingsCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the window does for it.
class IScopeShown {
public:
    virtual ~IScopeShown() = default;
    // Sends every setting the window shows to the device.
    virtual void SendShown() = 0;
    // Whether settings (items of the checked keys, as the device reads them
    // back) are those the window shows; not when one of them is missing.
    virtual bool AreShown(const std::string& settings) = 0;
    // The items of the checked keys the device record read back last; ""
    // when one of them was never read.
    virtual std::string RecordedSettings() = 0;
    // A read-back come in is taken now, as the refresh timer takes it (the
    // controls refilled when it is not the window's own).
    virtual void TakeReadback() = 0;
    virtual void ArmTrigger() = 0;
    // What the status line says; a note stays over the traces that follow.
    virtual void Say(const char* text, bool note) = 0;
    // The screen may show a trace taken under other settings.
    virtual void ClearScreen() = 0;
};

class CScopeHold {
public:
    enum class State {
        // No trace is awaited: nothing is asked.
        Off,
        // Found holding the settings shown: traces are drawn, and the device
        // is asked every period (a difference is asked once more before
        // anything is made of it; traces meanwhile are not drawn).
        Holds,
        // Answering again after a silence, not yet found holding them.
        Back,
        // Not known to hold them: it did not say what it holds, or read back
        // others before the trigger was armed. Asked every period; others
        // it names are sent again.
        Unconfirmed,
        // The settings shown are being sent again: once the device has
        // carried a send out, it is asked what it took (a silence meanwhile
        // is heard by that question).
        Sending,
        // Sent kMostSends times, it holds others: asked every period, sent
        // nothing more until the trigger is armed anew.
        HoldsOthers,
        // It does not answer: asked nothing until it does.
        Silent,
    };

    // How many times the settings shown are sent before the window says
    // the device holds others.
    static constexpr int kMostSends = 3;

    static constexpr const char* kArmedText = "Trigger armed: waiting for a pulse to trigger the trace";
    // While traces are awaited from a device that does not answer: what the
    // window does once it answers again.
    static constexpr const char* kNotAnsweringText =
        "The device does not answer: the trigger is armed again when it does.";
    static constexpr const char* kLinkGoneText = "Not connected: the trigger is armed again once the device answers.";
    // Answering again, until it is found holding the settings shown.
    static constexpr const char* kAnswersAgainText =
        "The device answers again: its settings are asked before the trigger is armed.";
    // Said once the settings shown are on the device again (it carried them
    // out and read them back), and kept on the status line over the traces
    // that follow.
    static constexpr const char* kSettingsSentAgainText =
        "The device held other settings: the settings shown were sent to it again.";
    static constexpr const char* kRestartSentAgainText =
        "The device restarted: the settings shown were sent to it again.";
    static constexpr const char* kOtherSettingsText =
        "The device holds other settings than those shown: no trace is drawn.";
    static constexpr const char* kUnconfirmedText =
        "The device did not confirm the settings shown: no trace is drawn.";

    // The settings compared: the noise test's settings and the trigger
    // edge, what shapes the trace. The input offset is left out: set to
    // AUTO, the device moves it itself.
    static const std::vector<std::string>& CheckedKeys();

    // finder: the window, as the listener not told what it found itself.
    CScopeHold(const CProcedureHost& host, IScopeShown& shown, const IDeviceNewsListener& finder);
    ~CScopeHold();
    CScopeHold(const CScopeHold&) = delete;
    CScopeHold& operator=(const CScopeHold&) = delete;

    State Now() const { return m_state; }
    // A trace given now is drawn: the device was found holding the settings
    // shown (or no trace is awaited, and one that comes is drawn as it is).
    bool Draws() const;
    // The items of the checked keys in a read-back's text.
    std::string SettingsIn(const std::string& readback) const { return m_check.SettingsIn(readback); }

    // The trigger was armed (Arm Trigger): the device is asked now whether
    // it holds the settings shown.
    void Watch();
    // No trace is awaited any more.
    void Stop();
    // A trace came: whether it is drawn. The trigger a trace not drawn used
    // is armed again once the device is found holding the settings shown.
    bool TraceCame();
    // Whether the device answers (on each refresh tick, and on news of a
    // silence): the status line says so; once it answers again it is asked
    // what it holds.
    void FollowAnswering();
    // The session found the device restarted: the settings shown are sent.
    void Restarted();
    // Another found the device holding other settings: asked now.
    void CheckNow();
    // A read-back of the program's came (not the one that follows a send of
    // the settings shown, which says what the device took of them): what it
    // read is what the device holds and the window shows.
    void ReadBack();

private:
    bool Answers() const;
    void CheckIn(std::int64_t ms);
    void CancelCheck();
    void Check();
    void CheckHolds();
    void CheckChanged(const std::string& now);
    void CheckUnanswered();
    void SendAgain(const char* said);
    void SendOnce();
    void AskHeld();
    void HeldAnswered(const CReadbackAnswer& answer);
    void ArmAgain();

    CProcedureHost m_host;
    IScopeShown& m_shown;
    const IDeviceNewsListener& m_finder;
    CSettingsCheck m_check;

    State m_state = State::Off;
    // Silent: the state it answers again in.
    State m_resume = State::Off;
    // Each round of asking: what an earlier round's question brings finds
    // nothing.
    std::uint64_t m_round = 0;
    // Sending: the sends of this round, and what is said once the device
    // reads the settings back (kept while it is not found holding them).
    int m_nSends = 0;
    const char* m_said = nullptr;
    // Holds: a trace was not drawn while a difference was asked once more.
    bool m_bRearm = false;
    // When the trigger was last armed, or a trace came: quiet for a whole
    // period, a trigger is armed again (a device restarted with nothing
    // counted and the same settings says nothing that shows it).
    std::int64_t m_lastArmOrTraceMs = 0;
    // The clock's call of the next check (0: none).
    std::uint64_t m_nextCheck = 0;
    // Gone with the object: an answer after it finds nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
