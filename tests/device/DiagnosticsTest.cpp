/*
 * Checks that CDppStatus::DecodeDiagnostics turns a diagnostic reply into a CDppDiagnostics, and
 * that GetDiagnosticTextTQ4 and GetDiagnosticTextVN2 print it. Each reply is built from a
 * patterned block overlaid with a model's byte edits, and the whole printed text is compared. The
 * expected texts share two dump macros and differ in their head lines and in the one dump line
 * that carries the offset byte. Two tests decode into the same CDppDiagnostics more than once, so
 * they also pin down what a decode leaves untouched: fields a model does not fill, and everything
 * when a reply is refused.
 */
#include "device/DppStatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A diagnostic reply's data: 231 bytes, the kept block (39..230) filled with
// (offset x 3) & 0xFF, then the fixture's own bytes.
std::unique_ptr<PACKET_IN> Diagnostic(const std::vector<std::pair<int, int>>& edits, int len = 231)
{
    auto pkt = std::make_unique<PACKET_IN>();
    pkt->PID1 = 0x82;
    pkt->PID2 = 0x05;
    // Only LEN depends on the requested length, because DATA is filled up to offset 230 whatever
    // len is. A short reply therefore differs from a full one in this field alone.
    pkt->LEN = static_cast<WORD>(len);
    // Offset 39 gets 117 = 0x75, the first byte of the dump's "00:" line, so dump offset n shows
    // data byte n + 39.
    for (int i = 39; i < 231; ++i)
        pkt->DATA[i] = static_cast<BYTE>((i * 3) & 0xFF);
    // Edits are applied in list order, so a later pair for the same offset wins. The tests append
    // pairs to kTq4 to override its own bytes, such as the one at 180.
    for (const auto& [offset, value] : edits)
        pkt->DATA[offset] = static_cast<BYTE>(value);
    return pkt;
}

// A TQ4 with firmware 6.08, FPGA 6.10, a passed SRAM test, ten ADC channels
// (with stray bits above the 10 that count), a KB7 board (HV positive, 5 V
// preamp, 9 V, preamp and TEC supplies on) and a temperature offset of -10.
const std::vector<std::pair<int, int>> kTq4 = {
    {0, 0x68}, {1, 0x6A}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFD}, {6, 0x80}, {7, 0x02}, {8, 0x00}, {9, 0x03}, {10, 0x10}, {11, 0x02}, {12, 0x10}, {13, 0x01}, {14, 0x0C}, {15, 0x01}, {16, 0xF6}, {17, 0x03}, {18, 0x00}, {19, 0x01}, {20, 0x40}, {21, 0x00}, {22, 0x80}, {23, 0x03}, {24, 0xFF}, {25, 0xFA}, {26, 0xAB}, {27, 0x0C}, {28, 0x81}, {29, 0x0B}, {30, 0x01}, {31, 0x39}, {32, 0x30}, {33, 0x00}, {34, 0x00}, {35, 0x05}, {36, 0xDC}, {37, 0x80}, {38, 0x0D}, {180, 0xF6}};

// A VN2 with a failed SRAM test at 0x001234, eleven 12-bit channels (stray
// high bits), the temperature channel and an offset of +10.
const std::vector<std::pair<int, int>> kVn2 = {
    {0, 0x61}, {1, 0x23}, {2, 0x00}, {3, 0x12}, {4, 0x34}, {5, 0xFA}, {6, 0x80}, {7, 0xFB}, {8, 0x33}, {9, 0xF9}, {10, 0xC0}, {11, 0xF5}, {12, 0x55}, {13, 0xF7}, {14, 0xD0}, {15, 0xF1}, {16, 0x00}, {17, 0xF8}, {18, 0xA0}, {19, 0xF0}, {20, 0xF0}, {21, 0xF9}, {22, 0xE0}, {23, 0xF0}, {24, 0xC8}, {25, 0xFB}, {26, 0x40}, {27, 0xFD}, {28, 0x70}, {180, 0x0A}};

// The dump of the kept block; line 88 holds the temperature offset byte.
#define DUMP_TO_80 \
    "\r\n" \
    "Diagnostic Data\r\n" \
    "---------------\r\n" \
    "00:75 78 7B 7E 81 84 87 8A \r\n" \
    "08:8D 90 93 96 99 9C 9F A2 \r\n" \
    "10:A5 A8 AB AE B1 B4 B7 BA \r\n" \
    "18:BD C0 C3 C6 C9 CC CF D2 \r\n" \
    "20:D5 D8 DB DE E1 E4 E7 EA \r\n" \
    "28:ED F0 F3 F6 F9 FC FF 02 \r\n" \
    "30:05 08 0B 0E 11 14 17 1A \r\n" \
    "38:1D 20 23 26 29 2C 2F 32 \r\n" \
    "40:35 38 3B 3E 41 44 47 4A \r\n" \
    "48:4D 50 53 56 59 5C 5F 62 \r\n" \
    "50:65 68 6B 6E 71 74 77 7A \r\n" \
    "58:7D 80 83 86 89 8C 8F 92 \r\n" \
    "60:95 98 9B 9E A1 A4 A7 AA \r\n" \
    "68:AD B0 B3 B6 B9 BC BF C2 \r\n" \
    "70:C5 C8 CB CE D1 D4 D7 DA \r\n" \
    "78:DD E0 E3 E6 E9 EC EF F2 \r\n" \
    "80:F5 F8 FB FE 01 04 07 0A \r\n"
// The test's own "88:" line goes between these macros. Its sixth byte is dump offset 0x8D, which
// is data offset 141 + 39 = 180, the byte each fixture sets (F6 for the TQ4, 0A for the VN2).
#define DUMP_FROM_90 \
    "90:25 28 2B 2E 31 34 37 3A \r\n" \
    "98:3D 40 43 46 49 4C 4F 52 \r\n" \
    "A0:55 58 5B 5E 61 64 67 6A \r\n" \
    "A8:6D 70 73 76 79 7C 7F 82 \r\n" \
    "B0:85 88 8B 8E 91 94 97 9A \r\n" \
    "B8:9D A0 A3 A6 A9 AC AF B2 \r\n"

// The whole text is compared with ==, so any change of spacing, label, blank line or line ending
// in the TQ4 output fails the test.
const char* const kTq4Text =
    "Firmware: 6.08\r\n"
    "FPGA: 6.10\r\n"
    "SRAM Test: PASS\r\n"
    "TQ4 Temp (raw):  49.0C\r\n"
    "TQ4 Temp (cal'd):  30.0C\r\n"
    "PWR: 4.680V\r\n"
    "3.3V: 2.076V\r\n"
    "2.5V: 0.798V\r\n"
    "1.2V: 1.196V\r\n"
    "+5.5V: 5.097V\r\n"
    "-5.5V: -8.343V\r\n"
    "AN_IN: 0.305V\r\n"
    "VREF_IN: 2.438V\r\n"
    "\r\n"
    "KB7: Present\r\n"
    "HV: 1000V\r\n"
    "Detector Temp: 234.4K\r\n"
    "+8.5/5V: 6.190V\r\n"
    "KB7 S/N: 12345\r\n"
    "KB7 DCAL: 1.099V\r\n"
    "KB7 Flavor: +HV, 5V preamp\r\n"
    "KB7 Supplies:\r\n"
    "9V: ON\r\n"
    "Preamp: ON\r\n"
    "HV: OFF\r\n"
    "TEC: ON\r\n"
    DUMP_TO_80
    "88:0D 10 13 16 19 F6 1F 22 \r\n"
    DUMP_FROM_90;

const char* const kVn2Text =
    "Firmware: 6.01\r\n"
    "FPGA: 2.03\r\n"
    "SRAM Test: ERROR @ 0x001234\r\n"
    "VN2 Temp (raw): 105.7C\r\n"
    "VN2 Temp (cal'd): 107.0C\r\n"
    "9V: 8.840V\r\n"
    "3.3V: 3.465V\r\n"
    "2.5V: 2.284V\r\n"
    "1.2V: 1.000V\r\n"
    "+5V: 3.669V\r\n"
    "-5V: -19.526V\r\n"
    "+PA: 6.865V\r\n"
    "-PA: -19.620V\r\n"
    "TEC: 3.333V\r\n"
    "ABS(HV): 73.2V\r\n"
    "DET_TEMP: 210.9K\r\n"
    DUMP_TO_80
    "88:0D 10 13 16 19 0A 1F 22 \r\n"
    DUMP_FROM_90;

} // namespace

TEST(DiagnosticsTest, ATq4WithKb7DecodesAndPrintsEveryLine)
{
    CDppDiagnostics diag;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(kTq4), &diag, MODEL_TQ4));
    EXPECT_EQ(diag.FirmwareVersion, 0x68);
    EXPECT_EQ(diag.SramTestPassed, 1);
    EXPECT_EQ(diag.TempOffset, -10);
    EXPECT_EQ(diag.Kb7Present, 1);
    EXPECT_EQ(diag.Kb7Serial, 12345);
    EXPECT_EQ(diag.Kb7DcalValid, 1);
    // The expected channel is computed in float from the same arithmetic rather than written as a
    // literal, and EXPECT_FLOAT_EQ absorbs the last few bits of rounding.
    EXPECT_FLOAT_EQ(diag.Channel[0], static_cast<float>(384 * 2.44 / 1024 * 349.65034965034965));
    EXPECT_EQ(CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_TQ4), kTq4Text);
    // The TQ4-X shares the TQ4's scaling and text.
    CDppDiagnostics x;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(kTq4), &x, MODEL_TQ4X));
    EXPECT_EQ(CDppStatus::GetDiagnosticTextTQ4(x, MODEL_TQ4X), kTq4Text);
}

TEST(DiagnosticsTest, AVn2DecodesItsChannelsAndOption8Or9LabelsTdet)
{
    CDppDiagnostics diag;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(kVn2), &diag, MODEL_VN2));
    EXPECT_EQ(diag.SramTestPassed, 0);
    EXPECT_EQ(diag.SramTestValue, 0x001234);
    EXPECT_EQ(CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_VN2), kVn2Text);
    std::string tdet = kVn2Text;
    // The VN2 formatter differs from the TQ4 one in that line's label only, so the expected text
    // is kVn2Text with "1.2V: " (6 characters) replaced by "TDET: ".
    tdet.replace(tdet.find("1.2V: "), 6, "TDET: ");
    EXPECT_EQ(CDppStatus::GetDiagnosticTextVN2(diag, MODEL_VN2), tdet);
    // The VN2 variant has a model block only for the VN2.
    const std::string other = CDppStatus::GetDiagnosticTextVN2(diag, MODEL_TQ4);
    EXPECT_EQ(other.find("Temp"), std::string::npos);
    // 28 is the length of "Firmware: 6.01\r\n" (16) plus "FPGA: 2.03\r\n" (12). For a model other
    // than the VN2, the SRAM line follows the head directly and the dump comes after one blank
    // line.
    EXPECT_EQ(other.find("SRAM Test: ERROR @ 0x001234\r\n\r\nDiagnostic Data\r\n"), 28u);
}

TEST(DiagnosticsTest, TheTemperatureOffsetMovesTheCalibratedTemperature)
{
    auto temps = [](int offsetByte) {
        std::vector<std::pair<int, int>> edits = kTq4;
        // This pair comes after kTq4's own {180, 0xF6}, so it wins. The raw reading stays 49.0C,
        // while 0xF6 puts the calibrated one 10 below the 0x00 case and 0x0A puts it 10 above.
        edits.emplace_back(180, offsetByte);
        CDppDiagnostics diag;
        CDppStatus::DecodeDiagnostics(*Diagnostic(edits), &diag, MODEL_TQ4);
        return std::make_pair(diag.TempRawText, diag.TempCalText);
    };
    EXPECT_EQ(temps(0x00), std::make_pair(std::string(" 49.0C"), std::string(" 40.0C")));
    EXPECT_EQ(temps(0xF6), std::make_pair(std::string(" 49.0C"), std::string(" 30.0C")));
    EXPECT_EQ(temps(0x0A), std::make_pair(std::string(" 49.0C"), std::string(" 50.0C")));
    // Below zero the blank gives way to the sign.
    std::vector<std::pair<int, int>> cold = kTq4;
    // These pairs are appended after kTq4's bytes 5 and 6 and so replace them. They bring the raw
    // reading to -58.0C, whose sign takes the place of the blank in " 49.0C", keeping six
    // characters.
    cold.emplace_back(5, 0x01);
    cold.emplace_back(6, 0x00);
    CDppDiagnostics diag;
    CDppStatus::DecodeDiagnostics(*Diagnostic(cold), &diag, MODEL_TQ4);
    EXPECT_EQ(diag.TempRawText, "-58.0C");
}

TEST(DiagnosticsTest, Kb7AbsentUninitialisedOrWithoutSerial)
{
    std::vector<std::pair<int, int>> none = kTq4;
    // Zeroing every byte from 25 to 38 leaves no KB7. Kb7Serial then reads -1, and the whole KB7
    // block becomes one "Not Present" line set off by blank lines.
    for (int i = 25; i <= 38; ++i)
        none.emplace_back(i, 0);
    CDppDiagnostics diag;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(none), &diag, MODEL_TQ4));
    EXPECT_EQ(diag.Kb7Present, 0);
    EXPECT_EQ(diag.Kb7Serial, -1);
    std::string text = CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_TQ4);
    EXPECT_NE(text.find("VREF_IN: 2.438V\r\n\r\nKB7: Not Present\r\n\r\nDiagnostic Data\r\n"), std::string::npos);
    EXPECT_EQ(text.find("KB7 S/N"), std::string::npos);

    std::vector<std::pair<int, int>> odd = kTq4;
    // Only bytes 34 to 38 change, so the board stays present while the serial, DCAL, flavour and
    // supply lines all take their other forms. One contiguous search checks them together.
    odd.emplace_back(34, 0x80);
    odd.emplace_back(35, 0xFF);
    odd.emplace_back(36, 0xFF);
    odd.emplace_back(37, 0x40);
    odd.emplace_back(38, 0x02);
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(odd), &diag, MODEL_TQ4));
    text = CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_TQ4);
    EXPECT_NE(text.find("KB7 S/N: none\r\nKB7 DCAL: Uninitialized\r\nKB7 Flavor: -HV, 8.5V preamp\r\n"
                        "KB7 Supplies:\r\n9V: OFF\r\nPreamp: OFF\r\nHV: ON\r\nTEC: OFF\r\n"),
              std::string::npos);
}

TEST(DiagnosticsTest, OtherModelsGetTheHeadAndTheDumpAndKeepEarlierChannels)
{
    CDppDiagnostics diag;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(kTq4), &diag, MODEL_TQ4));
    // This value is kept from the TQ4 decode because the same diag is decoded again below.
    const float pwr = diag.Channel[2];
    std::vector<std::pair<int, int>> orvelD = kTq4;
    orvelD.emplace_back(9, 0x00);
    orvelD.emplace_back(0, 0x67);
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(orvelD), &diag, MODEL_ORVELD));
    // The ORVELD decode leaves Channel[2] as the TQ4 decode set it but still fills the raw
    // temperature. Fields a model does not decode therefore hold whatever an earlier decode left.
    EXPECT_EQ(diag.Channel[2], pwr);
    EXPECT_EQ(diag.TempRawText, " 49.0C");
    const std::string text = CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_ORVELD);
    const std::string tail = std::string(kTq4Text).substr(std::string(kTq4Text).find("\r\nDiagnostic Data"));
    // Byte 0 changed to 0x67 prints as "6.07". The ORVELD text is just the three head lines
    // followed by the TQ4's dump, from its leading blank line on.
    EXPECT_EQ(text, "Firmware: 6.07\r\nFPGA: 6.10\r\nSRAM Test: PASS\r\n" + tail);
}

TEST(DiagnosticsTest, AReplyShorterThanTheLayoutIsRefusedAndChangesNothing)
{
    CDppDiagnostics diag;
    ASSERT_TRUE(CDppStatus::DecodeDiagnostics(*Diagnostic(kTq4), &diag, MODEL_TQ4));
    const std::string before = CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_TQ4);
    // 230 is one byte short of the 231 the layout needs, and 0 is an empty reply; both are
    // refused.
    EXPECT_FALSE(CDppStatus::DecodeDiagnostics(*Diagnostic(kVn2, 230), &diag, MODEL_VN2));
    EXPECT_FALSE(CDppStatus::DecodeDiagnostics(*Diagnostic(kVn2, 0), &diag, MODEL_VN2));
    // Neither refused decode touched diag: the TQ4 text and the firmware version still come from
    // the first decode, with nothing taken from the VN2 bytes.
    EXPECT_EQ(CDppStatus::GetDiagnosticTextTQ4(diag, MODEL_TQ4), before);
    EXPECT_EQ(diag.FirmwareVersion, 0x68);
}

#undef DUMP_TO_80
#undef DUMP_FROM_90
