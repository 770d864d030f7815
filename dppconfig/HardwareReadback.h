#pragma once
// Reading the connected device's configuration into the parameter table:
// the configuration window asks the session for a read-back, waits for
// the reply while the user interface stays alive (asking again after the
// third and sixth wait), takes the reply's values into the table and, with
// SCAs in use, reads the SCA settings back as well.
//
// The procedure talks to nothing itself: the window gives it a host that
// asks the session's read-backs and takes their replies, waits pumping
// messages and shows the busy indicator.
#include "dppconfig/ConfigWindowState.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/ScaSettings.h"

#include <functional>
#include <string>

class IReadbackHost {
public:
    virtual ~IReadbackHost() = default;
    // The session's configuration read-back and its SCA read-back.
    virtual void RequestReadback() = 0;
    virtual void RequestScaReadback() = 0;
    // Forgets a read-back reply taken before (with the pending
    // configuration): only a reply that comes after counts.
    virtual void ClearReadback() = 0;
    // True, with the reply's text, once a reply has been taken since
    // ClearReadback.
    virtual bool TakeReadback(std::string& text) = 0;
    // Waits while pumping messages, so that replies are handled meanwhile.
    virtual void Wait(int ms) = 0;
    // How long the device's replies are waited for now: each pass lasts
    // that long.
    virtual int ReplyWindowMs() = 0;
    virtual void ShowBusy(const std::string& text) = 0;
    virtual void HideBusy() = 0;
};

// What the read-back fills and watches.
struct ReadbackTargets {
    DppParamTable table;
    // Takes the clock of the configuration read (80 MHz or not).
    std::function<void(bool)> takeConfig80MHz;
    bool bScaEnabled;
    CScaSettings& sca;                // filled by the SCA reply's handler
    const CConfigWindowState& window; // OK or Cancel stops the wait
};

namespace HardwareReadback {

// A pass lasts as long as the link's replies take, and no less than this.
inline constexpr int kWaitMs = 500;
inline constexpr int kPasses = 7;

enum class Result {
    Loaded,     // the table holds the device's configuration
    NoReply,    // no reply: the table is unchanged
    NoScaReply, // the table holds the reply's values, the SCA settings did not come
    Closed,     // OK or Cancel stopped it: the table is unchanged
};

// The whole read-back; the window ends the load (page buttons, pages) only
// for Loaded.
Result Read(IReadbackHost& host, ReadbackTargets& targets);

// The reply's items taken into the table: every entry set up again, then
// each key with a value in the text gets it (its file comment emptied), the
// clock flag follows the CLCK value ("80" in it, else cleared) and the unit
// is cut off.
void TakeOver(DppParamTable table, const std::string& readbackText, int& config80MHz);

// "Reading...please wait %d " and the spinner character of the pass.
std::string BusyText(int pass);

} // namespace HardwareReadback
