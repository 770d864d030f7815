/*
 * Turns the device's raw status and diagnostic replies into decoded record fields, and builds
 * readable texts from those fields. SetRawStatus copies a status block out of a reply, and
 * DecodeStatus then fills every other field from it, except AscEnabled. DecodeDiagnostics scales
 * the diagnostic ADC words by model, and the GetDiagnosticText pair then joins a common head, a
 * model block and a raw hex dump. Some of a status byte's bits change meaning with the device type
 * and firmware, so the decode resets the type-specific flags on each call and sets only those that
 * apply.
 */
#include "device/DppStatus.h"

#include "core/Format.h"

#include "platform/FileReplace.h"
#include "platform/VectorState.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The degree sign of the program's code page (Windows-1252).
constexpr const char* kDegreeC = "\xB0"
                                 "C";

// Gives 1 when any bit of mask is set in value, else 0, which is the form the record's flags keep.
int Bit(BYTE value, BYTE mask)
{
    return (value & mask) ? 1 : 0;
}

std::string Fmt(const char* format, double value)
{
    return CStringFormatter::Format(format, value);
}

std::string Fmt(const char* format, int value)
{
    return CStringFormatter::Format(format, value);
}

// Channel scaling of the TQ4 family's ten ADC channels (10-bit, 2.44 V
// reference) and of the VN2's eleven (12-bit, 3 V reference).
constexpr double kTq4Scale[10] = {349.65034965034965, 1, 2.505, 1.65, 1.2495, 1, 2.785, 3.1008403361344534, 1, 1};
constexpr double kVn2Scale[11] = {4.49, 1.65, 1.2495, 1, 2.505, 8.009345794392525, 4.245, 8.009345794392525,
                                  1.8, 500, 100};
constexpr double kVn2TempScale = 349.65034965034965;
constexpr double kKb7Scale[3] = {500, 100, 3};

// Reads a big-endian ADC word at `at` and keeps the low two bits of the high byte, giving 0 to
// 1023; bytes 0x03 0xFF give 1023.
int Adc10(const BYTE* d, std::size_t at)
{
    return (d[at] & 0x03) * 256 + d[at + 1];
}

// Reads the same kind of word with the low four bits of the high byte kept, giving 0 to 4095.
int Adc12(const BYTE* d, std::size_t at)
{
    return (d[at] & 0x0F) * 256 + d[at + 1];
}

void AppendVolts3Line(std::string& out, const char* label, float value)
{
    out += label;
    out += CDppStatus::FormatVolts3(value);
    out += "\r\n";
}

// Writes the eleven VN2 channels in ADC order. tdet only changes the label of Channel[3]; the
// value printed is the same either way.
void AppendVn2Block(std::string& out, const CDppDiagnostics& d, bool tdet)
{
    out += "VN2 Temp (raw): " + d.TempRawText + "\r\n";
    out += "VN2 Temp (cal'd): " + d.TempCalText + "\r\n";
    AppendVolts3Line(out, "9V: ", d.Channel[0]);
    AppendVolts3Line(out, "3.3V: ", d.Channel[1]);
    AppendVolts3Line(out, "2.5V: ", d.Channel[2]);
    AppendVolts3Line(out, tdet ? "TDET: " : "1.2V: ", d.Channel[3]);
    AppendVolts3Line(out, "+5V: ", d.Channel[4]);
    AppendVolts3Line(out, "-5V: ", d.Channel[5]);
    AppendVolts3Line(out, "+PA: ", d.Channel[6]);
    AppendVolts3Line(out, "-PA: ", d.Channel[7]);
    AppendVolts3Line(out, "TEC: ", d.Channel[8]);
    out += "ABS(HV): " + CDppStatus::FormatVolts1(d.Channel[9]) + "\r\n";
    out += "DET_TEMP: " + CDppStatus::FormatKelvin1(d.Channel[10]) + "\r\n";
}

// Channel[0] is shown only through the temperature texts, and Channel[1] is not printed. The KB7
// lines follow only when DecodeDiagnostics found a KB7.
void AppendTq4Block(std::string& out, const CDppDiagnostics& d)
{
    out += "TQ4 Temp (raw): " + d.TempRawText + "\r\n";
    out += "TQ4 Temp (cal'd): " + d.TempCalText + "\r\n";
    AppendVolts3Line(out, "PWR: ", d.Channel[2]);
    AppendVolts3Line(out, "3.3V: ", d.Channel[3]);
    AppendVolts3Line(out, "2.5V: ", d.Channel[4]);
    AppendVolts3Line(out, "1.2V: ", d.Channel[5]);
    AppendVolts3Line(out, "+5.5V: ", d.Channel[6]);
    AppendVolts3Line(out, "-5.5V: ", d.Channel[7]);
    AppendVolts3Line(out, "AN_IN: ", d.Channel[8]);
    AppendVolts3Line(out, "VREF_IN: ", d.Channel[9]);
    out += "\r\n";
    if (!d.Kb7Present) {
        out += "KB7: Not Present\r\n";
        return;
    }
    out += "KB7: Present\r\n";
    out += Fmt("HV: %dV\r\n", static_cast<int>(d.Kb7Value[0]));
    out += Fmt("Detector Temp: %#.1fK\r\n", static_cast<double>(d.Kb7Value[1]));
    AppendVolts3Line(out, "+8.5/5V: ", d.Kb7Value[2]);
    // A negative serial is what DecodeDiagnostics stores when the serial bytes have their top bit
    // set or no KB7 is present.
    out += d.Kb7Serial >= 0 ? Fmt("KB7 S/N: %d\r\n", d.Kb7Serial) : std::string("KB7 S/N: none\r\n");
    if (d.Kb7DcalValid)
        AppendVolts3Line(out, "KB7 DCAL: ", d.Kb7Dcal);
    else
        out += "KB7 DCAL: Uninitialized\r\n";
    out += "KB7 Flavor: ";
    out += d.Kb7HvPositive ? "+HV, " : "-HV, ";
    out += d.Kb7Preamp8V5 ? "8.5V preamp" : "5V preamp";
    out += "\r\n";
    out += "KB7 Supplies:\r\n";
    out += "9V: " + CDppStatus::FormatOnOff(d.Kb7Supply9V) + "\r\n";
    out += "Preamp: " + CDppStatus::FormatOnOff(d.Kb7SupplyPreamp) + "\r\n";
    out += "HV: " + CDppStatus::FormatOnOff(d.Kb7SupplyHv) + "\r\n";
    out += "TEC: " + CDppStatus::FormatOnOff(d.Kb7SupplyTec) + "\r\n";
}

// A failed SRAM test shows the 24-bit test value as six hex digits after "ERROR @ 0x".
std::string DiagnosticHead(const CDppDiagnostics& d)
{
    std::string out = "Firmware: " + CDppStatus::FormatVersion(d.FirmwareVersion) + "\r\n";
    out += "FPGA: " + CDppStatus::FormatVersion(d.FpgaVersion) + "\r\n";
    out += "SRAM Test: ";
    if (d.SramTestPassed)
        out += "PASS\r\n";
    else
        out += "ERROR @ 0x" + CDppStatus::FormatHex(d.SramTestValue, 6) + "\r\n";
    return out;
}

// Prints rows of eight bytes, each row led by its offset in hex; the row at byte 16 starts with
// "10:". Reads RawBlock in whole rows of eight.
void AppendDiagnosticDump(std::string& out, const CDppDiagnostics& d)
{
    out += "\r\nDiagnostic Data\r\n";
    out += "---------------\r\n";
    char cell[8];
    for (std::size_t line = 0; line < DPP_DIAGNOSTIC_RAW_SIZE; line += 8) {
        std::snprintf(cell, sizeof cell, "%02X:", static_cast<unsigned>(line));
        out += cell;
        for (std::size_t i = line; i < line + 8; ++i) {
            std::snprintf(cell, sizeof cell, "%02X ", d.RawBlock[i]);
            out += cell;
        }
        out += "\r\n";
    }
}

bool IsTq4Family(int modelCode)
{
    return modelCode == MODEL_TQ4 || modelCode == MODEL_TQ4X;
}

} // namespace

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

bool CDppStatus::IsLiveTimeDevice(BYTE deviceType, BYTE firmwareVersion)
{
    // Both conditions must hold. An OrvelD below the live-time firmware reports no live time.
    return deviceType == DPP_TYPE_ORVELD && firmwareVersion >= DPP_FW_LIVE_TIME;
}

bool CDppStatus::SetRawStatus(const PACKET_IN& packet, std::size_t offset, DPP_STATUS* status)
{
    // The first test keeps the copy inside the DATA array. Written this way it cannot wrap the
    // unsigned subtraction. The second test requires the reply itself to carry the whole block.
    if (offset > DPP_PACKET_IN_DATA_SIZE - DPP_STATUS_SIZE || packet.LEN < offset + DPP_STATUS_SIZE)
        return false;
    std::memcpy(status->RawStatus, packet.DATA + offset, DPP_STATUS_SIZE);
    return true;
}

void CDppStatus::DecodeStatus(DPP_STATUS* status)
{
    platform::ClearUpperVectorState();
    DPP_STATUS& s = *status;
    const BYTE* r = s.RawStatus;

    // Device type and firmware are decoded first because the live-time, build and option fields
    // below depend on them.
    s.DeviceType = r[DPP_STATUS_DEVICE_TYPE];
    s.FastCount = CDppConvert::LongWordToDouble(DPP_STATUS_FAST_COUNT, r);
    s.SlowCount = CDppConvert::LongWordToDouble(DPP_STATUS_SLOW_COUNT, r);
    s.GpCount = CDppConvert::LongWordToDouble(DPP_STATUS_GP_COUNT, r);
    // Milliseconds come from one byte, and tenths of a second from three little-endian bytes. With
    // a ms byte of 5 and tenths bytes 0x10 0x00 0x00, the time is 0.005 + 16 × 0.1 = 1.605 s.
    s.AccumulationTime = r[DPP_STATUS_ACC_MS] * 0.001
                         + (r[DPP_STATUS_ACC_100MS] + r[DPP_STATUS_ACC_100MS + 1] * 256.0
                            + r[DPP_STATUS_ACC_100MS + 2] * 65536.0)
                               * 0.1;
    s.RealTime = CDppConvert::LongWordToDouble(DPP_STATUS_REAL_TIME, r) * 0.001;

    s.FirmwareVersion = r[DPP_STATUS_FIRMWARE];
    s.FpgaVersion = r[DPP_STATUS_FPGA];
    // Older firmware sends no build number, so the byte is ignored and the build is 0.
    s.FirmwareBuild = s.FirmwareVersion >= DPP_FW_BUILD_NUMBER ? (r[DPP_STATUS_BUILD] & 0x0F) : 0;

    const bool liveTimeDevice = IsLiveTimeDevice(s.DeviceType, s.FirmwareVersion);
    s.LiveTime = liveTimeDevice ? CDppConvert::LongWordToDouble(DPP_STATUS_LIVE_TIME, r) * 0.001 : 0.0;

    // The no-serial bit in the top byte gives the all-ones marker instead of the four-byte value.
    s.SerialNumber = (r[DPP_STATUS_SERIAL + 3] & DPP_STATUS_NO_SERIAL_BIT)
                         ? 0xFFFFFFFFu
                         : static_cast<std::uint32_t>(CDppConvert::LongWordToDouble(DPP_STATUS_SERIAL, r));

    // High voltage is a signed big-endian 16-bit count of half volts. Bytes 0xFF 0x38 give 65336 −
    // 65536 = −200, which is −100 V.
    int hv = r[DPP_STATUS_HV] * 256 + r[DPP_STATUS_HV + 1];
    if (r[DPP_STATUS_HV] >= 0x80)
        hv -= 65536;
    s.HighVoltage = hv * 0.5;
    // A 12-bit count of tenths of a kelvin; bytes 0x0B 0xB8 give 3000, which is 300.0 K.
    s.DetectorTemp = ((r[DPP_STATUS_DET_TEMP] & 0x0F) * 256 + r[DPP_STATUS_DET_TEMP + 1]) * 0.1;
    // The board temperature is a signed byte in degrees Celsius; 0xF6 reads −10.
    s.BoardTemp = r[DPP_STATUS_BOARD_TEMP] >= 0x80 ? r[DPP_STATUS_BOARD_TEMP] - 256 : r[DPP_STATUS_BOARD_TEMP];

    const BYTE b35 = r[DPP_STATUS_FLAGS35];
    s.PresetRtDone = Bit(b35, DPP_S35_PRESET_RT_DONE);
    // The same status bit means preset live time done on a live-time device and fast threshold
    // done on any other. Both are cleared first so that only one of them can be set.
    s.PresetLtDone = 0;
    s.FastThresholdDone = 0;
    if (liveTimeDevice)
        s.PresetLtDone = Bit(b35, DPP_S35_PRESET_LT_OR_FAST_THRESHOLD);
    else
        s.FastThresholdDone = Bit(b35, DPP_S35_PRESET_LT_OR_FAST_THRESHOLD);
    s.StatMcaEnabled = Bit(b35, DPP_S35_MCA_ENABLED);
    s.PresetCountExpired = Bit(b35, DPP_S35_PRESET_COUNT);
    s.ScopeDataReady = Bit(b35, DPP_S35_SCOPE_READY);
    s.Status35Bit1 = Bit(b35, DPP_S35_BIT1);
    s.Status35Bit0 = static_cast<BYTE>(Bit(b35, DPP_S35_BIT0));

    const BYTE b36 = r[DPP_STATUS_FLAGS36];
    s.Status36Bit7Clear = Bit(b36, DPP_S36_BIT7) ? 0 : 1;
    s.MCSDone = Bit(b36, DPP_S36_MCS_DONE);
    s.FpgaClock80MHz = Bit(b36, DPP_S36_CLOCK_80MHZ);
    s.Status36Bit0 = Bit(b36, DPP_S36_BIT0);

    const BYTE b38 = r[DPP_STATUS_KB7];
    s.KB7Present = Bit(b38, DPP_S38_KB7_PRESENT);
    // The two KB7 bits count only while the KB7-present bit is set; otherwise they read 0.
    s.Kb7StatusBit6 = s.KB7Present ? Bit(b38, DPP_S38_KB7_BIT6) : 0;
    s.Kb7StatusBit5 = s.KB7Present ? Bit(b38, DPP_S38_KB7_BIT5) : 0;

    // This bit is honoured only from the firmware version named by the constant; on older firmware
    // it reads 0.
    s.Status36Bit5 = (s.FirmwareVersion >= DPP_FW_STATUS36_BIT5 && (b36 & DPP_S36_BIT5)) ? 1 : 0;
    s.TecVoltage = ((r[DPP_STATUS_TEC] & 0x0F) * 256 + r[DPP_STATUS_TEC + 1]) / DPP_TEC_VOLT_DIVISOR;
    s.BoardConfig = r[DPP_STATUS_BOARD_CONFIG];
    const BYTE b42 = r[DPP_STATUS_OPTION];
    s.OptionCode = b42 & DPP_S42_OPTION_MASK;

    // These type-specific flags are cleared on every decode, so a value left from an earlier
    // device type cannot survive. The switch below then sets only the flags of the current type.
    s.ClockChoiceAvailable = 0;
    s.ExtendedGainTQ4 = 0;
    s.ExtendedGainTQ4X = 0;
    s.VN2HvEnabled = 0;
    s.VN2InhibitPolarityHigh = 0;
    s.AscSampleReady = 0;
    s.AscPresent = 0;
    switch (s.DeviceType) {
    case DPP_TYPE_VN2:
        // The HV, inhibit and sample-changer bits are decoded only for option code 1. The sample
        // changer also needs board configuration 1.
        if (s.OptionCode == 1) {
            s.VN2HvEnabled = Bit(b42, DPP_S42_VN2_HV_ENABLED);
            s.VN2InhibitPolarityHigh = Bit(b42, DPP_S42_VN2_INHIBIT_HIGH);
            if (s.BoardConfig == 1) {
                s.AscPresent = 1;
                s.AscSampleReady = Bit(b42, DPP_S42_VN2_ASC_READY);
            }
        }
        break;
    case DPP_TYPE_TQ4G:
    case DPP_TYPE_WK5:
        s.ClockChoiceAvailable = (s.BoardConfig == 1 || s.BoardConfig == 2) ? 1 : 0;
        break;
    case DPP_TYPE_TQ4X:
        s.ExtendedGainTQ4X = static_cast<BYTE>(Bit(b42, DPP_S42_TQ4X_EXTENDED_GAIN));
        break;
    case DPP_TYPE_TQ4:
        // Firmware version and build are combined into one number before the compare; version 0x66
        // with build 3 gives 0x6603. Board configuration 0xFF never gets the extended gain.
        s.ExtendedGainTQ4 =
            (s.FirmwareVersion * 256u + s.FirmwareBuild >= DPP_FW_TQ4_EXTENDED_GAIN && s.BoardConfig != 0xFF) ? 1 : 0;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

std::string CDppStatus::GetDeviceTypeName(unsigned char type)
{
    // Any type not listed, DPP_TYPE_TQ4 included, is named "TQ4".
    switch (type) {
    case DPP_TYPE_VN2:
        return "VN2";
    case DPP_TYPE_TQ4G:
        return "TQ4G";
    case DPP_TYPE_ORVELD:
        return "OrvelD";
    case DPP_TYPE_WK5:
        return "WK5";
    case DPP_TYPE_TQ4X:
        return "TQ4-X";
    default:
        return "TQ4";
    }
}

// An OrvelD has no fast count or accumulation time line and gets a live time line instead. The
// build number is appended only on firmware that sends one.
std::string CDppStatus::GetStatusText(const DPP_STATUS& s)
{
    const bool orvelD = s.DeviceType == DPP_TYPE_ORVELD;
    std::string out = "Device Type: " + GetDeviceTypeName(s.DeviceType) + "\r\n";
    out += CStringFormatter::Format("Serial Number: %" PRIu32 "\r\n", s.SerialNumber);
    out += "Firmware: " + CDppConvert::VersionToText(s.FirmwareVersion);
    if (s.FirmwareVersion < DPP_FW_BUILD_NUMBER)
        out += "\r\n";
    else
        out += Fmt("  Build:  %d\r\n", static_cast<int>(s.FirmwareBuild));
    out += "FPGA: " + CDppConvert::VersionToText(s.FpgaVersion) + "\r\n";
    if (!orvelD)
        out += Fmt("Fast Count: %.0f\r\n", s.FastCount);
    out += Fmt("Slow Count: %.0f\r\n", s.SlowCount);
    out += Fmt("GP Count: %.0f\r\n", s.GpCount);
    if (!orvelD)
        out += Fmt("Accumulation Time: %.0f\r\n", s.AccumulationTime);
    out += Fmt("Real Time: %.0f\r\n", s.RealTime);
    if (orvelD)
        out += Fmt("Live Time: %.0f\r\n", s.LiveTime);
    return out;
}

std::string CDppStatus::GetFullStatusText(const DPP_STATUS& s)
{
    std::string out = GetStatusText(s);
    const std::string boardTemp = Fmt("Board Temp: %d", static_cast<int>(s.BoardTemp)) + kDegreeC + "\r\n";
    // TQ4G and WK5 show the detector temperature only when it is above zero. An OrvelD shows only
    // the board temperature. Every other type shows detector temperature, HV and board
    // temperature.
    switch (s.DeviceType) {
    case DPP_TYPE_TQ4G:
    case DPP_TYPE_WK5:
        if (s.DetectorTemp > 0)
            out += Fmt("Detector Temp: %.1fK\r\n", s.DetectorTemp);
        out += Fmt("HV Set: %.0fV\r\n", s.HighVoltage);
        break;
    case DPP_TYPE_ORVELD:
        out += boardTemp;
        break;
    default:
        out += Fmt("Detector Temp: %.0fK\r\n", s.DetectorTemp);
        out += Fmt("Detector HV: %.0fV\r\n", s.HighVoltage);
        out += boardTemp;
        break;
    }
    if (s.DeviceType == DPP_TYPE_VN2) {
        out += GetVN2OptionText(s);
        out += Fmt("TEC V: %.3fV\r\n", s.TecVoltage);
    }
    return out;
}

std::string CDppStatus::GetVN2OptionText(const DPP_STATUS& s)
{
    // Only bit 0 of the option code has a name. The HV and polarity lines are printed for any
    // non-zero code, but DecodeStatus sets their flags only for code 1, so another code reads
    // "inhibited" and "low".
    if (s.DeviceType != DPP_TYPE_VN2)
        return std::string();
    if (s.OptionCode == 0)
        return "VN2 Options: None\r\n";
    std::string out = "VN2 Options: ";
    out += (s.OptionCode & 1) ? "HPGe HVPS\r\n" : "Unknown\r\n";
    out += "HPGe HV: ";
    out += s.VN2HvEnabled ? "not inhibited\r\n" : "inhibited\r\n";
    out += "INH Polarity: ";
    out += s.VN2InhibitPolarityHigh ? "high\r\n" : "low\r\n";
    return out;
}

std::string CDppStatus::GetBoardRevisionText(unsigned char config)
{
    char text[48];
    // Bits 7–6 give a letter counted from 'D', bits 5–4 a digit, and bits 3–0 a letter counted
    // from 'A'. 0x52 gives "TQ4 Rev E1 Configuration C".
    std::snprintf(text, sizeof text, "TQ4 Rev %c%d Configuration %c", 'D' + ((config >> 6) & 0x03),
                  (config >> 4) & 0x03, 'A' + (config & 0x0F));
    return text;
}

// ---------------------------------------------------------------------------
// Value formatters
// ---------------------------------------------------------------------------

std::string CDppStatus::FormatVersion(unsigned char version)
{
    // The high nibble is the major number and the low nibble a two-digit minor number, so 0x66
    // gives "6.06".
    return Fmt("%d", version >> 4) + "." + Fmt("%02d", version & 0x0F);
}

std::string CDppStatus::FormatVolts1(float value)
{
    // The '#' flag keeps the decimal point in the output.
    return Fmt("%#.1fV", static_cast<double>(value));
}

std::string CDppStatus::FormatVolts3(float value)
{
    return Fmt("%#.3fV", static_cast<double>(value));
}

std::string CDppStatus::FormatKelvin1(float value)
{
    return Fmt("%#.1fK", static_cast<double>(value));
}

std::string CDppStatus::FormatHex(int value, int digits)
{
    // A negative width is treated as zero, which means no padding. The value is printed as
    // unsigned, so −1 gives FFFFFFFF.
    if (digits < 0)
        digits = 0;
    return CStringFormatter::Format("%0*X", digits, static_cast<unsigned>(value));
}

std::string CDppStatus::FormatInt(int value)
{
    return Fmt("%d", value);
}

std::string CDppStatus::FormatOnOff(int flag)
{
    return flag ? "ON" : "OFF";
}

std::string CDppStatus::ChooseText(int flag, const std::string& text1, const std::string& text2)
{
    return flag ? text1 : text2;
}

std::string CDppStatus::FormatHexDump(const unsigned char* bytes, int count)
{
    std::string out;
    // Four bytes hold exactly two hex digits, the blank and the terminator. A count of zero or
    // less gives an empty string.
    char cell[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, "%.2X ", bytes[i]);
        out += cell;
        if (i % 8 == 7)
            out += "\n";
    }
    return out;
}

bool CDppStatus::WriteDataFile(const std::string& text)
{
    // ReplaceFileContents reports success as 0.
    return platform::ReplaceFileContents("vcTQ4_Data.txt", text + "\n") == 0;
}

// ---------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------

bool CDppStatus::DecodeDiagnostics(const PACKET_IN& packet, CDppDiagnostics* diag, int modelCode)
{
    // A short reply returns before any field of diag is written.
    if (packet.LEN < DPP_DIAGNOSTIC_SIZE)
        return false;
    const BYTE* d = packet.DATA;
    CDppDiagnostics& g = *diag;

    g.FirmwareVersion = d[DPP_DIAG_FIRMWARE];
    g.FpgaVersion = d[DPP_DIAG_FPGA];
    g.SramTestValue = d[DPP_DIAG_SRAM] * 65536 + d[DPP_DIAG_SRAM + 1] * 256 + d[DPP_DIAG_SRAM + 2];
    // Only an all-ones 24-bit test value counts as a pass; any other value is kept to be shown as
    // the error location.
    g.SramTestPassed = g.SramTestValue == 0xFFFFFF ? 1 : 0;
    // The calibration offset is a signed byte, added to the calibrated temperature below.
    g.TempOffset = static_cast<signed char>(d[DPP_DIAG_TEMP_OFFSET]);

    if (IsTq4Family(modelCode)) {
        // Each channel is a 10-bit count on a 2.44 V reference times that channel's scale. A count
        // of 512 on channel 2 gives 512 × 2.44 / 1024 × 2.505 ≈ 3.056 V.
        for (int i = 0; i < DPP_DIAG_TQ4_CHANNELS; ++i)
            g.Channel[i] = static_cast<float>(Adc10(d, DPP_DIAG_ADC + 2 * i) * 2.44 / 1024 * kTq4Scale[i]);
        // The -5.5 V reading is taken against the +5.5 V rail.
        g.Channel[7] = static_cast<float>((1 - kTq4Scale[7]) * g.Channel[6] + g.Channel[7]);
        // "% #.0f" then "0C": no decimals but a forced point, a blank before
        // a positive value; 28.7 reads " 29.0C".
        g.TempRawText = Fmt("% #.0f0C", static_cast<double>(g.Channel[0]) - 271.3);
        g.TempCalText = Fmt("% #.0f0C", static_cast<double>(g.Channel[0]) - 280 + g.TempOffset);
    } else if (modelCode == MODEL_VN2) {
        // VN2 channels are 12-bit counts on a 3 V reference. The temperature comes from a separate
        // 10-bit word and is stored after the eleven channels, in Channel[11].
        for (int i = 0; i < DPP_DIAG_VN2_CHANNELS; ++i)
            g.Channel[i] = static_cast<float>(Adc12(d, DPP_DIAG_ADC + 2 * i) * 3.0 / 4096 * kVn2Scale[i]);
        g.Channel[11] = static_cast<float>(Adc10(d, DPP_DIAG_VN2_TEMP) * 3.0 / 1024 * kVn2TempScale);
        // The two negative supplies are read through an offset divider.
        g.Channel[5] = static_cast<float>(g.Channel[5] - 3 * kVn2Scale[5] + 3);
        g.Channel[7] = static_cast<float>(g.Channel[7] - 3 * kVn2Scale[7] + 3);
        g.TempRawText = Fmt("%#.1fC", static_cast<double>(g.Channel[11]) - 271.3);
        g.TempCalText = Fmt("%#.1fC", static_cast<double>(g.Channel[11]) - 280 + g.TempOffset);
    }

    // A KB7 counts as present when any byte of its block is non-zero; an all-zero block means
    // none.
    g.Kb7Present = 0;
    for (std::size_t i = DPP_DIAG_KB7; i <= DPP_DIAG_KB7_END; ++i)
        if (d[i] != 0)
            g.Kb7Present = 1;
    if (g.Kb7Present) {
        for (int i = 0; i < 3; ++i)
            g.Kb7Value[i] = static_cast<float>(Adc12(d, DPP_DIAG_KB7 + 2 * i) * 3.0 / 4096 * kKb7Scale[i]);
        const BYTE* sn = d + DPP_DIAG_KB7_SERIAL;
        // The serial is four little-endian bytes. A top byte of 0x80 or more stores −1, which the
        // text shows as "none".
        g.Kb7Serial = sn[3] < 0x80 ? static_cast<int>(sn[0] | sn[1] << 8 | sn[2] << 16 | static_cast<unsigned>(sn[3]) << 24)
                                   : -1;
        const BYTE* dc = d + DPP_DIAG_KB7_DCAL;
        // 0xFFFF in the two DCAL bytes marks an uninitialized value. Any other value is a
        // 12-bit-scaled reading on a 3 V reference.
        if (dc[0] == 0xFF && dc[1] == 0xFF) {
            g.Kb7DcalValid = 0;
            g.Kb7Dcal = 0.0f;
        } else {
            g.Kb7DcalValid = 1;
            g.Kb7Dcal = static_cast<float>((dc[0] * 256 + dc[1]) * 3.0 / 4096);
        }
        const BYTE flavor = d[DPP_DIAG_KB7_FLAVOR];
        const BYTE supplies = d[DPP_DIAG_KB7_SUPPLIES];
        g.Kb7HvPositive = Bit(flavor, 0x80);
        g.Kb7Preamp8V5 = Bit(flavor, 0x40);
        g.Kb7Supply9V = Bit(supplies, 0x08);
        g.Kb7SupplyPreamp = Bit(supplies, 0x04);
        g.Kb7SupplyHv = Bit(supplies, 0x02);
        g.Kb7SupplyTec = Bit(supplies, 0x01);
    } else {
        // Without a KB7 every KB7 field is reset, so values from an earlier decode cannot appear.
        g.Kb7Value[0] = g.Kb7Value[1] = g.Kb7Value[2] = 0.0f;
        g.Kb7Serial = -1;
        g.Kb7DcalValid = 0;
        g.Kb7Dcal = 0.0f;
        g.Kb7HvPositive = g.Kb7Preamp8V5 = 0;
        g.Kb7Supply9V = g.Kb7SupplyPreamp = g.Kb7SupplyHv = g.Kb7SupplyTec = 0;
    }
    // The raw block is copied for every model, including the ones whose channels are not decoded.
    std::memcpy(g.RawBlock, d + DPP_DIAGNOSTIC_RAW_OFFSET, DPP_DIAGNOSTIC_RAW_SIZE);
    return true;
}

std::string CDppStatus::GetDiagnosticTextTQ4(const CDppDiagnostics& diag, int modelCode)
{
    std::string out = DiagnosticHead(diag);
    // A VN2 gets its block here with the "1.2V" label. A model outside the TQ4 family and VN2 gets
    // only the head and the dump.
    if (IsTq4Family(modelCode))
        AppendTq4Block(out, diag);
    else if (modelCode == MODEL_VN2)
        AppendVn2Block(out, diag, false);
    AppendDiagnosticDump(out, diag);
    return out;
}

std::string CDppStatus::GetDiagnosticTextVN2(const CDppDiagnostics& diag, int modelCode)
{
    std::string out = DiagnosticHead(diag);
    // Here the VN2 block uses the "TDET" label for Channel[3]. Any other model gets only the head
    // and the dump.
    if (modelCode == MODEL_VN2)
        AppendVn2Block(out, diag, true);
    AppendDiagnosticDump(out, diag);
    return out;
}
