/*
 * ParseReadbackValues takes "KEY=value;" items from a device reply into a CDeviceDataRecord, given
 * a device type and an optional pointer to an acquire mode. Tests cover several things: how table
 * rows turn into mode, channel, clock and preset results; how the shaping, high-voltage and scope
 * keys are read; and how replies that name only a few keys change a record that a full read-back
 * has already filled. A null acquire-mode pointer is passed where the mode does not matter.
 */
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
        // Set to 1 first, so rows without CLCK show the flag left alone.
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
    // The "\r\n" in the middle checks that a line break between items does not stop the parse.
    ParseReadbackValues(rec,
                        "THFA=300;TPEA=4.8;\r\nTFLA=0.8;GAIN=25.5;HVSE=-500;AINP=NEG;THSL=1.25;PREC=4294967296;"
                        "INOF=AUTO;DACO=SHAPED;DACF=0;AUO1=ICR;SCOE=RI;SCOT=50;SCOG=4;",
                        0, nullptr);
    // 300 keeps 44 in one byte (300 minus 256); the same byte wrapping as the handler test's 258
    // giving 2.
    EXPECT_EQ(rec.nFastThreshold, 44) << "the integer part kept in one byte";
    EXPECT_EQ(rec.dPeakingTime, 4.8);
    EXPECT_EQ(rec.dFlatTopTime, 0.8);
    EXPECT_EQ(rec.strGainA, "25.5x");
    EXPECT_EQ(rec.dHvSetting, -500.0);
    EXPECT_EQ(rec.bHvPositive, 0);
    EXPECT_EQ(rec.bInputPositive, 0);
    EXPECT_EQ(rec.dSlowThreshold, 1.25);
    // 4294967296 is 2^32, one more than 32 bits hold, so the count is held at 0xFFFFFFFF; a
    // non-zero PREC also puts "Cnt" in the labels.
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
    // GAIA=3 is not a known range, so the "1V" from the previous call stays.
    ParseReadbackValues(rec, "GAIA=3;", 8, nullptr);
    EXPECT_EQ(rec.strGainA, "1V");
    ParseReadbackValues(rec, "HVSE=120;AINP=POS;", 0, nullptr);
    EXPECT_EQ(rec.bHvPositive, 1);
    EXPECT_EQ(rec.bInputPositive, 1);
    EXPECT_EQ(rec.strScopeDACO, "SHAPED") << "absent oscilloscope keys keep their texts";
    ParseReadbackValues(rec, "SCOT=25;DACO=;", 0, nullptr);
    // An empty scope value overwrites the old text, unlike an empty HVSE or AINP, which leave
    // their values.
    EXPECT_EQ(rec.strScopeDACO, "") << "an empty answer is the device's word";
    EXPECT_EQ(rec.strScopeSCOT, "25");
}

namespace {

// The full read-back of a TQ4 in the delta mode, with its presets written
// as the device writes them (the pane shows "60.0", not "60").
const char* const kFullReadback =
    "RESC=?;MCAS=MCS;MCAC=2048;THSL=1.25;THFA=20;TPEA=4.8;TFLA=0.8;GAIN=12.5;HVSE=-500;"
    "PREC=1000;PRET=60.0;PRER=0;PREL=30.00;CLCK=80;AINP=POS;INOF=AUTO;DACO=SHAPED;SCOT=50;";

// The record as that read-back leaves it, written out by hand.
CDeviceDataRecord AfterFullReadback()
{
    // Fields the read-back does not name keep their default construction, and ExpectSameValues
    // compares only the fields listed there.
    CDeviceDataRecord r;
    r.bDeltaMode = 1;
    r.nChannelCount = 2048;
    r.dSlowThreshold = 1.25;
    r.nFastThreshold = 20;
    r.dPeakingTime = 4.8;
    r.dFlatTopTime = 0.8;
    r.dHvSetting = -500;
    r.bHvPositive = 0;
    r.strGainA = "12.5x";
    r.nPresetCounts = 1000;
    r.dPresetTime = 60;
    r.bPresetTimeSet = 1;
    r.dPresetRealTime = 0;
    r.dPresetLiveTime = 30;
    r.strPresetLabels = "Cnt/Acq/Live";
    r.strPresetValues = "1000/60.0/30.00";
    r.bClock80MHz = 1;
    r.bInputPositive = 1;
    r.strScopeINOF = "AUTO";
    r.strScopeDACO = "SHAPED";
    r.strScopeSCOT = "50";
    r.AcqMode = 1;
    r.strMcaMode = "MCS";
    r.bReadbackValuesReady = 1;
    return r;
}

// Compares exactly the values a read-back can name plus the mode fields and ready flag; count,
// time and status fields outside this list are not compared.
void ExpectSameValues(const CDeviceDataRecord& got, const CDeviceDataRecord& want)
{
    EXPECT_EQ(got.nChannelCount, want.nChannelCount);
    EXPECT_EQ(got.dSlowThreshold, want.dSlowThreshold);
    EXPECT_EQ(got.nFastThreshold, want.nFastThreshold);
    EXPECT_EQ(got.dPeakingTime, want.dPeakingTime);
    EXPECT_EQ(got.dFlatTopTime, want.dFlatTopTime);
    EXPECT_EQ(got.dHvSetting, want.dHvSetting);
    EXPECT_EQ(got.bHvPositive, want.bHvPositive);
    EXPECT_EQ(got.strGainA, want.strGainA);
    EXPECT_EQ(got.nPresetCounts, want.nPresetCounts);
    EXPECT_EQ(got.dPresetTime, want.dPresetTime);
    EXPECT_EQ(got.bPresetTimeSet, want.bPresetTimeSet);
    EXPECT_EQ(got.dPresetRealTime, want.dPresetRealTime);
    EXPECT_EQ(got.dPresetLiveTime, want.dPresetLiveTime);
    EXPECT_EQ(got.strPresetLabels, want.strPresetLabels);
    EXPECT_EQ(got.strPresetValues, want.strPresetValues);
    EXPECT_EQ(got.bClock80MHz, want.bClock80MHz);
    EXPECT_EQ(got.bInputPositive, want.bInputPositive);
    EXPECT_EQ(got.strScopeINOF, want.strScopeINOF);
    EXPECT_EQ(got.strScopeDACO, want.strScopeDACO);
    EXPECT_EQ(got.strScopeSCOT, want.strScopeSCOT);
    EXPECT_EQ(got.AcqMode, want.AcqMode);
    EXPECT_EQ(got.strMcaMode, want.strMcaMode);
    EXPECT_EQ(got.bReadbackValuesReady, want.bReadbackValuesReady);
}

} // namespace

TEST(ReadbackValues, AFullReadBackFillsEveryValueItNames)
{
    CDeviceDataRecord rec;
    rec.bDeltaMode = 1;
    int mode = -1;
    // Device type 5 is a type that reads GAIN, THFA and TPEA, unlike type 8 above.
    ParseReadbackValues(rec, kFullReadback, 5, &mode);
    ExpectSameValues(rec, AfterFullReadback());
    EXPECT_EQ(mode, 2) << "the delta mode takes the acquisition mode to 2";
}

// A read-back of a few settings (the File page's "THSL=?;TPEA=?;", the
// sample changer's "AU34=?;") changes what it read and nothing else: the
// info pane does not lose the gain, the thresholds or the presets the full
// read-back before it brought, and shows the presets it did not name as
// the device wrote them.
TEST(ReadbackValues, APartialReadBackChangesOnlyWhatItNames)
{
    const struct {
        const char* reply;
        const char* what;
        // Applied to a fresh copy of the full read-back's record, so each case states only the
        // fields its reply should change.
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
             // Clearing PRET removes Acq from both texts, while Cnt and Live keep the device's
             // written values "1000" and "30.00".
             r.dPresetTime = 0;
             r.bPresetTimeSet = 0;
             r.strPresetLabels = "Cnt/Live";
             r.strPresetValues = "1000/30.00";
         }},
        {"PRER=5;", "one preset set among the others",
         [](CDeviceDataRecord& r) {
             r.dPresetRealTime = 5;
             r.strPresetLabels = "Cnt/Acq/Real/Live";
             r.strPresetValues = "1000/60.0/5/30.00";
         }},
        {"PREL=OFF;PREC=2000;", "one preset cleared and one changed",
         [](CDeviceDataRecord& r) {
             // PREL=OFF counts as cleared: the live time becomes 0 and Live leaves the texts,
             // while PREC=2000 changes both the number and its text.
             r.nPresetCounts = 2000;
             r.dPresetLiveTime = 0;
             r.strPresetLabels = "Cnt/Acq";
             r.strPresetValues = "2000/60.0";
         }},
        {"MCAS=NORM;", "the mode only",
         [](CDeviceDataRecord& r) {
             r.AcqMode = 0;
             r.strMcaMode = "MCA";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceDataRecord rec = AfterFullReadback();
        // Cleared before the parse, because the expected record has the flag set: the parse must
        // set it again even for an empty reply or a key the record ignores.
        rec.bReadbackValuesReady = 0;
        int mode = -1;
        ParseReadbackValues(rec, c.reply, 5, &mode);
        CDeviceDataRecord expected = AfterFullReadback();
        c.changes(expected);
        ExpectSameValues(rec, expected);
        // The mode pointer is written only when the reply carries MCAS; the record's delta mode
        // then keeps it at 2.
        if (std::string(c.reply).find("MCAS") == std::string::npos)
            EXPECT_EQ(mode, -1) << "a reply without the mode leaves it";
        else
            EXPECT_EQ(mode, 2) << "the delta mode keeps the acquisition mode at 2";
    }
}
