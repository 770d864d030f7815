#pragma once
// The device status: the 64 status bytes of the last status (or spectrum
// with status) reply and their decoded values, the readable status texts,
// and the decoded diagnostic packet with its texts.
//
// The rest of the program reads the decoded values, never the raw bytes.
// CDppStatus is the status record itself (the session's status is passed
// to DecodeStatus as the record to decode), followed by the diagnostic record
// and the converter. Texts are bytes of the program's code page (the degree
// sign is 0xB0) with "\r\n" line ends. UI thread only.
#include "device/DppConvert.h"
#include "device/DppDiagnostics.h"
#include "device/DppProtocol.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The status record. Flags are 0 or 1.
struct DPP_STATUS {
    BYTE RawStatus[DPP_STATUS_SIZE] = {};
    std::uint32_t SerialNumber = 0;  // all ones when the device has none
    double FastCount = 0.0;
    double SlowCount = 0.0;
    BYTE FpgaVersion = 0;
    BYTE FirmwareVersion = 0;
    BYTE FirmwareBuild = 0;          // from firmware 6.06 on, else 0
    double AccumulationTime = 0.0;   // seconds
    double RealTime = 0.0;           // seconds
    double LiveTime = 0.0;           // seconds; 0 unless a live-time device
    double HighVoltage = 0.0;        // volts
    double DetectorTemp = 0.0;       // kelvin
    double BoardTemp = 0.0;          // degrees Celsius
    int FastThresholdDone = 0;
    int StatMcaEnabled = 0;          // the device is acquiring
    int PresetCountExpired = 0;
    int PresetRtDone = 0;
    int PresetLtDone = 0;
    int ScopeDataReady = 0;
    int Status35Bit1 = 0;
    double GpCount = 0.0;
    int Status36Bit7Clear = 0;
    int MCSDone = 0;
    int KB7Present = 0;
    int Kb7StatusBit6 = 0;
    int Kb7StatusBit5 = 0;
    int FpgaClock80MHz = 0;
    int Status36Bit0 = 0;
    BYTE DeviceType = 0;             // DPP_TYPE_*
    int Status36Bit5 = 0;
    BYTE OptionCode = 0;
    int VN2HvEnabled = 0;            // VN2 option 1: high voltage not inhibited
    int VN2InhibitPolarityHigh = 0;  // VN2 option 1: inhibit input active high
    double TecVoltage = 0.0;         // volts
    BYTE BoardConfig = 0;
    int AscSampleReady = 0;          // VN2 option 1 with a sample changer: next sample in place
    int AscPresent = 0;              // VN2 option 1 with a sample changer attached
    int AscEnabled = 0;              // not decoded: kept by the sample-changer dialog
    BYTE ClockChoiceAvailable = 0;   // TQ4G or WK5 that offers the FPGA clock choice
    BYTE ExtendedGainTQ4 = 0;        // TQ4 with the extended gain range 0.75 to 250
    BYTE ExtendedGainTQ4X = 0;       // TQ4-X with the extended gain range
    BYTE Status35Bit0 = 0;
};

class CDppStatus : public DPP_STATUS {
public:
    CDppStatus() = default;
    ~CDppStatus() = default;

    // ---- Status ----
    // Decodes the record's RawStatus into its other fields (AscEnabled is
    // left alone).
    static void DecodeStatus(DPP_STATUS* status);
    // Copies the 64 status bytes at `offset` of a reply's data into the
    // record's RawStatus. False, with the record untouched, when the reply's
    // LEN does not reach that far.
    static bool SetRawStatus(const PACKET_IN& packet, std::size_t offset, DPP_STATUS* status);
    // Whether the status is that of a live-time device: an OrvelD from
    // firmware 6.07 on.
    static bool IsLiveTimeDevice(BYTE deviceType, BYTE firmwareVersion);

    // ---- Texts ----
    static std::string GetDeviceTypeName(unsigned char type);
    static std::string GetStatusText(const DPP_STATUS& status);
    static std::string GetFullStatusText(const DPP_STATUS& status);
    static std::string GetVN2OptionText(const DPP_STATUS& status);
    // "TQ4 Rev %c%d Configuration %c" of the board configuration byte.
    static std::string GetBoardRevisionText(unsigned char config);

    // ---- Value formatters ----
    static std::string FormatVersion(unsigned char version);
    static std::string FormatVolts1(float value);
    static std::string FormatVolts3(float value);
    static std::string FormatKelvin1(float value);
    // Upper-case hexadecimal, zero-padded to `digits` digits.
    static std::string FormatHex(int value, int digits);
    static std::string FormatInt(int value);
    static std::string FormatOnOff(int flag);
    static std::string ChooseText(int flag, const std::string& text1, const std::string& text2);
    // Each byte as two upper-case hex digits and a blank, "\n" after every
    // eighth.
    static std::string FormatHexDump(const unsigned char* bytes, int count);
    // Writes the text and "\n" to "vcTQ4_Data.txt" in the current folder,
    // replacing the file; false when it cannot be written (the old file then
    // stays as it was).
    static bool WriteDataFile(const std::string& text);

    // ---- Diagnostics ----
    // Decodes a diagnostic reply's data into diag. modelCode is the
    // profile's device_type: 5 and 10 (TQ4 family) and 6 (VN2) have their
    // channel scaling; other codes decode the common parts only and leave
    // the channels and temperature texts as they were. A reply shorter than
    // the 231-byte layout is refused: false, diag untouched.
    static bool DecodeDiagnostics(const PACKET_IN& packet, CDppDiagnostics* diag, int modelCode);
    // The diagnostic text of every device but a VN2 with option 8 or 9.
    static std::string GetDiagnosticTextTQ4(const CDppDiagnostics& diag, int modelCode);
    // The diagnostic text of a VN2 with option 8 or 9.
    static std::string GetDiagnosticTextVN2(const CDppDiagnostics& diag, int modelCode);

    CDppDiagnostics m_diagnostics;
    CDppConvert m_convert;
};
