/*
 * Tests feed a reply text and a ReadbackPurpose to OnConfigReadback, then check what that purpose
 * leaves behind. They look at the session's device state (display text, save text, taken flag,
 * data record), at the SCA settings, and at the box handed to the handler installed with
 * SetConfigBoxHandler. SetUp builds a fresh ReadbackState for each test, with a default profile,
 * the command table and SCA defaults for 8192 channels. TearDown removes the handler before it
 * drops that state. FormatDeviceStatus and GetScopeSettingsText are also checked on their own as
 * text builders.
 */
#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSession.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "dppconfig/ScaSettings.h"
#include "tests/support/SessionState.h"
#include "tests/support/SpectrumModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// What a read-back reply is taken into: a session of its own (its state
// under the names the program knew it by, through the tests' door) and the
// data hub's members.
struct ReadbackState {
    // Declared before acq and session, so it already exists when member order constructs them; it
    // holds null until SetUp points it at the fixture's profile.
    CSProfile* pProfile = nullptr;
    testsupport::SpectrumModel model;
    CAcq acq{model.list, pProfile};
    CAcqSession session{acq, model.list, pProfile};
    // A reference into the session's device state, reached through the test-support accessor; the
    // reference members below alias its fields so tests can reset and read them directly.
    CDeviceState& device = testsupport::DeviceState(session);
    std::vector<std::string> commandKeys;
    CDeviceDataRecord& deviceData = device.deviceData;
    std::string& strReadbackText = device.strReadbackText;
    std::string& strReadbackSaveText = device.strReadbackSaveText;
    int& bReadbackTaken = device.bReadbackTaken;
    CScaConfig scaConfig;
    CScaSettings scaSettings;

    // Built at each call rather than stored, so it carries whatever pProfile holds at that moment,
    // including the profile SetUp assigned after construction.
    CReadbackTargets Targets()
    {
        return CReadbackTargets{pProfile, commandKeys, scaConfig, scaSettings};
    }
};

// Global because Reply is static and handler lambdas reach the state through State(); it exists
// only between SetUp and TearDown, and State() dereferences it without a check.
std::unique_ptr<ReadbackState> g_state;

ReadbackState& State()
{
    return *g_state;
}

class ReadbackHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state comes first because the lines after it write into it; device_type 5 is the
        // type most rows assume, and tests that need another type set it themselves.
        g_state = std::make_unique<ReadbackState>();
        m_profile = std::make_unique<CSProfile>();
        m_profile->LoadDefaults();
        m_profile->device_type = 5;
        State().pProfile = m_profile.get();
        InitCommandTable(State().commandKeys);
        State().scaConfig.SetDefaults(State().scaSettings, 8192);
        // Each box is copied into m_boxes, so its size tells how many boxes a reply opened.
        SetConfigBoxHandler([this](const CConfigBoxTexts& box) { m_boxes.push_back(box); });
    }
    void TearDown() override
    {
        // The handler captures this, so it is cleared before the state goes away, and a later
        // reply cannot reach a finished fixture.
        SetConfigBoxHandler({});
        g_state.reset();
    }

    static void Reply(ReadbackPurpose purpose, const std::string& text)
    {
        // Every reply in these tests goes through this one path with the current targets and
        // session, just as a device reply would.
        OnConfigReadback(State().Targets(), State().session, purpose, text);
    }

    std::unique_ptr<CSProfile> m_profile;
    std::vector<CConfigBoxTexts> m_boxes;
};

// Stored as the display text before each reply, so a purpose that leaves the text alone can be
// told from one that rewrites it.
const std::string kOld = "old text";

} // namespace

// What a reply for each purpose leaves behind, and whether the display
// values were taken.
TEST_F(ReadbackHandlerTest, EachPurposeTakesTheReplyItsOwnWay)
{
    // What strReadbackText should hold after the reply: the old text, the reply split into lines,
    // those lines with descriptions, or the file block with markers.
    enum Stored { Unchanged, Display, Described, FileBlock };
    struct Row {
        const char* name;
        ReadbackPurpose purpose;
        Stored stored;
        int taken;
        bool valuesTaken;
        bool scaParsed;
        bool boxShown;
    };
    // Values parses the record but marks nothing taken; Text and File mark it taken without
    // parsing values; Sca parses only the SCA keys; Display opens the box and marks nothing taken.
    const Row rows[] = {
        {"values", ReadbackPurpose::Values, Unchanged, 0, true, false, false},
        {"text", ReadbackPurpose::Text, Display, 1, true, false, false},
        {"sca", ReadbackPurpose::Sca, Unchanged, 1, false, true, false},
        {"box", ReadbackPurpose::Display, Unchanged, 0, false, false, true},
        {"file", ReadbackPurpose::File, FileBlock, 1, false, false, false},
        {"report", ReadbackPurpose::Print, Described, 1, false, false, false},
    };
    // The reply mixes display keys (MCAC, THSL) with SCA keys (SCAW, SCAI, SCAL), so one text
    // shows which purpose reads which part; SCAI=2;SCAL=7 lands in strLow[1] because SCA numbers
    // count from 1.
    const std::string reply = "MCAC=4096;THSL=1.5;SCAW=250;SCAI=2;SCAL=7;";
    const std::string display = "MCAC=4096;\r\nTHSL=1.5;\r\nSCAW=250;\r\nSCAI=2;\r\nSCAL=7;\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Everything a row checks is reset here: SCA defaults put pulse width 100 and low 0 back,
        // so a row that does not parse SCA keys shows "100" and "0".
        State().deviceData = CDeviceDataRecord();
        State().scaConfig.SetDefaults(State().scaSettings, 8192);
        State().strReadbackText = kOld;
        State().strReadbackSaveText.clear();
        State().bReadbackTaken = 0;
        m_boxes.clear();

        Reply(row.purpose, reply);

        switch (row.stored) {
        case Unchanged:
            EXPECT_EQ(State().strReadbackText, kOld);
            break;
        case Display:
            EXPECT_EQ(State().strReadbackText, display);
            break;
        case Described:
            // Known keys get four spaces and their name; SCAW, SCAI and SCAL get no name, so
            // unknown keys stay bare.
            EXPECT_EQ(State().strReadbackText,
                      "MCAC=4096;    MCA/MCS Channels\r\nTHSL=1.5;    Slow Threshold\r\nSCAW=250;\r\nSCAI=2;\r\nSCAL=7;\r\n");
            break;
        case FileBlock:
            // Only the start of the block is checked, because the status lines that follow it
            // depend on the record; the save copy must equal the display copy.
            EXPECT_EQ(State().strReadbackText.rfind("<<TQ4 CONFIGURATION>>\r\nMCAC=4096;    MCA/MCS Channels\r\n", 0), 0u);
            EXPECT_EQ(State().strReadbackSaveText, State().strReadbackText);
            break;
        }
        EXPECT_EQ(State().bReadbackTaken, row.taken);
        EXPECT_EQ(State().deviceData.bReadbackValuesReady, row.valuesTaken ? 1 : 0);
        // The reset record has no channels, so 4096 appears only where the reply's MCAC was parsed
        // into values.
        EXPECT_EQ(State().deviceData.nChannelCount, row.valuesTaken ? 4096 : 0);
        EXPECT_EQ(State().scaSettings.strPulseWidth, row.scaParsed ? "250" : "100");
        EXPECT_EQ(State().scaSettings.strLow[1], row.scaParsed ? "7" : "0");
        EXPECT_EQ(m_boxes.size(), row.boxShown ? 1u : 0u);
    }
}

TEST_F(ReadbackHandlerTest, TheBoxGetsTheDescribedTextAndThreeCopies)
{
    // RESC and CLCK have names and RTDD does not, so the box text shows both cases.
    Reply(ReadbackPurpose::Display, "RESC=OFF;CLCK=80;RTDD=2;");
    ASSERT_EQ(m_boxes.size(), 1u);
    const CConfigBoxTexts& box = m_boxes[0];
    EXPECT_EQ(box.m_strTitle, "DPP Configuration");
    EXPECT_EQ(box.m_strText, "Reset Configuration=OFF;\r20MHz/80MHz=80;\r\nRTDD=2;\r\n");
    EXPECT_EQ(box.m_strDescriptionText, box.m_strText);
    // The file copy keeps the device's keys one per line; the commands copy is the reply exactly
    // as sent, so it can be sent back to the device.
    EXPECT_EQ(box.m_strFileText, "RESC=OFF;\r\nCLCK=80;\r\nRTDD=2;\r\n");
    EXPECT_EQ(box.m_strCommandsText, "RESC=OFF;CLCK=80;RTDD=2;");
    EXPECT_EQ(box.m_strSeparator, ";");
    EXPECT_EQ(box.m_bSplitAtSeparator, 1);

    // Without a box installed the reply is consumed all the same.
    SetConfigBoxHandler({});
    // With no handler installed, a Display reply is still handled and still takes no values.
    Reply(ReadbackPurpose::Display, "RESC=OFF;");
    EXPECT_EQ(State().deviceData.bReadbackValuesReady, 0);
}

// The box waits for the operator while replies keep coming: what they bring
// stays, and a read-back taken meanwhile does not open a second box.
TEST_F(ReadbackHandlerTest, RepliesHandledWhileTheBoxIsOpenKeepWhatTheyBrought)
{
    // The handler calls back into the reply path, as a reply that arrives while the operator looks
    // at the box would; the size guard keeps a second box from starting the same chain again.
    SetConfigBoxHandler([this](const CConfigBoxTexts& box) {
        m_boxes.push_back(box);
        if (m_boxes.size() > 1)
            return;
        State().deviceData.dFastCount = 1234;          // a status reply
        Reply(ReadbackPurpose::Values, "MCAC=2048;"); // a read-back asked for elsewhere
    });
    Reply(ReadbackPurpose::Display, "MCAC=4096;");
    // One box only: the inner reply is a Values read-back, which takes values but opens no box.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(State().deviceData.dFastCount, 1234);
    // 2048 comes from the inner reply; the outer Display reply, finishing after it, must not write
    // its own 4096 over it.
    EXPECT_EQ(State().deviceData.nChannelCount, 2048);
    EXPECT_EQ(State().deviceData.bReadbackValuesReady, 1);
}

TEST_F(ReadbackHandlerTest, TheBoxSpellsOutChoicesTheFirmwareShortens)
{
    // The trigger edges come as two letters; choices given whole, numbers
    // and shortenings of two choices are shown as sent. The copies for the
    // file and the commands keep what the device said.
    Reply(ReadbackPurpose::Display, "SCOE=RI;GPED=FA;MCAS=NORM;AINP=NEG;SCOT=5;GPIN=AUX;THSL=1.5;");
    ASSERT_EQ(m_boxes.size(), 1u);
    const CConfigBoxTexts& box = m_boxes[0];
    for (const char* shown : {"Scope Trigger Edge=RISING;", "Edge=FALLING;", "=NORM;", "=NEG;", "=5;", "=AUX;", "=1.5;"})
        EXPECT_NE(box.m_strText.find(shown), std::string::npos) << shown << " in " << box.m_strText;
    // The two-letter edge must not survive in the shown text, which tells the expansion from
    // simply adding words after the key.
    EXPECT_EQ(box.m_strText.find("=RI;"), std::string::npos) << box.m_strText;
    EXPECT_EQ(box.m_strCommandsText, "SCOE=RI;GPED=FA;MCAS=NORM;AINP=NEG;SCOT=5;GPIN=AUX;THSL=1.5;");
    EXPECT_NE(box.m_strFileText.find("SCOE=RI;"), std::string::npos);
}

TEST_F(ReadbackHandlerTest, SpectrumFileBlockLayout)
{
    CDeviceDataRecord& r = State().deviceData;
    // Version bytes are printed as high nibble and low nibble in decimal: 0x6B gives 6.11 and 0x5A
    // gives 5.10; the fast count 1000.4 prints as 1000.
    r.nModelCode = 7;
    r.nSerialNumber = 123456;
    r.nFirmwareVersion = 0x6B;
    r.nFirmwareBuild = 3;
    r.nFpgaVersion = 0x5A;
    r.dFastCount = 1000.4;
    r.dSlowCount = 900;
    r.dGpCount = 12;
    r.dAccumulationTime = 1.5;
    r.dRealTime = 2.25;
    r.strDeadTime = "10.00%";
    r.strHighVoltage = "110V";
    r.strDetectorTemp = "220K";
    r.strBoardTemp = "31\xB0" "C";
    // Device type 7 is the one the later comment contrasts with other types: its HVSE reply
    // replaces the status's high-voltage text ("110V" becomes "-150V") and sets dHvSetting.
    m_profile->device_type = 7;

    // TPEA appears twice; only its first occurrence is described, and the second line stays bare
    // in reply order.
    Reply(ReadbackPurpose::File, "TPEA=4.800;RTDD=20;TPEA=1;HVSE=-150;");
    const std::string expected = "<<TQ4 CONFIGURATION>>\r\n"
                                 "TPEA=4.800;    Peaking Time\r\n"
                                 "RTDD=20;\r\n"
                                 "TPEA=1;\r\n"
                                 "HVSE=-150;    HV Set\r\n"
                                 "<<TQ4 CONFIGURATION END>>\r\n"
                                 "<<DPP STATUS>>\r\n"
                                 "Device Type: TQ4G\r\n"
                                 "Serial Number: 123456\r\n"
                                 "Firmware: 6.11  Build:  3\r\n"
                                 "FPGA: 5.10\r\n"
                                 "Fast Count: 1000\r\n"
                                 "Slow Count: 900\r\n"
                                 "GP Count: 12\r\n"
                                 "Accumulation Time: 1.500000\r\n"
                                 "Real Time: 2.250000\r\n"
                                 "Dead Time: 10.00%\r\n"
                                 "HV Volt: -150V\r\n"
                                 "TEC Temp: 220K\r\n"
                                 "Board Temp: 31\xB0" "C\r\n"
                                 "<<DPP STATUS END>>\r\n";
    EXPECT_EQ(State().strReadbackSaveText, expected);
    EXPECT_EQ(State().strReadbackText, expected);
    EXPECT_EQ(r.dHvSetting, -150.0);

    // Other device types keep the status's high-voltage text; an empty
    // reply still gives the markers and the status.
    m_profile->device_type = 5;
    Reply(ReadbackPurpose::File, "HVSE=300;");
    EXPECT_NE(State().strReadbackSaveText.find("HV Volt: -150V\r\n"), std::string::npos);
    Reply(ReadbackPurpose::File, "");
    EXPECT_EQ(State().strReadbackSaveText.rfind("<<TQ4 CONFIGURATION>>\r\n<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n"
                                               "Device Type: TQ4G\r\n",
                                               0),
              0u);
}

TEST_F(ReadbackHandlerTest, StatusLinesFollowTheModelCode)
{
    // Six lines that only some model codes print; the loop after the table checks the eight lines
    // every listed model prints.
    const char* const optional[] = {"Fast Count", "Accumulation Time", "Live Time", "Dead Time", "HV Volt",
                                    "TEC Temp"};
    struct Row {
        int model;
        bool present[6];
    };
    // Model 8 trades the fast count, accumulation time and dead time for live time; models 2, 4 to
    // 7, 9 and 10 add high voltage and TEC temperature, while 0, 1 and 3 do not.
    const Row rows[] = {
        {0, {true, true, false, true, false, false}},  {1, {true, true, false, true, false, false}},
        {2, {true, true, false, true, true, true}},    {3, {true, true, false, true, false, false}},
        {4, {true, true, false, true, true, true}},    {5, {true, true, false, true, true, true}},
        {6, {true, true, false, true, true, true}},    {7, {true, true, false, true, true, true}},
        {8, {false, false, true, false, false, false}}, {9, {true, true, false, true, true, true}},
        {10, {true, true, false, true, true, true}},
    };
    for (const Row& row : rows) {
        CDeviceDataRecord r;
        r.nModelCode = row.model;
        const std::string text = FormatDeviceStatus(r);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(text.find(std::string(optional[i]) + ": ") != std::string::npos, row.present[i])
                << "model " << row.model << " " << optional[i];
        for (const char* always : {"Device Type: ", "Serial Number: ", "Firmware: ", "FPGA: ", "Slow Count: ",
                                   "GP Count: ", "Real Time: ", "Board Temp: "})
            EXPECT_NE(text.find(always), std::string::npos) << "model " << row.model << " " << always;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }

    // The build follows the version only on the current family from 0x66.
    struct Firmware {
        int model;
        BYTE version;
        const char* line;
    };
    // Models 5 and 6 print the build from version 0x66 on; model 4 leaves it out even at 0x6B, and
    // 0x65 (shown as 6.05) is just below the bound.
    const Firmware firmware[] = {
        {6, 0x6B, "Firmware: 6.11  Build:  3\r\n"},
        {4, 0x6B, "Firmware: 6.11\r\n"},
        {5, 0x65, "Firmware: 6.05\r\n"},
        {5, 0x66, "Firmware: 6.06  Build:  3\r\n"},
    };
    for (const Firmware& f : firmware) {
        CDeviceDataRecord r;
        r.nModelCode = f.model;
        r.nFirmwareVersion = f.version;
        r.nFirmwareBuild = 3;
        EXPECT_NE(FormatDeviceStatus(r).find(f.line), std::string::npos) << f.line;
    }
}

TEST_F(ReadbackHandlerTest, ScopeSettingsTextKeepsTheScopeItemsInTheirOrder)
{
    // Scope items come out in a fixed order (SCOT, SCOG, DACO, DACF, AUO1), whatever order the
    // reply used; other keys are dropped, and a reply without scope keys gives an empty text.
    EXPECT_EQ(GetScopeSettingsText("AUO1=ICR;DACF=0;SCOT=50;SCOG=4;DACO=SHAPED;MCAC=1024;"),
              "SCOT=50;SCOG=4;DACO=SHAPED;DACF=0;AUO1=ICR;");
    EXPECT_EQ(GetScopeSettingsText("MCAC=1024;TPEA=1;"), "");
    EXPECT_EQ(GetScopeSettingsText("DACF=5;SCOG=16;"), "SCOG=16;DACF=5;");
}

TEST_F(ReadbackHandlerTest, DisplayValues)
{
    struct Row {
        const char* reply;
        int deviceType;
        BYTE delta;
        int acquireMode;
        BYTE acqMode;
        const char* mcaMode;
        int channels;
        const char* gain;
        const char* labels;
        const char* values;
    };
    // What a reply does not name stays as the record had it (mode -1, no
    // channels, gain "keep", no preset texts).
    const Row rows[] = {
        {"MCAC=4096;THSL=1.5;", 5, 0, -1, 0, "", 4096, "keep", "", ""},
        {"MCAC=0;", 5, 0, -1, 0, "", 1024, "keep", "", ""},
        {"MCAC=16384;", 5, 0, -1, 0, "", 1024, "keep", "", ""},
        {"MCAS=mcs;", 5, 0, 1, 0, "mcs", 0, "keep", "", ""},
        {"MCAS=MCS;", 5, 0, 1, 1, "MCS", 0, "keep", "", ""},
        {"MCAS=mcs;", 5, 1, 2, 0, "mcs", 0, "keep", "", ""},
        {"MCAS=MCS;", 5, 1, 2, 1, "MCS", 0, "keep", "", ""},
        {"MCAS=NORM;", 5, 0, 0, 0, "MCA", 0, "keep", "", ""},
        {"PREC=0;PRET=100;PRER=0;PREL=50;", 5, 0, -1, 0, "", 0, "keep", "Acq/Live", "100/50"},
        {"PREC=500;PRER=2.5;", 5, 0, -1, 0, "", 0, "keep", "Cnt/Real", "500/2.5"},
        {"PRET=0;", 5, 0, -1, 0, "", 0, "keep", "None", ""},
        // The value is the first item found anywhere, and needs its ';'.
        {"XGAIN=12.5;GAIN=3;", 5, 0, -1, 0, "", 0, "12.5x", "", ""},
        {"TPEA=1;GAIN=12.5", 5, 0, -1, 0, "", 0, "keep", "", ""},
        // An empty gain is no gain: "x" alone would stand in the info pane.
        {"GAIN=;", 5, 0, -1, 0, "", 0, "keep", "", ""},
        // The pocket MCA's input range: the value text itself for range 1.
        {"GAIA=1;", 8, 0, -1, 0, "", 0, "1V", "", ""},
        {"GAIA=2;", 8, 0, -1, 0, "", 0, "10V", "", ""},
        {"GAIA=01;", 8, 0, -1, 0, "", 0, "01V", "", ""},
        {"GAIA=3;", 8, 0, -1, 0, "", 0, "keep", "", ""},
        {"GAIA=;MCAC=256;", 8, 0, -1, 0, "", 256, "keep", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        State().deviceData = CDeviceDataRecord();
        // The record starts with the gain "keep", so a row whose reply sets no gain shows that
        // word, and the profile's acquire mode starts at -1 so an untouched mode can be seen.
        State().deviceData.bDeltaMode = row.delta;
        State().deviceData.strGainA = "keep";
        m_profile->device_type = row.deviceType;
        m_profile->m_nAcquireMode = -1;
        Reply(ReadbackPurpose::Values, row.reply);
        const CDeviceDataRecord& r = State().deviceData;
        EXPECT_EQ(m_profile->m_nAcquireMode, row.acquireMode);
        EXPECT_EQ(r.AcqMode, row.acqMode);
        EXPECT_EQ(r.strMcaMode, row.mcaMode);
        EXPECT_EQ(r.nChannelCount, row.channels);
        EXPECT_EQ(r.strGainA, row.gain);
        EXPECT_EQ(r.strPresetLabels, row.labels);
        EXPECT_EQ(r.strPresetValues, row.values);
        EXPECT_EQ(r.bReadbackValuesReady, 1);
    }

    // Empty AINP and HVSE leave the polarities; an empty HVSE reads 0, an
    // absent key leaves its value.
    State().deviceData = CDeviceDataRecord();
    m_profile->device_type = 5;
    Reply(ReadbackPurpose::Values, "AINP=NEG;HVSE=-500;THFA=258.5;TPEA=4.8;TFLA=0.8;CLCK=80;INOF=AUTO;SCOE=RI;");
    CDeviceDataRecord& r = State().deviceData;
    EXPECT_EQ(r.bInputPositive, 0);
    EXPECT_EQ(r.bHvPositive, 0);
    EXPECT_EQ(r.dHvSetting, -500.0);
    // Only the integer part of THFA is kept, in one byte: 258.5 gives 258, and 258 minus 256
    // leaves 2.
    EXPECT_EQ(r.nFastThreshold, 2);
    EXPECT_EQ(r.dPeakingTime, 4.8);
    EXPECT_EQ(r.dFlatTopTime, 0.8);
    EXPECT_EQ(r.bClock80MHz, 1);
    EXPECT_EQ(r.strScopeINOF, "AUTO");
    EXPECT_EQ(r.strScopeSCOE, "RI");
    // This reply names neither CLCK nor INOF, so the values set just before stay as they were.
    Reply(ReadbackPurpose::Values, "AINP=;HVSE=;MCAC=1024;");
    EXPECT_EQ(r.bInputPositive, 0);
    EXPECT_EQ(r.bHvPositive, 0);
    EXPECT_EQ(r.dHvSetting, 0.0) << "HVSE is read for every device but the pocket MCA";
    EXPECT_EQ(r.bClock80MHz, 1);
    EXPECT_EQ(r.strScopeINOF, "AUTO");
    Reply(ReadbackPurpose::Values, "AINP=POS;HVSE=0;");
    EXPECT_EQ(r.bInputPositive, 1);
    EXPECT_EQ(r.bHvPositive, 1);
}
