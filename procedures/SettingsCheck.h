#pragma once
// Whether the device still holds the settings the program shows or a
// procedure left on it. A status cannot tell the restart of a device that
// has counted nothing since its last clear and is stopped, and another
// program may set the device too: a window that takes traces, or a
// procedure between its steps, asks the device for the settings of its keys
// and compares them with what it expects.
//
// A difference is asked once more before anything is made of it: the second
// period after what was asked of the device before is carried out, so that a
// configuration the program itself sent, read back late on a busy link, is
// not taken for a change by another. Settings the program sent or read back
// meanwhile (ShownAnew) are what is shown from then on.
#include "procedures/ProcedureHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSettingsCheck {
public:
    // How often the device is asked while traces are taken, and the pause
    // before a difference is asked once more.
    static constexpr std::int64_t kEveryMs = 2000;
    static constexpr std::int64_t kConfirmMs = 1000;

    // keys: the four-letter keys of the settings compared, in the order
    // they are asked and written.
    CSettingsCheck(IDeviceControl& device, IProcedureClock& clock, std::vector<std::string> keys);
    CSettingsCheck(const CSettingsCheck&) = delete;
    CSettingsCheck& operator=(const CSettingsCheck&) = delete;

    // The items of the keys that a read-back's text holds, in the keys'
    // order ("SCOT=50;SCOG=1;..."); "" when it holds none.
    std::string SettingsIn(const std::string& readback) const;

    // The items of `now` (as SettingsIn writes it) that are not what is
    // expected.
    std::string DifferingItems(const std::string& now) const;
    // What the device is to hold, as SettingsIn writes it; "" when that is
    // not known (then no check is due, unless TakeNextAnswer).
    void Expect(const std::string& settings) { m_expected = settings; }
    // What is shown is not known: the device's next answer is taken as it.
    void TakeNextAnswer() { m_bTakeNext = true; }
    // The program sent or read back the device's settings since: what the
    // next answer holds is what is shown.
    void ShownAnew();
    // The program set these keys itself since: their values in the next
    // answer are what is expected of them, the others are compared as
    // before (keys not checked are left aside).
    void ExpectAnew(const std::vector<std::string>& keys);
    // Nothing is expected any more; a check under way ends without a word.
    void Forget();

    // The settings are known and were asked last kEveryMs ago or longer.
    bool Due() const;
    // The next Due() holds (once what is expected is known).
    void DueNow();
    // Found once other than expected, and asked again: no trace taken
    // meanwhile is one of the settings shown.
    bool Differs() const { return m_bDiffers; }

    // Asks the device now. `holds` hears, from the message loop, that it
    // holds what is expected (or gave no answer, which says nothing of its
    // settings: a silent device is the session's to tell); `changed` hears
    // what it holds instead, found twice. With `unanswered`, no answer is
    // heard there instead of as `holds`, and what was found before stands
    // (a difference found once is still to be found again). A check under
    // way is given up for this one.
    void Ask(std::function<void()> holds, std::function<void(const std::string& now)> changed,
             std::function<void()> unanswered = nullptr);
    // The check under way (and its asking again) ends without a word.
    void Drop();

private:
    void Answered(std::uint64_t check, std::uint64_t asked, const CReadbackAnswer& answer);

    IDeviceControl& m_device;
    IProcedureClock& m_clock;
    std::vector<std::string> m_keys;
    std::string m_expected;
    bool m_bTakeNext = false;
    std::vector<std::string> m_anew;
    bool m_bShownAnew = false;
    // How many were asked when it was said: an answer alike to what is
    // expected spends it only when asked after.
    std::uint64_t m_asked = 0;
    std::uint64_t m_shownAnewAfter = 0;
    bool m_bDiffers = false;
    std::int64_t m_askedMs = 0;
    // The check under way: its number (an answer to an earlier one finds
    // nothing) and who hears how it ended.
    std::uint64_t m_check = 0;
    std::function<void()> m_holds;
    std::function<void(const std::string&)> m_changed;
    std::function<void()> m_unanswered;
    // Gone with the object: an answer after it finds nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// Why the device is taken to hold settings other than the program's, in the
// operator's words: "<what> changed, not by this program, to <now> (the
// device restarted, or another program set them)".
std::string ChangedSettingsText(const std::string& what, const std::string& now);
