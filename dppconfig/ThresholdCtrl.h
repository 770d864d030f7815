#pragma once
// One threshold as a byte in steps of 1/1024 of full scale (0..250, at most
// 24.41 % of full scale), with its conversions to and from a percentage of
// full scale and a channel of a spectrum with a given channel count. Every
// conversion to an integer rounds halves up.
//
// The binding to an up-down control and two edit boxes is the window half,
// CThresholdCtrlView (dppconfig/pages); this is the part the threshold
// tuning uses.
#include "platform/WinTypes.h"

#include <string>

class CThresholdCtrl {
public:
    static constexpr BYTE kMaxValue = 250;
    static constexpr double kMaxFraction = 0.2441;

    CThresholdCtrl() = default;

    BYTE GetValue() const { return m_value; }
    void SetValue(BYTE value) { m_value = value; }
    // The byte from the text's leading integer, limited to 0..250.
    void SetValueFromText(const std::string& text);

    // Channel count limited to 256..8192.
    void SetChannels(int channels);
    int GetChannels() const { return m_channels; }

    // The byte for channel / channel count; stored and returned.
    BYTE SetFromChannel(double channel);
    // The byte for a percentage of full scale, not stored.
    BYTE PercentToByte(double percent) const;
    // The byte for a fraction of full scale (limited to 0..0.2441).
    static BYTE FractionToByte(double fraction);

    // "%.2f%% FS" of value x 100 x 4 / 4096.
    static std::string FormatPercent(BYTE value);
    // The same percentage alone ("%.2f"), as a configuration text holds it.
    static std::string FormatPercentNumber(BYTE value);
    // "%d" of value x channel count / 1024, rounded.
    std::string FormatChannel(BYTE value) const;
    std::string GetPercentText() const { return FormatPercent(m_value); }
    std::string GetChannelText() const { return FormatChannel(m_value); }

private:
    BYTE m_value = 0;
    int m_channels = 1024;
};
