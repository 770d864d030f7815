#pragma once
// The decoded diagnostic packet of a device: versions, the SRAM test, the
// scaled ADC channels, the KB7 power-supply board block and the raw block
// that the diagnostic text dumps. A plain record, copied by value into the
// text operations of CDppStatus.
#include "device/DppConstants.h"
#include "platform/WinTypes.h"

#include <string>

class CDppDiagnostics {
public:
    CDppDiagnostics() = default;

    float Channel[12] = {};      // volts; kelvin for temperature channels
    float Kb7Value[3] = {};      // KB7 high voltage (V), detector temperature (K), +8.5/5 V supply (V)
    int Kb7Present = 0;          // any of bytes 25-38 is non-zero
    int Kb7Serial = 0;           // -1 when none
    BYTE FirmwareVersion = 0;
    BYTE FpgaVersion = 0;
    int SramTestPassed = 0;
    int SramTestValue = 0;       // 24 bits; the failing address when the test failed
    int TempOffset = 0;          // signed calibration offset in degrees
    std::string TempRawText;
    std::string TempCalText;
    int Kb7DcalValid = 0;
    float Kb7Dcal = 0.0f;        // volts
    int Kb7HvPositive = 0;
    int Kb7Preamp8V5 = 0;
    int Kb7Supply9V = 0;
    int Kb7SupplyPreamp = 0;
    int Kb7SupplyHv = 0;
    int Kb7SupplyTec = 0;
    BYTE RawBlock[DPP_DIAGNOSTIC_RAW_SIZE] = {};
};
