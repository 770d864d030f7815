// The repeat run's file names and CSV log.
#include "ProcedureFakes.h"

#include "procedures/SpectrumLog.h"
#include "spectrum/Roi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace proctest;

namespace {

// The fixture is a TQ4 writing "run" files into a temp folder over 3 loops, with a 10 s preset.
// The active spectrum has 4 s of live time, which the net rate divides by.
struct Log : ::testing::Test {
    Log()
    {
        profile.device_type = MODEL_TQ4;
        profile.RepeatMeasDirectory = dir.Path();
        profile.RepeatMeasFilename = "run";
        profile.RepeatMeasLoops = 3;
        data.dPresetTime = 10;
        data.dPeakingTime = 3.2;
        data.dFlatTopTime = 0.2;
        data.dFastCount = 12345;
        data.dDetectorTemp = 220.04;
        active.startTime = "05/06/2024 10:11:12";
        active.totalCounts = 1000;
        active.liveTime = 4;
    }
    // Make builds a fresh log each call, so it sees whatever the test changed in profile, data or
    // active since the last one.
    CSpectrumLog Make() { return CSpectrumLog(profile, data, active); }

    testsupport::TempDir dir;
    CSProfile profile;
    CDeviceDataRecord data;
    CLogSpectrum active;
};

// Only the status differs between regions. Net area 800.4 over 4 s of live time gives the net rate
// 200.10.
CLogRoi Roi(int status)
{
    CLogRoi r;
    r.status = status;
    r.centroidEnergy = 5.9;
    r.widthEnergy = 0.1391;
    r.netArea = 800.4;
    r.uncertainty = 3.456;
    r.grossArea = 900;
    return r;
}

} // namespace

TEST_F(Log, SequenceNamesArePaddedToTheDigitsOfTheLoopCount)
{
    struct Case {
        int loops;
        unsigned step;
        const char* name;
    };
    // The step number is zero-padded to the number of digits in the loop count: 9 loops give "1",
    // 10 give "01", and 100 give "007". A count of 0 pads to one digit, and -5 pads to two ("03").
    const Case cases[] = {{9, 1, "run1.mca"},   {9, 9, "run9.mca"},    {10, 1, "run01.mca"}, {10, 10, "run10.mca"},
                          {0, 1, "run1.mca"},   {100, 7, "run007.mca"}, {-5, 3, "run03.mca"}};
    for (const Case& c : cases) {
        profile.RepeatMeasLoops = c.loops;
        EXPECT_EQ(Make().MakeSequenceFileName(c.step), dir.Path() + c.name) << c.loops << " loops";
    }
    // Without a trailing slash on the folder, a separator is still put between folder and file
    // name.
    profile.RepeatMeasDirectory = dir.Path().substr(0, dir.Path().size() - 1);
    profile.RepeatMeasLoops = 3;
    EXPECT_EQ(Make().MakeSequenceFileName(2), dir.Path() + "run2.mca") << "the file stays inside the folder";
}

TEST_F(Log, CanRepeatNeedsAProcessorWithoutDeltaModeAndAPreset)
{
    // Repeating needs a model other than TQ4_OLD, delta mode off, and at least one preset. Any
    // single preset is enough: counts, real time, preset time or live time.
    EXPECT_TRUE(Make().CanRepeat());
    profile.device_type = MODEL_TQ4_OLD;
    EXPECT_FALSE(Make().CanRepeat());
    profile.device_type = MODEL_TQ4;
    data.bDeltaMode = 1;
    EXPECT_FALSE(Make().CanRepeat());
    data.bDeltaMode = 0;
    data.dPresetTime = 0;
    EXPECT_FALSE(Make().CanRepeat()) << "no preset at all";
    for (int which = 0; which < 3; ++which) {
        CDeviceDataRecord one;
        if (which == 0)
            one.nPresetCounts = 5;
        else if (which == 1)
            one.dPresetRealTime = 1;
        else
            one.dPresetLiveTime = 1;
        EXPECT_TRUE(CSpectrumLog(profile, one, active).CanRepeat()) << which;
    }
}

TEST_F(Log, ColumnsFollowTheModelAndTheRegions)
{
    // The header has seven fixed columns, then six per region, numbered by position. A region with
    // status NONE still gets its columns.
    active.rois = {Roi(ROI_STATUS_GOOD), Roi(ROI_STATUS_NONE)};
    EXPECT_EQ(Make().BuildRepeatTestHeader(),
              "Filename,Date Time Stamp,Total Counts,Peak Time,Flattop,Fast Count,TEC Monitor,"
              "Centroid0,FWHM0,Net Area0,Uncertainty0,Net Rate0,Gross Area0,"
              "Centroid1,FWHM1,Net Area1,Uncertainty1,Net Rate1,Gross Area1");
    active.rois = {Roi(ROI_STATUS_GOOD), Roi(ROI_STATUS_NONE), Roi(ROI_STATUS_BAD), Roi(ROI_STATUS_MARGINAL)};
    const CSpectrumLog log = Make();
    const std::string row = log.BuildRepeatTestRow(dir.File("run1.mca"));
    // In a row, the peaking time is 3.2uS, the flattop has three decimals (0.200uS) and 220.04 K
    // is written as 220.0K. A region shows centroid 5.90, FWHM 0.1391, net 800, uncertainty 3.46,
    // net rate 200.10 and gross 900. NONE and BAD regions are left blank (6 empty fields each),
    // while MARGINAL is written out like GOOD.
    EXPECT_EQ(row, "file://" + dir.File("run1.mca") +
                       ",05/06/2024 10:11:12,1000,3.2uS,0.200uS,12345,220.0K"
                       ",5.90,0.1391,800,3.46,200.10,900"
                       ",,,,,,,,,,,,"
                       ",5.90,0.1391,800,3.46,200.10,900");
    const auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
    EXPECT_EQ(count(row), count(log.BuildRepeatTestHeader())) << "a row is as wide as its header";

    // ORVELD logs only the file name, time stamp and total counts, and has no region columns.
    profile.device_type = MODEL_ORVELD;
    active.rois.clear();
    EXPECT_EQ(Make().BuildRepeatTestHeader(), "Filename,Date Time Stamp,Total Counts");
    EXPECT_EQ(Make().BuildRepeatTestRow("a.mca"), "file://a.mca,05/06/2024 10:11:12,1000");
}

TEST_F(Log, NumberFieldsFollowTheirFormats)
{
    struct Case {
        double peaking;
        const char* text;
    };
    for (const Case& c : {Case{0.05, "0.05uS"}, Case{0.8, "0.8uS"}, Case{25.6, "25.6uS"}}) {
        data.dPeakingTime = c.peaking;
        EXPECT_NE(Make().BuildRepeatTestRow("a").find(std::string(",") + c.text + ","), std::string::npos) << c.text;
    }

    active.rois = {Roi(ROI_STATUS_GOOD)};
    profile.m_nFWHMCalcMethod = 2;
    // FWHM method 2 writes the width as a percentage of the centroid: 0.1391 / 5.9 × 100 = 2.36.
    EXPECT_NE(Make().BuildRepeatTestRow("a").find(",5.90,2.36,800,"), std::string::npos) << "a percentage";
    active.rois[0].centroidEnergy = 0;
    // A zero centroid energy writes "0" and a percentage of "0.00" rather than dividing by it.
    EXPECT_NE(Make().BuildRepeatTestRow("a").find(",0,0.00,800,"), std::string::npos) << "no centroid energy";
    profile.m_nFWHMCalcMethod = 0;
    active.rois[0].widthEnergy = -1;
    // Under method 0 a negative width writes "0.0000".
    EXPECT_NE(Make().BuildRepeatTestRow("a").find(",0,0.0000,800,"), std::string::npos) << "no width";

    active.liveTime = 0;
    const std::string row = Make().BuildRepeatTestRow("a");
    // With no live time the net-rate field stays empty: ",800,3.46,,900".
    EXPECT_EQ(row.substr(row.size() - 14), ",800,3.46,,900") << "no net rate without live time";

    // 2.5e7 counts are written as a whole number, and 12.5 with two decimals.
    active.totalCounts = 2.5e7;
    EXPECT_NE(Make().BuildRepeatTestRow("a").find(",25000000,"), std::string::npos);
    active.totalCounts = 12.5;
    EXPECT_NE(Make().BuildRepeatTestRow("a").find(",12.50,"), std::string::npos);
}

TEST_F(Log, TextFieldsAreQuotedOnlyWhenTheyMust)
{
    // A space does not force quotes.
    EXPECT_EQ(Make().BuildRepeatTestRow("/data/run 1.mca").substr(0, 50),
              "file:///data/run 1.mca,05/06/2024 10:11:12,1000,3.");

    active.startTime = "say \"hi\"";
    const std::string quoted = Make().BuildRepeatTestRow("/data/a,b.mca");
    // A field holding a comma or a quote is put in quotes, with inner quotes doubled.
    EXPECT_EQ(quoted.substr(0, 40), "\"file:///data/a,b.mca\",\"say \"\"hi\"\"\",1000");
}

TEST_F(Log, HeaderAndRowsAreAppendedWithCrLf)
{
    const CSpectrumLog log = Make();
    // The header goes to RepeatSpectrumTest.csv in the run folder and is appended, not
    // overwritten: a second run adds another header after the first run's rows. Each line ends in
    // CRLF.
    const std::string path = log.WriteRepeatTestHeader();
    EXPECT_EQ(path, dir.File("RepeatSpectrumTest.csv"));
    log.LogRepeatSpectrumTest(dir.File("run1.mca"));
    log.WriteRepeatTestHeader(); // a second run follows the first
    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text, log.BuildRepeatTestHeader() + "\r\n" + log.BuildRepeatTestRow(dir.File("run1.mca")) + "\r\n" +
                        log.BuildRepeatTestHeader() + "\r\n");
}
