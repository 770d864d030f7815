/*
 * Checks how CDppStatus turns the raw status bytes into numbers and flags, and how its text
 * helpers render a decoded status. Each test writes chosen RawStatus offsets, calls DecodeStatus,
 * then reads either the decoded fields or the text built from them, so every text test relies on
 * decoding first. Counts and times are read low byte first, while high voltage, detector
 * temperature and TEC voltage are read high byte first. Several flags also depend on the device
 * type (byte 39), firmware (byte 24), option (byte 42) and board (byte 49). The last test writes
 * the data file into the current folder and then restores that folder.
 */
#include "device/DppStatus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

// 64 status bytes: zero but for the fixture's own.
DPP_STATUS Status(std::initializer_list<std::pair<int, int>> edits)
{
    DPP_STATUS s;
    for (const auto& [offset, value] : edits)
        s.RawStatus[offset] = static_cast<BYTE>(value);
    // Decoding writes the derived fields into the same struct from RawStatus, so the returned copy
    // carries both the raw bytes and what they mean.
    CDppStatus::DecodeStatus(&s);
    return s;
}

// A TQ4 with firmware 6.05 (no build number), FPGA 6.10, serial 12345,
// 10,000 fast and 9,000 slow counts, GP count 5, 10.005 s accumulation,
// 11 s real time, 500 V, 300 K and 35 degrees on the board.
std::initializer_list<std::pair<int, int>> Tq4Bytes()
{
    // Worked values: bytes 0–1 0x2710 = 10000 and 4–5 0x2328 = 9000; byte 12 is 5 ms and bytes
    // 13–15 are 100 tenths of a second; bytes 20–21 0x2AF8 = 11000 ms; bytes 26–27 0x3039 = 12345;
    // bytes 30–31 0x03E8 = 1000 half-volts; bytes 32–33 0xFBB8 lose their top nibble to 0x0BB8 =
    // 3000 tenths of a kelvin; byte 39 = 0 is the TQ4 type.
    static const std::initializer_list<std::pair<int, int>> bytes = {
        {0, 0x10}, {1, 0x27}, {4, 0x28}, {5, 0x23}, {8, 5},     {12, 5},    {13, 100},  {20, 0xF8},
        {21, 0x2A}, {24, 0x65}, {25, 0x6A}, {26, 0x39}, {27, 0x30}, {30, 0x03}, {31, 0xE8}, {32, 0xFB},
        {33, 0xB8}, {34, 35},  {37, 0x0F}, {39, 0}};
    return bytes;
}

} // namespace

// LiveTime stays zero because only an OrvelD with firmware from 6.07 decodes it.
TEST(StatusDecodeTest, CommonFieldsOfOneFixture)
{
    const DPP_STATUS s = Status(Tq4Bytes());
    EXPECT_EQ(s.DeviceType, DPP_TYPE_TQ4);
    EXPECT_EQ(s.FastCount, 10000.0);
    EXPECT_EQ(s.SlowCount, 9000.0);
    EXPECT_EQ(s.GpCount, 5.0);
    EXPECT_DOUBLE_EQ(s.AccumulationTime, 5 * 0.001 + 100 * 0.1);
    EXPECT_DOUBLE_EQ(s.RealTime, 11.0);
    EXPECT_EQ(s.LiveTime, 0.0);
    EXPECT_EQ(s.FirmwareVersion, 0x65);
    EXPECT_EQ(s.FpgaVersion, 0x6A);
    EXPECT_EQ(s.FirmwareBuild, 0) << "before firmware 6.06 byte 37 is not the build";
    EXPECT_EQ(s.SerialNumber, 12345u);
    EXPECT_EQ(s.HighVoltage, 500.0);
    EXPECT_DOUBLE_EQ(s.DetectorTemp, 300.0);
    EXPECT_EQ(s.BoardTemp, 35.0);
}

TEST(StatusDecodeTest, NumbersAtTheEdgesOfTheirFields)
{
    struct Case {
        std::initializer_list<std::pair<int, int>> bytes;
        double DPP_STATUS::*field;
        double expected;
    };
    // High voltage is a signed big-endian count of half-volts (0xFFFE = -2 gives -1 V, 0x8000 =
    // -32768 gives -16384 V). Board temperature is a signed byte. GP count 0x80000001 stays
    // unsigned. TEC voltage also drops the top nibble of byte 40 (0x0BDA = 3034, divided by
    // 758.5).
    const Case cases[] = {
        {{{30, 0xFF}, {31, 0xFE}}, &DPP_STATUS::HighVoltage, -1.0},
        {{{30, 0x80}, {31, 0x00}}, &DPP_STATUS::HighVoltage, -16384.0},
        {{{32, 0xFB}, {33, 0xB8}}, &DPP_STATUS::DetectorTemp, 300.0}, // the high nibble of byte 32 is ignored
        {{{34, 0xF6}}, &DPP_STATUS::BoardTemp, -10.0},
        {{{34, 0x7F}}, &DPP_STATUS::BoardTemp, 127.0},
        {{{12, 0x05}, {13, 0x0A}}, &DPP_STATUS::AccumulationTime, 5 * 0.001 + 10 * 0.1},
        {{{13, 0xFF}, {14, 0xFF}, {15, 0xFF}}, &DPP_STATUS::AccumulationTime, 16777215 * 0.1},
        {{{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}}, &DPP_STATUS::FastCount, 4294967295.0},
        {{{8, 0x01}, {11, 0x80}}, &DPP_STATUS::GpCount, 2147483649.0},
        {{{20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}}, &DPP_STATUS::RealTime, 4294967295 * 0.001},
        {{{40, 0xFB}, {41, 0xDA}}, &DPP_STATUS::TecVoltage, 3034 / 758.5},
    };
    for (const Case& c : cases) {
        DPP_STATUS s;
        for (const auto& [offset, value] : c.bytes)
            s.RawStatus[offset] = static_cast<BYTE>(value);
        CDppStatus::DecodeStatus(&s);
        // The first offset in the message identifies which case failed.
        EXPECT_DOUBLE_EQ(s.*c.field, c.expected) << "first byte " << c.bytes.begin()->first;
    }
    // Once bit 7 of byte 29 is set, the serial reads as 4294967295 whatever the lower bytes hold;
    // with that bit clear the four bytes reach at most 2147483647.
    EXPECT_EQ(Status({{29, 0x80}}).SerialNumber, 4294967295u);
    EXPECT_EQ(Status({{26, 0xFF}, {27, 0xFF}, {28, 0xFF}, {29, 0x7F}}).SerialNumber, 2147483647u);
    EXPECT_EQ(Status({{26, 0x01}, {29, 0xFF}}).SerialNumber, 4294967295u);
}

TEST(StatusDecodeTest, FlagBytes)
{
    // Byte 35 = 0xF7 sets every bit but bit 3. Byte 36 = 0x63 sets bits 6, 5, 1 and 0 with bit 7
    // clear. Byte 38 = 0xE0 sets bits 7, 6 and 5. Firmware 0x65 is 6.05, the first version where
    // bit 5 of byte 36 counts.
    const DPP_STATUS on = Status({{35, 0xF7}, {36, 0x63}, {38, 0xE0}, {24, 0x65}});
    EXPECT_EQ(on.PresetRtDone, 1);
    EXPECT_EQ(on.FastThresholdDone, 1);
    // On a TQ4, bit 6 of byte 35 is FastThresholdDone, so the live-time preset flag stays off.
    EXPECT_EQ(on.PresetLtDone, 0);
    EXPECT_EQ(on.StatMcaEnabled, 1);
    EXPECT_EQ(on.PresetCountExpired, 1);
    EXPECT_EQ(on.ScopeDataReady, 1);
    EXPECT_EQ(on.Status35Bit1, 1);
    EXPECT_EQ(on.Status35Bit0, 1);
    EXPECT_EQ(on.Status36Bit7Clear, 1);
    EXPECT_EQ(on.MCSDone, 1);
    EXPECT_EQ(on.Status36Bit5, 1);
    EXPECT_EQ(on.FpgaClock80MHz, 1);
    EXPECT_EQ(on.Status36Bit0, 1);
    EXPECT_EQ(on.KB7Present, 1);
    EXPECT_EQ(on.Kb7StatusBit6, 1);
    EXPECT_EQ(on.Kb7StatusBit5, 1);

    // This is the mirror case. Byte 35 keeps only bit 3, byte 36 only bits 7 and 5, and byte 38
    // only bits 6 and 5 without the presence bit 7. Firmware 6.04 lies below the bit-5 threshold.
    const DPP_STATUS off = Status({{35, 0x08}, {36, 0xA0}, {38, 0x60}, {24, 0x64}});
    EXPECT_EQ(off.PresetRtDone + off.FastThresholdDone + off.StatMcaEnabled + off.PresetCountExpired
                  + off.ScopeDataReady + off.Status35Bit1 + off.Status35Bit0,
              0);
    EXPECT_EQ(off.Status36Bit7Clear, 0);
    EXPECT_EQ(off.Status36Bit5, 0) << "bit 5 of byte 36 counts from firmware 6.05 on";
    EXPECT_EQ(off.KB7Present, 0);
    EXPECT_EQ(off.Kb7StatusBit6 + off.Kb7StatusBit5, 0) << "KB7 bits only with the board";
}

TEST(StatusDecodeTest, FirmwareBuildAndTheLiveTimeDevice)
{
    // The build is the low nibble of byte 37 (0xF3 gives 3), and it is read only from firmware
    // 6.06 (0x66) on.
    EXPECT_EQ(Status({{24, 0x65}, {37, 0xF3}}).FirmwareBuild, 0);
    EXPECT_EQ(Status({{24, 0x66}, {37, 0xF3}}).FirmwareBuild, 3);

    // An OrvelD reports live time and its live-time preset from firmware 6.07.
    const DPP_STATUS old = Status({{39, 3}, {24, 0x66}, {35, 0x40}, {16, 0xE8}, {17, 0x03}});
    // At 6.06, bytes 16–17 (0x03E8 = 1000 ms) are ignored, and bit 6 of byte 35 still means
    // FastThresholdDone.
    EXPECT_EQ(old.LiveTime, 0.0);
    EXPECT_EQ(old.FastThresholdDone, 1);
    EXPECT_EQ(old.PresetLtDone, 0);
    // At 6.07 the same bytes give 1.0 s of live time, and bit 6 becomes PresetLtDone instead.
    const DPP_STATUS live = Status({{39, 3}, {24, 0x67}, {35, 0x40}, {16, 0xE8}, {17, 0x03}});
    EXPECT_DOUBLE_EQ(live.LiveTime, 1.0);
    EXPECT_EQ(live.FastThresholdDone, 0);
    EXPECT_EQ(live.PresetLtDone, 1);
    // Another type with the same firmware is no live-time device.
    EXPECT_EQ(Status({{39, 2}, {24, 0x67}, {16, 0xE8}, {17, 0x03}}).LiveTime, 0.0);
}

TEST(StatusDecodeTest, FlagsThatDependOnTypeOptionAndBoard)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, int>> bytes;
        int extendedGainTQ4, extendedGainTQ4X, clockChoice, hvEnabled, polarityHigh, ascPresent, ascReady;
    };
    // TQ4 extended gain needs firmware 6.08 with build 6 or more, or 6.09, and is withheld on
    // board 0xFF. TQ4-X extended gain follows bit 1 of byte 42. The VN2 flags need option 1: bit 5
    // enables HV, bit 4 sets polarity high (0x71 against 0x21), and the sample changer counts only
    // on board 1.
    const Case cases[] = {
        {"TQ4 6.08 build 5", {{39, 0}, {24, 0x68}, {37, 5}, {49, 0x0A}}, 0, 0, 0, 0, 0, 0, 0},
        {"TQ4 6.08 build 6", {{39, 0}, {24, 0x68}, {37, 6}, {49, 0x0A}}, 1, 0, 0, 0, 0, 0, 0},
        {"TQ4 6.09 build 0", {{39, 0}, {24, 0x69}, {49, 0x00}}, 1, 0, 0, 0, 0, 0, 0},
        {"TQ4 board FF", {{39, 0}, {24, 0x68}, {37, 6}, {49, 0xFF}}, 0, 0, 0, 0, 0, 0, 0},
        {"TQ4-X bit 1", {{39, 5}, {42, 0x02}}, 0, 1, 0, 0, 0, 0, 0},
        {"TQ4-X plain", {{39, 5}, {42, 0xFD}}, 0, 0, 0, 0, 0, 0, 0},
        {"TQ4G board 1", {{39, 2}, {49, 1}}, 0, 0, 1, 0, 0, 0, 0},
        {"WK5 board 2", {{39, 4}, {49, 2}}, 0, 0, 1, 0, 0, 0, 0},
        {"WK5 board 3", {{39, 4}, {49, 3}}, 0, 0, 0, 0, 0, 0, 0},
        {"VN2 option 1 ASC", {{39, 1}, {42, 0x71}, {49, 1}}, 0, 0, 0, 1, 1, 1, 1},
        {"VN2 option 1 ASC waiting", {{39, 1}, {42, 0x21}, {49, 1}}, 0, 0, 0, 1, 0, 1, 0},
        {"VN2 option 1 board 2", {{39, 1}, {42, 0x71}, {49, 2}}, 0, 0, 0, 1, 1, 0, 0},
        {"VN2 option 3", {{39, 1}, {42, 0x73}, {49, 1}}, 0, 0, 0, 0, 0, 0, 0},
        {"type 7", {{39, 7}, {24, 0x68}, {37, 6}, {42, 0x73}, {49, 1}}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DPP_STATUS s;
        // Flags of an earlier decode must not survive.
        s.ExtendedGainTQ4 = s.ExtendedGainTQ4X = s.ClockChoiceAvailable = 1;
        s.VN2HvEnabled = s.VN2InhibitPolarityHigh = s.AscPresent = s.AscSampleReady = 1;
        s.AscEnabled = 1;
        for (const auto& [offset, value] : c.bytes)
            s.RawStatus[offset] = static_cast<BYTE>(value);
        CDppStatus::DecodeStatus(&s);
        EXPECT_EQ(s.ExtendedGainTQ4, c.extendedGainTQ4) << c.what;
        EXPECT_EQ(s.ExtendedGainTQ4X, c.extendedGainTQ4X) << c.what;
        EXPECT_EQ(s.ClockChoiceAvailable, c.clockChoice) << c.what;
        EXPECT_EQ(s.VN2HvEnabled, c.hvEnabled) << c.what;
        EXPECT_EQ(s.VN2InhibitPolarityHigh, c.polarityHigh) << c.what;
        EXPECT_EQ(s.AscPresent, c.ascPresent) << c.what;
        EXPECT_EQ(s.AscSampleReady, c.ascReady) << c.what;
        EXPECT_EQ(s.AscEnabled, 1) << "kept by the sample-changer dialog, not decoded";
        // OptionCode and BoardConfig are copied for every type, not only for a VN2.
        EXPECT_EQ(s.OptionCode, s.RawStatus[42] & 0x0F) << c.what;
        EXPECT_EQ(s.BoardConfig, s.RawStatus[49]) << c.what;
    }
}

TEST(StatusTextTest, TheShortAndFullTextOfATq4)
{
    const DPP_STATUS s = Status(Tq4Bytes());
    // An accumulation time of 10.005 s is shown as 10. The full text appends detector temperature,
    // HV and board temperature, in that order, after the short text.
    const std::string shortText = "Device Type: TQ4\r\n"
                                  "Serial Number: 12345\r\n"
                                  "Firmware: 6.05\r\n"
                                  "FPGA: 6.10\r\n"
                                  "Fast Count: 10000\r\n"
                                  "Slow Count: 9000\r\n"
                                  "GP Count: 5\r\n"
                                  "Accumulation Time: 10\r\n"
                                  "Real Time: 11\r\n";
    EXPECT_EQ(CDppStatus::GetStatusText(s), shortText);
    EXPECT_EQ(CDppStatus::GetFullStatusText(s), shortText
                                                    + "Detector Temp: 300K\r\n"
                                                      "Detector HV: 500V\r\n"
                                                      "Board Temp: 35\xB0"
                                                      "C\r\n");

    // Re-decoding the copy with firmware 6.06 and byte 37 = 3 adds the Build part, and byte 29 =
    // 0x80 turns the serial into 4294967295.
    DPP_STATUS built = s;
    built.RawStatus[24] = 0x66;
    built.RawStatus[37] = 0x03;
    built.RawStatus[29] = 0x80;
    built.RawStatus[39] = 9; // an unknown type is named TQ4
    CDppStatus::DecodeStatus(&built);
    const std::string text = CDppStatus::GetStatusText(built);
    // Only the head is compared, so the count lines after it do not matter here.
    const std::string head = "Device Type: TQ4\r\nSerial Number: 4294967295\r\nFirmware: 6.06  Build:  3\r\nFPGA: 6.10\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
}

TEST(StatusTextTest, OrvelDShowsLiveTimeAndBoardTemperatureOnly)
{
    // Worked values: slow count 0x64 = 100, live time 0x1388 = 5000 ms, real time 0x2710 = 10000
    // ms, FPGA 0x21 shown as 2.01, board temperature 0xF6 = -10.
    const DPP_STATUS s = Status({{39, 3}, {24, 0x67}, {25, 0x21}, {4, 0x64}, {16, 0x88}, {17, 0x13},
                                 {20, 0x10}, {21, 0x27}, {34, 0xF6}, {26, 7}});
    // For this type the fast count, accumulation time, detector temperature and HV lines are left
    // out.
    EXPECT_EQ(CDppStatus::GetFullStatusText(s), "Device Type: OrvelD\r\n"
                                                "Serial Number: 7\r\n"
                                                "Firmware: 6.07  Build:  0\r\n"
                                                "FPGA: 2.01\r\n"
                                                "Slow Count: 100\r\n"
                                                "GP Count: 0\r\n"
                                                "Real Time: 10\r\n"
                                                "Live Time: 5\r\n"
                                                "Board Temp: -10\xB0"
                                                "C\r\n");
}

TEST(StatusTextTest, Tq4gAndWk5ShowTheDetectorTemperatureOnlyWhenThereIsOne)
{
    // Bytes 0x0905 = 2309 tenths give 230.9K, and bytes 0x012C = 300 half-volts give 150V,
    // labelled HV Set. That HV line is the last 14 characters of the text.
    const DPP_STATUS cold = Status({{39, 2}, {32, 0x09}, {33, 0x05}, {30, 0x01}, {31, 0x2C}});
    const std::string full = CDppStatus::GetFullStatusText(cold);
    EXPECT_NE(full.find("Real Time: 0\r\nDetector Temp: 230.9K\r\nHV Set: 150V\r\n"), std::string::npos);
    EXPECT_EQ(full.substr(full.size() - 14), "HV Set: 150V\r\n");
    // A WK5 whose temperature bytes are zero gets no Detector Temp line; HV Set follows Real Time
    // directly.
    const DPP_STATUS none = Status({{39, 4}, {30, 0x01}, {31, 0x2C}});
    EXPECT_NE(CDppStatus::GetFullStatusText(none).find("Real Time: 0\r\nHV Set: 150V\r\n"), std::string::npos);
    EXPECT_EQ(CDppStatus::GetFullStatusText(none).find("Detector Temp"), std::string::npos);
}

TEST(StatusTextTest, Vn2OptionLines)
{
    struct Case {
        int byte42;
        const char* text;
    };
    // The option is the low nibble of byte 42: 0 gives None alone, 1 and 3 name HPGe HVPS, and 2
    // is Unknown. Bit 5 lifts the HV inhibit and bit 4 sets polarity high, but only option 1
    // decodes them, so 0x33 reads as inhibited and low.
    const Case cases[] = {
        {0x00, "VN2 Options: None\r\n"},
        {0x31, "VN2 Options: HPGe HVPS\r\nHPGe HV: not inhibited\r\nINH Polarity: high\r\n"},
        {0x01, "VN2 Options: HPGe HVPS\r\nHPGe HV: inhibited\r\nINH Polarity: low\r\n"},
        // The HV and polarity flags are decoded for option 1 only.
        {0x33, "VN2 Options: HPGe HVPS\r\nHPGe HV: inhibited\r\nINH Polarity: low\r\n"},
        {0x32, "VN2 Options: Unknown\r\nHPGe HV: inhibited\r\nINH Polarity: low\r\n"},
    };
    for (const Case& c : cases) {
        // Bytes 40–41 0x05ED = 1517, divided by 758.5, give the closing TEC line of 2.000V after
        // the option lines.
        const DPP_STATUS s = Status({{39, 1}, {42, c.byte42}, {40, 0x05}, {41, 0xED}, {32, 0x0B}, {33, 0xB8}});
        EXPECT_EQ(CDppStatus::GetVN2OptionText(s), c.text) << c.byte42;
        const std::string full = CDppStatus::GetFullStatusText(s);
        EXPECT_EQ(full.substr(full.find("Detector Temp")),
                  std::string("Detector Temp: 300K\r\nDetector HV: 0V\r\nBoard Temp: 0\xB0"
                              "C\r\n")
                      + c.text + "TEC V: 2.000V\r\n");
    }
    // A type other than VN2 gets no option text, even with option bits set.
    EXPECT_EQ(CDppStatus::GetVN2OptionText(Status({{39, 0}, {42, 0x31}})), "");
}

TEST(StatusTextTest, DeviceTypeNamesAndBoardRevisions)
{
    // The loop maps index 7 to type 255; that type and type 6 both fall back to the TQ4 name.
    const char* names[] = {"TQ4", "VN2", "TQ4G", "OrvelD", "WK5", "TQ4-X", "TQ4", "TQ4"};
    for (int type = 0; type < 8; ++type)
        EXPECT_EQ(CDppStatus::GetDeviceTypeName(static_cast<unsigned char>(type == 7 ? 255 : type)), names[type]);
    // The low nibble picks the configuration letter counted from A (0xB gives L, 0xF gives P). The
    // high nibble picks the revision (0 gives D0, 5 gives E1, 0xF gives G3).
    EXPECT_EQ(CDppStatus::GetBoardRevisionText(0x00), "TQ4 Rev D0 Configuration A");
    EXPECT_EQ(CDppStatus::GetBoardRevisionText(0x5B), "TQ4 Rev E1 Configuration L");
    EXPECT_EQ(CDppStatus::GetBoardRevisionText(0xFF), "TQ4 Rev G3 Configuration P");
}

TEST(StatusTextTest, ValueFormatters)
{
    // A version byte is major.minor from its two nibbles, with the minor always in two digits
    // (0x6A gives 6.10).
    EXPECT_EQ(CDppConvert::VersionToText(0x68), "6.08");
    EXPECT_EQ(CDppConvert::VersionToText(0x6A), "6.10");
    EXPECT_EQ(CDppConvert::VersionToText(0xFF), "15.15");
    EXPECT_DOUBLE_EQ(CDppConvert::VersionToNumber(0x68), 6.08);
    EXPECT_EQ(CDppStatus::FormatVersion(0x6A), "6.10");
    const unsigned char le[] = {0x00, 0x01, 0x02, 0x03, 0x84};
    // Four bytes are read from offset 1, low byte first and unsigned, so 0x84 as the top byte
    // still gives the positive 2214789633.
    EXPECT_EQ(CDppConvert::LongWordToDouble(1, le), 0x84030201 * 1.0);
    EXPECT_EQ(CDppStatus::FormatVolts1(2.0f), "2.0V");
    EXPECT_EQ(CDppStatus::FormatVolts3(-1.2f), "-1.200V");
    // 230.25 is exact in binary, and its tie at one decimal comes out as 230.2.
    EXPECT_EQ(CDppStatus::FormatKelvin1(230.25f), "230.2K");
    EXPECT_EQ(CDppStatus::FormatHex(0x1234, 6), "001234");
    // The width only pads with zeros; it never cuts a longer value.
    EXPECT_EQ(CDppStatus::FormatHex(0xABC, 2), "ABC");
    EXPECT_EQ(CDppStatus::FormatInt(-7), "-7");
    // Any non-zero value reads as ON.
    EXPECT_EQ(CDppStatus::FormatOnOff(2), "ON");
    EXPECT_EQ(CDppStatus::FormatOnOff(0), "OFF");
    EXPECT_EQ(CDppStatus::ChooseText(1, "a", "b"), "a");
    EXPECT_EQ(CDppStatus::ChooseText(0, "a", "b"), "b");
    const unsigned char bytes[] = {0, 1, 2, 3, 4, 5, 6, 0xAB, 0xFF};
    // Each byte becomes two hex digits and a space, with a newline after every eighth byte; a
    // length of zero gives an empty string.
    EXPECT_EQ(CDppStatus::FormatHexDump(bytes, 9), "00 01 02 03 04 05 06 AB \nFF ");
    EXPECT_EQ(CDppStatus::FormatHexDump(bytes, 0), "");
}

TEST(StatusTextTest, TheDataFileIsReplacedInTheCurrentFolder)
{
    testsupport::TempDir dir;
    // The file name is fixed and resolved against the current folder, so the test moves into the
    // temporary folder and restores the old one afterwards.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
    ASSERT_TRUE(testsupport::WriteFile("vcTQ4_Data.txt", "an older and longer text\n"));
    EXPECT_TRUE(CDppStatus::WriteDataFile("Device Type: TQ4\r\n"));
    // The longer old text is gone entirely, and one extra newline follows the written text.
    EXPECT_EQ(testsupport::ReadFile(dir.File("vcTQ4_Data.txt")), "Device Type: TQ4\r\n\n");
    QDir::setCurrent(before);
}
