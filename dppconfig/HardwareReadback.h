#pragma once
// Reading the connected device's configuration into the parameter table:
// the configuration window asks the session for a read-back and takes the
// reply's values into the table as soon as this request's own answer comes
// (asking again when a request has no answer or reached the device damaged,
// a few times at most; never when the device refused it), then, with SCAs in
// use, reads the SCA settings back as well. Nothing waits here: each answer
// moves the read-back on, and its end is told with what the device said.
//
// The procedure talks to nothing itself: the window gives it a host that
// asks the session's read-backs and shows the busy indicator. A host whose
// window has gone passes no answer on, so the read-back then ends without a
// word.
#include "device/ReadbackTicket.h"
#include "dppconfig/ConfigWindowState.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/ScaSettings.h"

#include <functional>
#include <string>

class IReadbackHost {
public:
    virtual ~IReadbackHost() = default;
    // Hears, from the program's message loop, how this request ended (its
    // own answer with its raw text, lost, or refused by the device).
    using Answer = std::function<void(const CReadbackAnswer& answer)>;
    // The whole configuration (the device record's values refreshed from it
    // too), and the SCA settings.
    virtual void AskConfiguration(Answer answer) = 0;
    virtual void AskScaSettings(Answer answer) = 0;
    virtual void ShowBusy(const std::string& text) = 0;
    virtual void HideBusy() = 0;
};

// What the read-back fills and watches.
struct ReadbackTargets {
    DppParamTable table;
    // Takes the clock of the configuration read (80 MHz or not).
    std::function<void(bool)> takeConfig80MHz;
    bool bScaEnabled;
    CScaSettings& sca;
    const CConfigWindowState& window; // OK or Cancel ends it
};

namespace HardwareReadback {

// The configuration is asked this often at most, the SCA settings this often.
inline constexpr int kAsks = 3;
inline constexpr int kScaAsks = 2;

enum class Result {
    Loaded,     // the table holds the device's configuration
    NoReply,    // no reply (refused, or no answer to any ask): the table is unchanged
    NoScaReply, // the table holds the reply's values, the SCA settings did not come
    Closed,     // OK or Cancel stopped it: the table is unchanged
};

// How a read-back ended: for a reply that did not come, whether the device
// refused the request, and what it last said instead of answering ("DPP
// error: Checksum Error"; empty when it said nothing).
struct Ending {
    Result result = Result::Loaded;
    bool bRefused = false;
    std::string deviceWord;
};

// Hears how a read-back ended; the window ends the load (page buttons,
// pages) only for Loaded.
using Finished = std::function<void(const Ending&)>;

// Begins the read-back; it goes on from the host's answers.
void Read(IReadbackHost& host, const ReadbackTargets& targets, Finished finished);

// The reply's items taken into the table: every entry set up again, then
// each key with a value in the text gets it (its file comment emptied), the
// clock flag follows the CLCK value ("80" in it, else cleared) and the unit
// is cut off.
void TakeOver(DppParamTable table, const std::string& readbackText, int& config80MHz);

// "Reading...please wait %d " and the spinner character of the ask.
std::string BusyText(int ask);

// What the operator is told of a read-back that did not load the device's
// configuration (why, naming what the device said); "" when it loaded or
// was stopped by OK or Cancel.
std::string FailureText(const Ending& ending);

} // namespace HardwareReadback
