#pragma once
// The eight single-channel analysers (SCAs) as the texts sent to and read
// from the device and configuration files. Element k of each array belongs
// to SCA number k + 1. The hub holds one as `scaSettings`.
#include <array>
#include <string>

inline constexpr int SCA_COUNT = 8;

class CScaSettings {
public:
    CScaSettings() = default;
    CScaSettings(const CScaSettings&) = default;
    CScaSettings& operator=(const CScaSettings&) = default;
    ~CScaSettings() = default;

    std::string strFile;       // configuration file to read or write
    std::string strIndex;      // SCAI: the SCA selected on the Misc page
    std::string strPulseWidth; // SCAW: common to all eight
    std::array<std::string, SCA_COUNT> strNumber;
    std::array<std::string, SCA_COUNT> strLow;    // SCAL
    std::array<std::string, SCA_COUNT> strHigh;   // SCAH
    std::array<std::string, SCA_COUNT> strOutput; // SCAO: "OFF", "HIGH" or "LOW"
    int bReadBack = 0;         // the device's settings were read back
};
