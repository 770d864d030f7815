/*
 * CScaConfig, used through a const object, converts the eight SCA entries of a CScaSettings
 * (number, low, high and output texts, plus pulse width and the selected index) in several
 * directions. It builds device command strings from them, parses device read-back text into them,
 * and writes and reads them in a configuration file. The file holds a width key in the
 * configuration section and numbered per-SCA keys in a separate SCA section. Tests cover the
 * defaults, the command texts, the mapping of a value to a combo index, the parse rules item by
 * item, a file round trip, and reading older or missing files.
 */
#include "core/INI.h"
#include "dppconfig/ScaConfig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Each command or description item ends in ';', so the number of semicolons is the number of
// items.
int CountItems(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), ';'));
}

} // namespace

TEST(ScaConfig, DefaultsCommandsAndDescription)
{
    const CScaConfig cfg;
    EXPECT_EQ(cfg.strScaSection, "TQ4 SCA Configuration");
    EXPECT_EQ(cfg.strConfigSection, "TQ4 Configuration File");

    CScaSettings s;
    EXPECT_EQ(s.bReadBack, 0);
    s.strFile = "stale.txt";
    // Defaults depend on the channel count: 8192 gives a high of 8191 (count minus one), and the
    // stale file name is cleared.
    cfg.SetDefaults(s, 8192);
    EXPECT_EQ(s.strFile, "");
    EXPECT_EQ(s.strIndex, "1");
    EXPECT_EQ(s.strPulseWidth, "100");
    for (int k = 0; k < SCA_COUNT; ++k) {
        EXPECT_EQ(s.strNumber[k], std::to_string(k + 1));
        EXPECT_EQ(s.strLow[k], "0");
        EXPECT_EQ(s.strHigh[k], "8191");
        EXPECT_EQ(s.strOutput[k], "OFF");
    }

    const std::string commands = cfg.BuildCommands(s);
    EXPECT_EQ(commands.rfind("SCAW=100;SCAI=1;SCAO=OFF;SCAL=0;SCAH=8191;SCAI=2;", 0), 0u);
    // 33 items are SCAW plus four per SCA for eight SCAs; the command string has no line breaks,
    // unlike the description.
    EXPECT_EQ(CountItems(commands), 33);
    EXPECT_EQ(commands.find('\r'), std::string::npos);

    std::string description = "SCAW=100;";
    for (int i = 1; i <= 8; ++i)
        description += "\r\nSCAI=" + std::to_string(i) + ";SCAO=OFF;SCAL=0;SCAH=8191;";
    EXPECT_EQ(cfg.BuildDescription(s), description);

    s.strOutput[2] = "high";
    s.strPulseWidth = "1000";
    // Outputs are upper-cased in commands, and the entry index counts from 0, so 2 gives SCAI=3; 8
    // is past the last SCA and gives an empty text.
    EXPECT_EQ(cfg.BuildEntryCommands(s, 2), "SCAI=3;SCAO=HIGH;SCAL=0;SCAH=8191;");
    EXPECT_EQ(cfg.BuildWidthCommand(s), "SCAW=1000;");
    EXPECT_EQ(cfg.BuildEntryCommands(s, 8), "");
    EXPECT_EQ(cfg.MakeCommand("scal", "lo"), "SCAL=LO;");
}

TEST(ScaConfig, ValueToComboIndex)
{
    const CScaConfig cfg;
    // Output texts match by prefix and without case (HIG and LO count); channel counts 256 to 8192
    // give 0 to 5, widths 100 and 1000 give 0 and 1, and SCA numbers 1 to 8 give 0 to 7; anything
    // else, including a space before the number, gives 0.
    const std::pair<const char*, int> cases[] = {
        {"OFF", 0},  {"HI", 1},   {"LOW", 2},  {"256", 0},   {"512", 1},   {"1024", 2}, {"2048", 3},
        {"4096", 4}, {"8192", 5}, {"100", 0},  {"1000", 1},  {"1", 0},     {"5", 4},    {"8", 7},
        {"HIGH", 1}, {"HIG", 1},  {"LO", 2},   {"high", 1},  {"low", 2},   {"16384", 0}, {"9", 0},
        {"", 0},     {" 8", 0},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(cfg.ValueToComboIndex(text), index) << "'" << text << "'";
}

TEST(ScaConfig, ParsingTheDeviceReadback)
{
    const CScaConfig cfg;
    CScaSettings s;
    cfg.SetDefaults(s, 1024);

    std::string reply = "SCAW=250;";
    const char* outputs[] = {"OFF", "HIGH", "LOW", "OFF", "HIGH", "LOW", "OFF", "HIGH"};
    for (int i = 1; i <= 8; ++i)
        reply += "SCAI=" + std::to_string(i) + ";SCAL=" + std::to_string(10 * i) + ";SCAH=" +
                 std::to_string(100 * i) + ";SCAO=" + outputs[i - 1] + ";";
    cfg.ParseConfigText(s, reply);
    EXPECT_EQ(s.strPulseWidth, "250");
    // The selected index ends at the last SCAI the reply named.
    EXPECT_EQ(s.strIndex, "8");
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(s.strLow[k], std::to_string(10 * (k + 1)));
        EXPECT_EQ(s.strHigh[k], std::to_string(100 * (k + 1)));
        EXPECT_EQ(s.strOutput[k], outputs[k]);
    }

    struct Case {
        const char* index;
        const char* text;
        const char* indexAfter;
        int slot;          // element changed, -1 none
        const char* low;   // strLow[slot] after
        const char* output; // strOutput[slot] after
    };
    // Values before any SCAI go to the SCA the existing index selects, and an index of 0 or empty
    // selects none. An item needs a four-letter key, '=' at position 4 and a closing ';' in at
    // least seven characters. A misplaced '=' skips the item, but a ';' at position 5 stops the
    // parse.
    const Case cases[] = {
        {"1", "scai=3;scao=low;", "3", 2, "0", "LOW"},
        {"0", "SCAL=5;", "0", -1, nullptr, nullptr},
        {"", "SCAL=5;", "", -1, nullptr, nullptr},
        {"2", "SCAL=5", "2", -1, nullptr, nullptr},           // no ';'
        {"2", "SCAL=5;", "2", 1, "5", "OFF"},                // seven characters are enough
        {"2", "SCAL5;", "2", -1, nullptr, nullptr},          // six characters are not
        {"2", "SCALX=5;SCAL=6;", "2", 1, "6", "OFF"},        // '=' not at 4: skipped, parsing goes on
        {"2", "SCA=5;SCAL=6;", "2", -1, nullptr, nullptr},   // ';' at 5: parsing stops
        {"2", "SCAX=1;SCAL=6;", "2", 1, "6", "OFF"},         // unknown key ignored
        // An SCA number outside 1..8 has no slot, nor have the values after it.
        {"2", "SCAI=9;SCAL=6;SCAO=HIGH;", "9", -1, nullptr, nullptr},
        {"2", "SCAI=0;SCAL=6;", "0", -1, nullptr, nullptr},
        {"2", "SCAI=-3;SCAL=6;", "-3", -1, nullptr, nullptr},
        {"2", "SCAI=99999999999;SCAL=6;", "99999999999", -1, nullptr, nullptr},
        {"2", "SCAI=9;SCAL=6;SCAI=4;SCAL=7;", "4", 3, "7", "OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CScaSettings t;
        cfg.SetDefaults(t, 1024);
        t.strIndex = c.index;
        // Copied after the index is set, so every slot other than the expected one must match it
        // in low, high and output.
        const CScaSettings before = t;
        cfg.ParseConfigText(t, c.text);
        EXPECT_EQ(t.strIndex, c.indexAfter);
        for (int k = 0; k < 8; ++k) {
            if (k == c.slot) {
                EXPECT_EQ(t.strLow[k], c.low);
                EXPECT_EQ(t.strOutput[k], c.output);
            } else {
                EXPECT_EQ(t.strLow[k], before.strLow[k]) << k;
                EXPECT_EQ(t.strOutput[k], before.strOutput[k]) << k;
                EXPECT_EQ(t.strHigh[k], before.strHigh[k]) << k;
            }
        }
    }
    CScaSettings t;
    cfg.SetDefaults(t, 1024);
    cfg.ParseConfigText(t, "scai=3;scao=low;");
    // An SCAI also writes the SCA's number text into its slot.
    EXPECT_EQ(t.strNumber[2], "3");
}

TEST(ScaConfig, ConfigurationFileRoundTrip)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("config.txt");
    // The older single keys SCAI to SCAH and a TPEA line with trailing text sit in the
    // configuration section, so the test can see WriteToIni remove the first and keep the second.
    ASSERT_TRUE(testsupport::WriteFile(file, "[TQ4 Configuration File]\r\nTPEA=4.8;peaking\r\nSCAI=3;\r\nSCAO=HIGH;\r\n"
                                             "SCAL=1;\r\nSCAH=2;\r\nSCAW=50;\r\n[Other]\r\nA=1\r\n"));
    const CScaConfig cfg;
    CScaSettings s;
    cfg.SetDefaults(s, 8192);
    s.strFile = file;
    s.strPulseWidth = "200";
    for (int k = 0; k < 8; ++k) {
        s.strLow[k] = std::to_string(k);
        s.strHigh[k] = std::to_string(1000 + k);
        // Odd slots are HIGH and even ones LOW, so SCA 3 (slot 2) is LOW and SCAH8 holds 1000 plus
        // 7.
        s.strOutput[k] = k % 2 ? "HIGH" : "LOW";
    }
    cfg.WriteToIni(s);
    for (int i = 1; i <= 8; ++i)
        cfg.WriteScaEntry(s, i);
    cfg.WriteScaEntry(s, 9); // no such SCA: nothing written

    CINI ini(file);
    // Values are written with their trailing ';', and the single SCA keys are gone from the
    // configuration section.
    EXPECT_EQ(ini.GetString("SCAW", "TQ4 Configuration File"), "200;");
    for (const char* gone : {"SCAI", "SCAO", "SCAL", "SCAH"})
        EXPECT_EQ(ini.GetString(gone, "TQ4 Configuration File"), "") << gone;
    EXPECT_EQ(ini.GetString("TPEA", "TQ4 Configuration File"), "4.8;peaking");
    EXPECT_EQ(ini.GetString("A", "Other"), "1");
    EXPECT_EQ(ini.GetString("SCAO3", "TQ4 SCA Configuration"), "LOW;");
    EXPECT_EQ(ini.GetString("SCAH8", "TQ4 SCA Configuration"), "1007;");
    EXPECT_EQ(ini.GetString("SCAO9", "TQ4 SCA Configuration"), "");

    CScaSettings back;
    back.strFile = file;
    cfg.ReadFromIni(back);
    for (int i = 1; i <= 8; ++i)
        cfg.ReadScaEntry(back, i);
    // With no SCAI left in the file, the index reads back as "1".
    EXPECT_EQ(back.strIndex, "1");
    EXPECT_EQ(back.strPulseWidth, "200");
    EXPECT_EQ(back.strNumber, s.strNumber);
    EXPECT_EQ(back.strLow, s.strLow);
    EXPECT_EQ(back.strHigh, s.strHigh);
    EXPECT_EQ(back.strOutput, s.strOutput);
}

TEST(ScaConfig, ReadingDefaultsCommentsAndSelections)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("old.txt");
    // An older file: one SCA in the configuration section, a partial SCA
    // section, a comment-only value.
    ASSERT_TRUE(testsupport::WriteFile(file, "[TQ4 Configuration File]\r\nSCAW=;width\r\nSCAI=2;\r\nSCAO=HIGH;x\r\n"
                                             "SCAL=10 ; low\r\nSCAH=20;\r\n[TQ4 SCA Configuration]\r\nSCAO1=LOW;\r\n"));
    const CScaConfig cfg;
    CScaSettings s;
    cfg.SetDefaults(s, 8192);
    s.strFile = file;
    cfg.ReadFromIni(s);
    // The value before ';' is trimmed, so "10 ; low" reads as 10, while ";width" has nothing
    // before it and gives the default width.
    EXPECT_EQ(s.strPulseWidth, "100") << "a value that is only a comment gives the default";
    EXPECT_EQ(s.strIndex, "2");
    EXPECT_EQ(s.strOutput[1], "HIGH");
    EXPECT_EQ(s.strLow[1], "10");
    EXPECT_EQ(s.strHigh[1], "20");
    for (int i = 1; i <= 8; ++i)
        cfg.ReadScaEntry(s, i);
    EXPECT_EQ(s.strOutput[0], "LOW");
    EXPECT_EQ(s.strLow[0], "0");
    EXPECT_EQ(s.strHigh[0], "1023");
    // Reading the SCA section gives each missing key its default (output OFF, high 1023), which
    // overwrites what the single keys set in slot 1.
    EXPECT_EQ(s.strOutput[1], "OFF") << "the SCA section's defaults replace what the single keys gave";
    EXPECT_EQ(s.strHigh[1], "1023");

    // A selection outside 1..8 in a file reads nothing into the SCAs.
    ASSERT_TRUE(testsupport::WriteFile(file, "[TQ4 Configuration File]\r\nSCAI=12;\r\nSCAO=HIGH;\r\n"));
    CScaSettings t;
    cfg.SetDefaults(t, 8192);
    const CScaSettings before = t;
    t.strFile = file;
    cfg.ReadFromIni(t);
    // The index 12 is kept as text, but selects no slot, so the HIGH output is not applied
    // anywhere.
    EXPECT_EQ(t.strIndex, "12");
    EXPECT_EQ(t.strOutput, before.strOutput);
    EXPECT_EQ(t.strLow, before.strLow);

    // A missing file gives the defaults.
    CScaSettings u;
    u.strFile = dir.File("missing.txt");
    cfg.ReadFromIni(u);
    // A missing file still gives the defaults; reading entry 5 sets its number to "5".
    cfg.ReadScaEntry(u, 5);
    EXPECT_EQ(u.strPulseWidth, "100");
    EXPECT_EQ(u.strIndex, "1");
    EXPECT_EQ(u.strOutput[0], "OFF");
    EXPECT_EQ(u.strHigh[0], "1023");
    EXPECT_EQ(u.strNumber[4], "5");
}
