/*
 * Turns the read-back peaking time into an oscilloscope timebase and its text, builds the command
 * one setting sends, and checks a typed value against its parameter's range. CScopeRefresh numbers
 * each send of a setting and keeps one skip flag. Only the completion of the latest send clears
 * that flag, and Take spends it on the first read-back, so that read-back is treated as the
 * window's own.
 */
#include "procedures/ScopeSettings.h"

#include "dppconfig/DppParamTable.h"
#include "procedures/ProcedureText.h"

#include <utility>

double ScopeTimePerDivision(bool config80MHz, double peakingTime)
{
    // The factor scales both the band edges and the result: with a peaking time of 2.0 and no 80
    // MHz clock, the first band spans 0.8 to 6.4, so 3.2 * 4 = 12.8 is returned.
    const double f = config80MHz ? 1.0 : 4.0;
    const double t = peakingTime;
    struct Band {
        double low, high, perDivision;
    };
    // The bands are tried in order with inclusive edges, and the first match wins. Values between
    // two bands (1.62 with factor 1, for example) match none and give 0.
    const Band bands[] = {{0.2, 1.6, 3.2}, {1.65, 3.2, 6.4}, {3.3, 6.4, 12.8}, {6.6, 12.8, 25.6}, {13.2, 25.6, 51.2}};
    for (const Band& b : bands)
        if (b.low * f <= t && t <= b.high * f)
            return b.perDivision * f;
    return 0.0;
}

std::string ScopeTimebaseText(bool config80MHz, double peakingTime)
{
    const double perDivision = ScopeTimePerDivision(config80MHz, peakingTime);
    // One decimal: 12.8 gives "12.8uS/Div", and 0 gives "Not Available".
    return perDivision > 0 ? FixedText(perDivision, 1) + "uS/Div" : std::string("Not Available");
}

std::string ScopeSettingCommand(const std::string& key, const std::string& value)
{
    if (value.empty() || value == ";")
        return {};
    return key + "=" + value + ";";
}

bool CheckScopeEditValue(int entry, const std::string& text, std::string& message)
{
    switch (entry) {
    case kScopeEntryInputOffset:
    case kScopeEntryDacOffset:
    case kScopeEntryDacOutput:
    case kScopeEntryAuxOut: break;
    default:
        message = "This setting cannot be typed here.";
        return false;
    }
    // Only spaces are trimmed, and on a copy: the message quotes the text as it was typed.
    std::string value = text;
    while (!value.empty() && value.front() == ' ')
        value.erase(value.begin());
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    const DppNumberRange range = DppParamRange(entry);
    // A value that trims to nothing passes, since an empty value sends no command.
    if (value.empty() || CheckNumberText(value, range) == NumberTextState::Acceptable)
        return true;
    message = "\"" + text + "\" is not a valid value: enter " + NumberRangeText(range) + ".";
    return false;
}

std::uint64_t CScopeRefresh::OnSettingSent(bool again)
{
    m_bSkipRefresh = true;
    m_bAgain = again;
    // The count is pre-incremented, so the first send is number 1.
    return ++m_nSends;
}

// The completion of an earlier send leaves the flag set, because the latest send's read-back is
// still to come.
void CScopeRefresh::OnSendCarriedOut(std::uint64_t send)
{
    // A later send's read-back is still to come.
    if (send == m_nSends)
        m_bSkipRefresh = false;
}

CScopeRefresh::Readback CScopeRefresh::Take()
{
    // Clearing the flag here means only one read-back is skipped for each run of sends.
    if (!std::exchange(m_bSkipRefresh, false))
        return Readback::Others;
    return m_bAgain ? Readback::OwnSentAgain : Readback::OwnChange;
}
