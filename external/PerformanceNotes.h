#pragma once
// What the performance data page of the hardware-under-test wizard makes of
// its nine items: the preamplifier choices of the detector family, the
// check for values still missing and the "Performance and Other" notes.
//
// Items: 0 temperature, 1 FWHM, 2 reset time, 3 peaking time, 4 HV bias,
// 5 maker's code, 6 replaced detector, 7 preamplifier serial number,
// 8 preamplifier type (the selected one of four choices).
#include "platform/WinTypes.h"

#include <array>
#include <string>

class CPerformanceNotes {
public:
    static constexpr int kItems = 9;
    static constexpr int kPreampChoices = 4;
    enum Item { kTemperature, kFwhm, kResetTime, kPeaking, kHvBias, kVelmorCode, kReplaced, kPreampSn, kPreampType };
    enum Family { kFastFamily, kSddFamily, kCdTeFamily, kStandardFamily };

    // The family named in the "General" notes: "FAST", else "SDD", else
    // "CDTE" (upper-cased), else the standard one.
    static Family FamilyOf(const std::string& hardwareNotes);
    static const std::array<std::string, kPreampChoices>& Captions(Family family);

    // The captions of the family named in the notes; a choice without a
    // caption cannot stay selected (the first one is taken instead).
    void SetPreampCaptions(const std::string& hardwareNotes);
    // Whether choice i can be selected (it has a caption).
    bool PreampEnabled(int choice) const;

    // One line per ticked item whose value is empty, trimmed.
    std::string CheckMissingData() const;
    // The pieces of the ticked items in item order, wrapped, trimmed.
    std::string BuildPerformanceText() const;
    // "<caption> Preamp" of the selected choice, "" when none.
    std::string GetPreamplifierText() const;

    static std::string FormatHighVoltage(double volts);
    static std::string FormatTemperature(double kelvin);

    std::array<bool, kItems> ticked{};
    // The items' values (the texts of their statics and edits); the
    // replaced-detector and preamplifier-type items have none.
    std::array<std::string, kItems> values;
    std::array<std::string, kPreampChoices> captions = Captions(kStandardFamily);
    // -1: none.
    int preamp = -1;
};
