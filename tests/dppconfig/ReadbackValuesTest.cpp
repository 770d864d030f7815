#include "dppconfig/ReadbackValues.h"

#include <gtest/gtest.h>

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
    const Row rows[] = {
        {"PREC=0;PRET=60;", 0, 0, 0, "Acq", "60", 1024, 0, "MCA", 0, 1},
        {"PRET=0;", 0, 0, 0, "None", "", 1024, 0, "MCA", 0, 0},
        {"MCAS=MCS;MCAC=4096;PREC=1000;PRET=0;PRER=10;PREL=5.5;", 0, 0, 1, "Cnt/Real/Live", "1000/10/5.5", 4096, 1,
         "MCS", 0, 0},
        {"MCAS=NORM;MCAC=9000;CLCK=20;", 0, 0, 0, "None", "", 1024, 0, "MCA", 0, 0},
        {"MCAS=SCA8;MCAC=8192;CLCK=80;", 0, 0, 0, "None", "", 8192, 0, "SCA8", 1, 0},
        {"MCAS=MCS;MCAC=0;PREC=0;PRET=100;PREL=50;", 0, 1, 2, "Acq/Live", "100/50", 1024, 1, "MCS", 0, 1},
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
    EXPECT_EQ(rec.strScopeDACO, "") << "absent oscilloscope keys read as empty";
}
