#pragma once
// The oscilloscope window's settings, apart from its controls: the
// timebase shown for the configured peaking time, the command a setting
// sends, the check of a typed value, and when a read-back refills the
// controls.
#include <cstdint>
#include <string>

// Microseconds per division for the read-back peaking time (factor 1 with
// the 80 MHz clock, 4 without); 0 when the peaking time lies in no band.
double ScopeTimePerDivision(bool config80MHz, double peakingTime);
// "%.1fuS/Div" of that, or "Not Available".
std::string ScopeTimebaseText(bool config80MHz, double peakingTime);

// The command of one setting: "KEY=value;". An empty value or ";" gives ""
// and nothing is to be sent.
std::string ScopeSettingCommand(const std::string& key, const std::string& value);

// The parameter entries whose values the window lets the operator type.
constexpr int kScopeEntryInputOffset = 15; // INOF
constexpr int kScopeEntryDacOutput = 23;   // DACO
constexpr int kScopeEntryDacOffset = 24;   // DACF
constexpr int kScopeEntryAuxOut = 31;      // AUO1

// A value typed for one of those entries: a number within the entry's
// range, or empty (nothing is sent). Anything else, in particular a text
// holding ';' or '=', is refused with message.
bool CheckScopeEditValue(int entry, const std::string& text, std::string& message);

// The refill rule of the window's refresh timer: after the window has sent
// a setting, the read-back that follows is not used to refill the controls;
// any other read-back is. The session reads back before it carries out what
// was asked after the send: a read-back not come by then is lost, and the
// next one is another's.
class CScopeRefresh {
public:
    // Whose a read-back is.
    enum class Readback {
        Others,
        // The one that follows the window's send of a setting.
        OwnChange,
        // The one that follows the window's send of every setting it shows
        // again: what the device took of them, not what it is to hold.
        OwnSentAgain,
    };
    // The window sent a setting (again: every setting it shows, sent again
    // of itself); the send's number, for OnSendCarriedOut.
    std::uint64_t OnSettingSent(bool again = false);
    // The device has carried out that send, and what was asked before: its
    // read-back came (and was taken), or it is lost.
    void OnSendCarriedOut(std::uint64_t send);
    // A read-back has refreshed the display values (which the window then
    // acknowledges): whose it is.
    Readback Take();
    // One tick: when a read-back has refreshed the display values, true
    // when the controls are to be refilled.
    bool OnTimerTick(bool readbackValuesReady) { return readbackValuesReady && Take() == Readback::Others; }
    bool SkipPending() const { return m_bSkipRefresh; }

private:
    bool m_bSkipRefresh = false;
    bool m_bAgain = false;
    std::uint64_t m_nSends = 0;
};
