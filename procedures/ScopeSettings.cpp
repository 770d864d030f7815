#include "procedures/ScopeSettings.h"

#include "procedures/ProcedureText.h"
#include "spectrum/NumberText.h"

double ScopeTimePerDivision(bool config80MHz, double peakingTime)
{
    const double f = config80MHz ? 1.0 : 4.0;
    const double t = peakingTime;
    struct Band {
        double low, high, perDivision;
    };
    const Band bands[] = {{0.2, 1.6, 3.2}, {1.65, 3.2, 6.4}, {3.3, 6.4, 12.8}, {6.6, 12.8, 25.6}, {13.2, 25.6, 51.2}};
    for (const Band& b : bands)
        if (b.low * f <= t && t <= b.high * f)
            return b.perDivision * f;
    return 0.0;
}

std::string ScopeTimebaseText(bool config80MHz, double peakingTime)
{
    const double perDivision = ScopeTimePerDivision(config80MHz, peakingTime);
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
    int low = 0;
    int high = 0;
    switch (entry) {
    case kScopeEntryInputOffset: low = -2047; high = 2047; break;
    case kScopeEntryDacOffset: low = -500; high = 499; break;
    case kScopeEntryDacOutput:
    case kScopeEntryAuxOut: low = 1; high = 8; break;
    default:
        message = "This setting cannot be typed here.";
        return false;
    }
    std::string value = text;
    while (!value.empty() && value.front() == ' ')
        value.erase(value.begin());
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    if (value.empty())
        return true;
    double number = 0;
    std::size_t used = 0;
    const bool parsed = numtext::ParseDouble(value, number, &used) && used == value.size();
    if (parsed && number >= low && number <= high)
        return true;
    message = "\"" + text + "\" is not a valid value: enter a number from " + std::to_string(low) + " to " +
              std::to_string(high) + ".";
    return false;
}

bool CScopeRefresh::OnTimerTick(int& readbackValuesReady)
{
    if (!readbackValuesReady)
        return false;
    readbackValuesReady = 0;
    if (m_bSkipRefresh) {
        m_bSkipRefresh = false;
        return false;
    }
    return true;
}
