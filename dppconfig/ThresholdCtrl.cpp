/*
 * Converts one threshold byte, counted in 1/1024 of full scale, to and from text, percentages and
 * spectrum channels. SetChannels bounds the channel count that SetFromChannel and FormatChannel
 * scale by.
 */
#include "dppconfig/ThresholdCtrl.h"

#include "core/Format.h"

#include <algorithm>
#include <cstdlib>

void CThresholdCtrl::SetValueFromText(const std::string& text)
{
    // A number past the byte's range is the largest threshold, not its low
    // eight bits.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // "300" gives 250, "-5" gives 0, and text with no leading number gives 0.
    m_value = static_cast<BYTE>(std::clamp<long long>(v, 0, kMaxValue));
}

void CThresholdCtrl::SetChannels(int channels)
{
    m_channels = std::clamp(channels, 256, 8192);
}

BYTE CThresholdCtrl::SetFromChannel(double channel)
{
    // Channel 256 of 1024 is 0.25, which is limited to 0.2441 and gives 250.
    m_value = FractionToByte(channel / m_channels);
    return m_value;
}

BYTE CThresholdCtrl::PercentToByte(double percent) const
{
    return FractionToByte(percent / 100.0);
}

BYTE CThresholdCtrl::FractionToByte(double fraction)
{
    // NaN compares false both ways and ends at 0.
    if (!(fraction > 0.0))
        fraction = 0.0;
    fraction = std::min(fraction, kMaxFraction);
    // Full scale is 1024 steps: 0.1 gives 102.9 and then 102, and 0.2441 gives 249.96 + 0.5 and
    // then 250.
    const int b = static_cast<int>(fraction * 4.0 * 256.0 + 0.5);
    return static_cast<BYTE>(std::clamp(b, 0, static_cast<int>(kMaxValue)));
}

std::string CThresholdCtrl::FormatPercent(BYTE value)
{
    return FormatPercentNumber(value) + "% FS";
}

std::string CThresholdCtrl::FormatPercentNumber(BYTE value)
{
    // 250 gives 100000 / 4096, shown as "24.41".
    return CStringFormatter::Format("%.2f", value * 100.0 * 4.0 / 4096.0);
}

std::string CThresholdCtrl::FormatChannel(BYTE value) const
{
    // Value 100 with 2048 channels gives channel 200.
    return CStringFormatter::Format("%d", static_cast<int>(static_cast<double>(value) * m_channels / 1024.0 + 0.5));
}
