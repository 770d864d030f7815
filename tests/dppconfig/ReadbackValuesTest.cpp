#include "dppconfig/ReadbackValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(ReadbackValues, ReadbackParse)
{
    struct Row {
        const char* text;
        int deviceType;
        BYTE delta;
        int acquireMode;
        const char* labels;
        const char* values;
        int channels;
        BYTE acqMode;
        const char* mcaMode;
        int clock80;
        int presetTimeSet;
    };
    // A record as no read-back left it: what a reply does not name stays so
    // (mode -1, no channels, clock 80 MHz, no preset texts).
    const Row rows[] = {
        {"PREC=0;PRET=60;", 0, 0, -1, "Acq", "60", 0, 0, "", 1, 1},
        {"PRET=0;", 0, 0, -1, "None", "", 0, 0, "", 1, 0},
        {"MCAS=MCS;MCAC=4096;PREC=1000;PRET=0;PRER=10;PREL=5.5;", 0, 0, 1, "Cnt/Real/Live", "1000/10/5.5", 4096, 1,
         "MCS", 1, 0},
        {"MCAS=NORM;MCAC=9000;CLCK=20;", 0, 0, 0, "", "", 1024, 0, "MCA", 0, 0},
        {"MCAS=SCA8;MCAC=8192;CLCK=80;", 0, 0, 0, "", "", 8192, 0, "SCA8", 1, 0},
        {"MCAS=MCS;MCAC=0;PREC=0;PRET=100;PREL=50;", 0, 1, 2, "Acq/Live", "100/50", 1024, 1, "MCS", 1, 1},
    };
    for (const Row& r : rows) {
        CDeviceDataRecord rec;
        rec.bDeltaMode = r.delta;
        rec.bClock80MHz = 1;
        int acquireMode = -1;
        ParseReadbackValues(rec, r.text, r.deviceType, &acquireMode);
        EXPECT_EQ(acquireMode, r.acquireMode) << r.text;
        EXPECT_EQ(rec.strPresetLabels, r.labels) << r.text;
        EXPECT_EQ(rec.strPresetValues, r.values) << r.text;
        EXPECT_EQ(rec.nChannelCount, r.channels) << r.text;
        EXPECT_EQ(rec.AcqMode, r.acqMode) << r.text;
        EXPECT_EQ(rec.strMcaMode, r.mcaMode) << r.text;
        EXPECT_EQ(rec.bClock80MHz, r.clock80) << r.text;
        EXPECT_EQ(rec.bPresetTimeSet, r.presetTimeSet) << r.text;
        EXPECT_EQ(rec.bReadbackValuesReady, 1) << r.text;
    }
}

TEST(ReadbackValues, ReadbackParseOfShapingHighVoltageAndScopeValues)
{
    CDeviceDataRecord rec;
    rec.bInputPositive = 1;
    ParseReadbackValues(rec,
                        "THFA=300;TPEA=4.8;\r\nTFLA=0.8;GAIN=25.5;HVSE=-500;AINP=NEG;THSL=1.25;PREC=4294967296;"
                        "INOF=AUTO;DACO=SHAPED;DACF=0;AUO1=ICR;SCOE=RI;SCOT=50;SCOG=4;",
                        0, nullptr);
    EXPECT_EQ(rec.nFastThreshold, 44) << "the integer part kept in one byte";
    EXPECT_EQ(rec.dPeakingTime, 4.8);
    EXPECT_EQ(rec.dFlatTopTime, 0.8);
    EXPECT_EQ(rec.strGainA, "25.5x");
    EXPECT_EQ(rec.dHvSetting, -500.0);
    EXPECT_EQ(rec.bHvPositive, 0);
    EXPECT_EQ(rec.bInputPositive, 0);
    EXPECT_EQ(rec.dSlowThreshold, 1.25);
    EXPECT_EQ(rec.nPresetCounts, 0xFFFFFFFFu) << "a count beyond 32 bits saturates";
    EXPECT_EQ(rec.strPresetLabels, "Cnt");
    EXPECT_EQ(rec.strScopeINOF, "AUTO");
    EXPECT_EQ(rec.strScopeDACO, "SHAPED");
    EXPECT_EQ(rec.strScopeDACF, "0");
    EXPECT_EQ(rec.strScopeAUO1, "ICR");
    EXPECT_EQ(rec.strScopeSCOE, "RI");
    EXPECT_EQ(rec.strScopeSCOT, "50");
    EXPECT_EQ(rec.strScopeSCOG, "4");

    // An OrvelD (device type 8) takes its gain from GAIA and leaves the
    // shaping values as they were.
    ParseReadbackValues(rec, "GAIA=2;THFA=12;TPEA=1;HVSE=;AINP=;", 8, nullptr);
    EXPECT_EQ(rec.strGainA, "10V");
    EXPECT_EQ(rec.nFastThreshold, 44);
    EXPECT_EQ(rec.dPeakingTime, 4.8);
    EXPECT_EQ(rec.dHvSetting, -500.0) << "an empty HVSE leaves the setting";
    EXPECT_EQ(rec.bInputPositive, 0) << "an empty AINP leaves the polarity";
    ParseReadbackValues(rec, "GAIA=1;", 8, nullptr);
    EXPECT_EQ(rec.strGainA, "1V");
    ParseReadbackValues(rec, "GAIA=3;", 8, nullptr);
    EXPECT_EQ(rec.strGainA, "1V");
    ParseReadbackValues(rec, "HVSE=120;AINP=POS;", 0, nullptr);
    EXPECT_EQ(rec.bHvPositive, 1);
    EXPECT_EQ(rec.bInputPositive, 1);
    EXPECT_EQ(rec.strScopeDACO, "SHAPED") << "absent oscilloscope keys keep their texts";
    ParseReadbackValues(rec, "SCOT=25;DACO=;", 0, nullptr);
    EXPECT_EQ(rec.strScopeDACO, "") << "an empty answer is the device's word";
    EXPECT_EQ(rec.strScopeSCOT, "25");
}

// A read-back of a few settings (the File page's "THSL=?;TPEA=?;", the
// sample changer's "AU34=?;") changes what it read and nothing else: the
// info pane does not lose the gain, the thresholds or the presets the full
// read-back before it brought.
TEST(ReadbackValues, APartialReadBackChangesOnlyWhatItNames)
{
    const std::string full = "RESC=?;MCAS=MCS;MCAC=2048;THSL=1.25;THFA=20;TPEA=4.8;TFLA=0.8;GAIN=12.5;HVSE=-500;"
                             "PREC=1000;PRET=60;PRER=0;PREL=30;CLCK=80;AINP=POS;INOF=AUTO;DACO=SHAPED;SCOT=50;";
    CDeviceDataRecord afterFull;
    afterFull.bDeltaMode = 1;
    int modeAfterFull = -1;
    ParseReadbackValues(afterFull, full, 5, &modeAfterFull);
    ASSERT_EQ(afterFull.strGainA, "12.5x");
    ASSERT_EQ(afterFull.strPresetLabels, "Cnt/Acq/Live");
    ASSERT_EQ(modeAfterFull, 2);

    const struct {
        const char* reply;
        const char* what;
        std::function<void(CDeviceDataRecord&)> changes; // on the record after the full read-back
    } cases[] = {
        {"AU34=2;", "a key the record keeps nothing of", [](CDeviceDataRecord&) {}},
        {"", "an empty reply", [](CDeviceDataRecord&) {}},
        {"THSL=2.5;TPEA=9.6;", "two shaping values",
         [](CDeviceDataRecord& r) {
             r.dSlowThreshold = 2.5;
             r.dPeakingTime = 9.6;
         }},
        {"GAIN=20;THFA=7;", "gain and fast threshold",
         [](CDeviceDataRecord& r) {
             r.strGainA = "20x";
             r.nFastThreshold = 7;
         }},
        {"PRET=0;", "one preset cleared, the others as they were",
         [](CDeviceDataRecord& r) {
             r.dPresetTime = 0;
             r.bPresetTimeSet = 0;
             r.strPresetLabels = "Cnt/Live";
             r.strPresetValues = "1000/30";
         }},
        {"PRER=5;", "one preset set among the others",
         [](CDeviceDataRecord& r) {
             r.dPresetRealTime = 5;
             r.strPresetLabels = "Cnt/Acq/Real/Live";
             r.strPresetValues = "1000/60/5/30";
         }},
        {"MCAS=NORM;", "the mode only",
         [](CDeviceDataRecord& r) {
             r.AcqMode = 0;
             r.strMcaMode = "MCA";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceDataRecord rec = afterFull;
        rec.bReadbackValuesReady = 0;
        int mode = modeAfterFull;
        ParseReadbackValues(rec, c.reply, 5, &mode);
        CDeviceDataRecord expected = afterFull;
        c.changes(expected);
        EXPECT_EQ(rec.nChannelCount, expected.nChannelCount);
        EXPECT_EQ(rec.dSlowThreshold, expected.dSlowThreshold);
        EXPECT_EQ(rec.nFastThreshold, expected.nFastThreshold);
        EXPECT_EQ(rec.dPeakingTime, expected.dPeakingTime);
        EXPECT_EQ(rec.dFlatTopTime, expected.dFlatTopTime);
        EXPECT_EQ(rec.dHvSetting, expected.dHvSetting);
        EXPECT_EQ(rec.strGainA, expected.strGainA);
        EXPECT_EQ(rec.nPresetCounts, expected.nPresetCounts);
        EXPECT_EQ(rec.dPresetTime, expected.dPresetTime);
        EXPECT_EQ(rec.bPresetTimeSet, expected.bPresetTimeSet);
        EXPECT_EQ(rec.dPresetRealTime, expected.dPresetRealTime);
        EXPECT_EQ(rec.dPresetLiveTime, expected.dPresetLiveTime);
        EXPECT_EQ(rec.strPresetLabels, expected.strPresetLabels);
        EXPECT_EQ(rec.strPresetValues, expected.strPresetValues);
        EXPECT_EQ(rec.bClock80MHz, expected.bClock80MHz);
        EXPECT_EQ(rec.bInputPositive, expected.bInputPositive);
        EXPECT_EQ(rec.strScopeINOF, expected.strScopeINOF);
        EXPECT_EQ(rec.strScopeDACO, expected.strScopeDACO);
        EXPECT_EQ(rec.strScopeSCOT, expected.strScopeSCOT);
        EXPECT_EQ(rec.AcqMode, expected.AcqMode);
        EXPECT_EQ(rec.strMcaMode, expected.strMcaMode);
        EXPECT_EQ(mode, std::string(c.reply).find("MCAS") == std::string::npos ? modeAfterFull : 2)
            << "the delta mode keeps the acquisition mode at 2";
        EXPECT_EQ(rec.bReadbackValuesReady, 1) << "the read-back came";
    }
}
