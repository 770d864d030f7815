// The info pane's rows for the device families, file spectra, ROI statuses
// and the peak block.
#include "app/info/InfoRows.h"
#include "core/Format.h"
#include "device/DppConstants.h"
#include "spectrum/Lib.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The last item at that row and column wins; with no such item the result is empty, so an
// expectation of "" cannot tell a missing item from one whose text is empty.
std::string Text(const std::vector<CInfoItem>& items, int row, InfoColumn column)
{
    std::string text;
    for (const CInfoItem& i : items)
        if (i.row == row && i.column == column)
            text = i.text;
    return text;
}

// Only items in the Label column count, so a value that happens to read like a label does not
// match.
bool HasLabel(const std::vector<CInfoItem>& items, const std::string& label)
{
    return std::any_of(items.begin(), items.end(),
                       [&](const CInfoItem& i) { return i.column == InfoColumn::Label && i.text == label; });
}

// A live source that the tests below rely on: realTime 11.0 is expected to read "11.00" in the
// real-time row, channels 1024 to read "1.024" at row 3 in the German locale, and acqStatus 2 to
// read "stopped" at row 16 for type 8.
CInfoSource Live(int deviceType)
{
    CInfoSource s;
    s.deviceType = deviceType;
    s.tag = "live_data";
    s.channels = 1024;
    s.liveTime = 10.0;
    s.realTime = 11.0;
    s.accumulationTime = 10.5;
    s.totalCounts = 12345;
    s.acqStatus = 2;
    return s;
}

} // namespace

TEST(InfoRows, LiveOrvelDShowsItsOwnRows)
{
    // Type 8 drops the input-count and dead-time rows that other live families show, and its peak
    // header lands at row 18.
    const std::vector<CInfoItem> rows = CInfoRows::Build(Live(8));
    for (const char* label : {"Input Range", "Real Time", "Live Time", "Total Rate"})
        EXPECT_TRUE(HasLabel(rows, label)) << label;
    EXPECT_FALSE(HasLabel(rows, "Input Count"));
    EXPECT_FALSE(HasLabel(rows, "Dead Time"));
    EXPECT_EQ(Text(rows, 16, InfoColumn::ThreeQuarter), "stopped");
    EXPECT_EQ(Text(rows, 18, InfoColumn::Label), "Peak Information:");
}

TEST(InfoRows, FileWithoutDeviceSectionsShowsTheOrvelARows)
{
    // With deviceClass 0 the file has no stored device texts, so the rows come from the source's
    // own fields; the trailing blanks in "Preset (L)  " are part of the expected text.
    CInfoSource s = Live(5);
    s.file = true;
    s.deviceClass = 0;
    s.serialNumber = 4711;
    s.presetMode = 0;
    s.liveTimeMode = true;
    const std::vector<CInfoItem> rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 0, InfoColumn::Label), "OrvelA (s/n 4711)");
    EXPECT_EQ(Text(rows, 3, InfoColumn::Label), "Group");
    EXPECT_EQ(Text(rows, 3, InfoColumn::Value), "0");
    EXPECT_EQ(Text(rows, 6, InfoColumn::Value), "Seconds");
    EXPECT_EQ(Text(rows, 7, InfoColumn::Label), "Preset (L)  ");
    // presetMode 2 with liveTimeMode off shows the channel position as the preset, so both the
    // value and the label change from the first build.
    s.liveTimeMode = false;
    s.presetMode = 2;
    s.spChanPosition = 77;
    const std::vector<CInfoItem> again = CInfoRows::Build(s);
    EXPECT_EQ(Text(again, 6, InfoColumn::Value), "Chn 77");
    EXPECT_EQ(Text(again, 7, InfoColumn::Label), "Preset (cts)");
}

TEST(InfoRows, FileWithDeviceSectionsShowsItsStoredTexts)
{
    CInfoSource s = Live(0);
    // With deviceClass 5 the rows are read from deviceText by index: 3 and 4 build the name line,
    // with the serial padded to eight places, 17 goes to row 6 and 22 to row 7.
    s.file = true;
    s.deviceClass = 5;
    s.deviceText[3] = "TQ4";
    s.deviceText[4] = "123";
    s.deviceText[17] = "3.20uS";
    s.deviceText[22] = "25.00x";
    const std::vector<CInfoItem> rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 0, InfoColumn::Label), "TQ4 (s/n     123)          ");
    EXPECT_EQ(Text(rows, 6, InfoColumn::Value), "3.20uS");
    EXPECT_EQ(Text(rows, 7, InfoColumn::Value), "25.00x");
    EXPECT_EQ(Text(rows, 12, InfoColumn::Label), "Real Time");
}

TEST(InfoRows, AnExpressionSpectrumNamesNoDevice)
{
    CInfoSource s = Live(5);
    s.file = true;
    // The expression flag takes the device name's place in row 0 even though deviceType 5 is set.
    s.expression = true;
    EXPECT_EQ(Text(CInfoRows::Build(s), 0, InfoColumn::Label), "Expression");
}

TEST(InfoRows, StoredCountsAreGroupedAsTheLiveOnesAre)
{
    // The default locale is copied here and put back at the end, so the English grouping set for
    // this test does not reach the tests that run after it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CInfoSource live = Live(5);
    live.fastCount = 1234567;
    live.gpCount = 8901234;
    live.showGpCounter = true;
    CInfoSource file = live;
    file.file = true;
    file.deviceClass = 5;
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"1234567", "1,234,567"},
        {"1234567 ", "1,234,567"},
        {"", ""},
        {"n/a", "n/a"},
        {"12 cps", "12 cps"},
        {"1.5E6", "1,500,000"},
        {"0x10", "0x10"},
        {"1e999", "1e999"},
    };
    const auto rows = CInfoRows::Build(live);
    EXPECT_EQ(Text(rows, 15, InfoColumn::Value), "1,234,567");
    EXPECT_EQ(Text(rows, 16, InfoColumn::Value), "8,901,234");
    // The same stored text goes to both count rows, 7 to row 15 and 9 to row 16. A number with
    // trailing blanks or in exponent form is grouped as a live count is, while plain text, hex and
    // "1e999", which overflows a double, are shown as stored.
    for (const auto& c : cases) {
        file.deviceText[7] = c.stored;
        file.deviceText[9] = c.stored;
        const auto stored = CInfoRows::Build(file);
        EXPECT_EQ(Text(stored, 15, InfoColumn::Value), c.shown) << c.stored;
        EXPECT_EQ(Text(stored, 16, InfoColumn::Value), c.shown) << c.stored;
    }
    QLocale::setDefault(saved);
}

TEST(InfoRows, LiveValuesOfTheFirstTable)
{
    CInfoSource s = Live(5);
    // deltaMode 1 shows the DELTA mode in row 2. slowThreshold is left as Live leaves it, which is
    // expected to read "Not Set".
    s.deltaMode = 1;
    s.peakingTime = 0.05;
    s.firmwareVersion = 0x66;
    s.deviceSerial = 1234;
    std::vector<CInfoItem> rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 2, InfoColumn::Value), "MCA:DELTA");
    EXPECT_EQ(Text(rows, 4, InfoColumn::Value), "Not Set");
    EXPECT_EQ(Text(rows, 6, InfoColumn::Value), "0.05uS");
    EXPECT_EQ(Text(rows, 0, InfoColumn::Label), "TQ4 (s/n    1234)");
    // A peaking time of 0.1 reads "0.1uS" while 0.05 reads "0.05uS", so a trailing zero is
    // dropped; the threshold keeps two decimals.
    s.peakingTime = 0.1;
    s.slowThreshold = 3.5;
    rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 6, InfoColumn::Value), "0.1uS");
    EXPECT_EQ(Text(rows, 4, InfoColumn::Value), "3.50% FS");

    // The dead time only above 500 counts per second of input.
    s.deadTimeText = "12.5%";
    // The input rate is fastCount over deviceAccumulationTime: 5000 / 10 = 500 per second leaves
    // six blanks, and 6000 / 10 = 600 shows the dead time, so the limit is strictly above 500.
    s.fastCount = 5000;
    s.deviceAccumulationTime = 10.0;
    EXPECT_EQ(Text(CInfoRows::Build(s), 18, InfoColumn::Value), "      ");
    s.fastCount = 6000;
    EXPECT_EQ(Text(CInfoRows::Build(s), 18, InfoColumn::Value), "12.5%");
}

TEST(InfoRows, NoRealTimeValueStandsWithoutItsLabel)
{
    // The older families keep no real time: label and value are both blank;
    // the current ones show both, live and from a file.
    struct Case {
        int deviceType;
        bool file;
        int deviceClass;
        const char* label;
        const char* value;
    };
    // A blank label is nine spaces, the width of "Real Time", and a blank value ten; from a file
    // of class 6 the value is deviceText[11], not realTime.
    const Case cases[] = {
        {0, false, 0, "         ", "          "},
        {4, false, 0, "         ", "          "},
        {5, false, 0, "Real Time", "11.00"},
        {0, true, 3, "         ", "          "},
        {0, true, 6, "Real Time", "7.25"},
    };
    for (const Case& c : cases) {
        CInfoSource s = Live(c.deviceType);
        s.file = c.file;
        s.deviceClass = c.deviceClass;
        s.deviceText[11] = "7.25";
        const std::vector<CInfoItem> rows = CInfoRows::Build(s);
        EXPECT_EQ(Text(rows, 12, InfoColumn::Label), c.label) << c.deviceType << " class " << c.deviceClass;
        EXPECT_EQ(Text(rows, 12, InfoColumn::Value), c.value) << c.deviceType << " class " << c.deviceClass;
    }
}

TEST(InfoRows, OptionsOfTheVN2)
{
    // All four option fields are set, so rows 34 to 36 show their texts, and the TEC temperature
    // row 32 stays six blanks with the HPGe option.
    CInfoSource s = Live(6);
    s.optionCode = 1;
    s.boardConfig = 1;
    s.ascSampleReady = 1;
    s.hvNotInhibited = 1;
    const std::vector<CInfoItem> rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 34, InfoColumn::Value), "HPGe HVPS ASC_H");
    EXPECT_EQ(Text(rows, 35, InfoColumn::Value), "Not Inhibited");
    EXPECT_EQ(Text(rows, 36, InfoColumn::Value), "Low");
    EXPECT_EQ(Text(rows, 32, InfoColumn::Value), "      ") << "no TEC temperature with the HPGe option";
}

TEST(InfoRows, PeakBlockByRoiStatusWithTheNearestLibraryLine)
{
    // Numbers in the operator's locale: pinned here.
    const QLocale saved;
    // The C locale has no grouping, so the net area reads "1000" and not "1,000".
    QLocale::setDefault(QLocale::c());
    CInfoSource s = Live(5);
    s.hasSelectedRoi = true;
    s.roi.m_nStatus = ROI_STATUS_GOOD;
    s.roi.m_dNet = 1000;
    s.roi.m_dGross = 1500;
    s.roi.m_dUncertainty = 3.25;
    s.centroidEnergy = 6.40;
    s.fwhmEnergy = 0.15;
    s.librarySens = 1.0;
    CLib lib;
    lib.InsertLine(5.90, "Mn Ka");
    lib.InsertLine(6.39, "Fe Ka");
    lib.InsertLine(6.49, "Mn Kb");
    s.library = &lib;
    // The centroid 6.40 is 0.01 from Fe Ka at 6.39, 0.09 from Mn Kb and 0.50 from Mn Ka, so row 30
    // names Fe Ka. The FWHM shows four decimals and the centroid two.
    std::vector<CInfoItem> rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 24, InfoColumn::Value), "6.40");
    EXPECT_EQ(Text(rows, 25, InfoColumn::Value), "0.1500");
    EXPECT_EQ(Text(rows, 26, InfoColumn::Value), "1000");
    EXPECT_EQ(Text(rows, 28, InfoColumn::Value), "100");
    EXPECT_EQ(Text(rows, 29, InfoColumn::Value), "1500");
    EXPECT_EQ(Text(rows, 30, InfoColumn::Label), "Fe Ka");

    // Percent width with the centroid at 0.
    s.fwhmMethod = 2;
    // A percent width is taken relative to the centroid; at 0 it reads "0.00" rather than a value
    // that is not finite.
    s.centroidEnergy = 0.0;
    rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 25, InfoColumn::Label), "FWHM (%)       ");
    EXPECT_EQ(Text(rows, 25, InfoColumn::Value), "0.00");

    // Unusable statistics: the gross area only.
    s.roi.m_nStatus = ROI_STATUS_BAD;
    // A bad status empties the centroid, net and library rows but keeps the gross area.
    rows = CInfoRows::Build(s);
    EXPECT_EQ(Text(rows, 24, InfoColumn::Value), "");
    EXPECT_EQ(Text(rows, 26, InfoColumn::Value), "");
    EXPECT_EQ(Text(rows, 29, InfoColumn::Value), "1500");
    EXPECT_EQ(Text(rows, 30, InfoColumn::Label), "");
    QLocale::setDefault(saved);
}

TEST(InfoRows, HelpIdsByRowAndDeviceType)
{
    // Rows 0 to 33 have help ids and the id also depends on the device type; row 34 and row -1
    // fall outside and give -1, as an unknown acquisition state gives an empty text.
    EXPECT_EQ(CInfoRows::HelpId(0, 0), 98832);
    EXPECT_EQ(CInfoRows::HelpId(33, 0), 98896);
    EXPECT_EQ(CInfoRows::HelpId(13, 5), 99072);
    EXPECT_EQ(CInfoRows::HelpId(34, 0), -1);
    EXPECT_EQ(CInfoRows::HelpId(-1, 5), -1);
    EXPECT_EQ(CInfoRows::AcquisitionStateText(3), "acquiring");
    EXPECT_EQ(CInfoRows::AcquisitionStateText(7), "");
}

// Two gatherings build the same rows for certain only when they agree in
// every value and no line of the library (held by address) can be shown.
TEST(InfoRows, SameRowsOnlyForEqualValuesAndNoLibraryLineShown)
{
    CLib lib;
    lib.InsertLine(6.39, "Fe Ka");
    CInfoSource a = Live(5);
    a.library = &lib;
    // b starts as a copy of a, and each check below changes one field of b and then starts again
    // from a.
    CInfoSource b = a;
    EXPECT_TRUE(a.SameRowsAs(b));
    b.slowCount += 1.0;
    EXPECT_FALSE(a.SameRowsAs(b)) << "a count changed";
    b = a;
    b.deviceText[23] = "changed";
    EXPECT_FALSE(a.SameRowsAs(b)) << "a stored text changed";
    b = a;
    b.roi.m_dNet = 5.0;
    EXPECT_FALSE(a.SameRowsAs(b)) << "the selected region's figures changed";
    a.hasSelectedRoi = b.hasSelectedRoi = true;
    b.roi = a.roi;
    // Once a region is selected and a library is set, equal values are no longer enough, because
    // the library is compared only by address.
    EXPECT_FALSE(a.SameRowsAs(b)) << "the library's lines may have changed under its address";
    a.library = b.library = nullptr;
    EXPECT_TRUE(a.SameRowsAs(b));
}

// Texts kept from earlier builds are what formatting anew gives: for a run
// of sources whose numbers change, come back, sit on rounding edges or are
// not finite, and across a change of the operator's locale.
TEST(InfoRows, RowsBuiltWithKeptTextsAreTheRowsBuiltAnew)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    struct Step {
        const char* what;
        void (*change)(CInfoSource&);
    };
    // Each step changes the same source in turn, so a later step builds on all the values before
    // it, and "back to the first counts" returns to numbers seen earlier so that texts kept for
    // them come into play again.
    const Step steps[] = {
        {"a first update", [](CInfoSource& s) { s.fastCount = 1000; }},
        {"counts and times grow",
         [](CInfoSource& s) {
             s.totalCounts = 1234567;
             s.accumulationTime = 12.345;
             s.realTime = 12.355;
             s.fastCount = 2000000;
             s.deviceAccumulationTime = 1.0;
         }},
        {"rounding edges",
         [](CInfoSource& s) {
             s.accumulationTime = 0.005;
             s.realTime = 0.995;
             s.totalCounts = 999999.5;
             // The largest double below 0.5, which must round down just as a fresh format rounds
             // it.
             s.fastCount = 0.49999999999999994;
         }},
        {"negative and zero values",
         [](CInfoSource& s) {
             s.totalCounts = -0.0;
             s.accumulationTime = -1.5;
             s.realTime = 0.0;
             s.gainDelta = -0.125;
             s.slowThreshold = -1.0;
         }},
        {"values that are not finite",
         [](CInfoSource& s) {
             const double inf = std::numeric_limits<double>::infinity();
             const double nan = std::numeric_limits<double>::quiet_NaN();
             s.totalCounts = inf;
             s.realTime = -inf;
             s.accumulationTime = nan;
             s.fastCount = nan;
         }},
        {"large values",
         [](CInfoSource& s) {
             // Just above 2^53, where a double no longer holds every integer.
             s.totalCounts = 9.007199254740993e15;
             s.fastCount = 1e300;
             s.channels = std::numeric_limits<int>::min();
             s.fastThreshold = std::numeric_limits<int>::max();
         }},
        {"the same numbers again, with the device line's inputs changed",
         [](CInfoSource& s) {
             s.firmwareVersion = 7;
             s.deviceSerial = 4711;
             s.rememberedDeviceName = "tq4g";
         }},
        {"the device line's name only", [](CInfoSource& s) { s.rememberedDeviceName = "WK5"; }},
        {"a peak block",
         [](CInfoSource& s) {
             s.hasSelectedRoi = true;
             s.roi.m_nStatus = ROI_STATUS_GOOD;
             s.roi.m_dNet = 1000.25;
             s.roi.m_dGross = 1500;
             s.roi.m_dUncertainty = 0.00005;
             s.centroidEnergy = 6.4;
             s.fwhmEnergy = 0.15;
             s.peakingTime = 0.05;
             s.hvSetting = -110.5;
         }},
        {"back to the first counts",
         [](CInfoSource& s) {
             s.totalCounts = 1234567;
             s.fastCount = 1000;
             s.channels = 1024;
         }},
    };
    // kept is never cleared: it carries across all steps, the three device types and the change of
    // locale, which is what the comparisons test.
    CInfoTexts kept;
    // The rows of s built with the texts kept and anew; anew's returned.
    const auto expectSame = [&kept](const CInfoSource& s) {
        const std::vector<CInfoItem> anew = CInfoRows::Build(s);
        const std::vector<CInfoItem> fromKept = CInfoRows::Build(s, &kept);
        EXPECT_EQ(fromKept.size(), anew.size());
        // The texts are compared up to the shorter of the two lists, so a difference in size is
        // reported by the size check alone, without reading past either end.
        for (std::size_t i = 0; i < std::min(anew.size(), fromKept.size()); ++i)
            EXPECT_EQ(fromKept[i].text, anew[i].text) << "row " << anew[i].row;
        return anew;
    };
    for (int deviceType : {0, 7, MODEL_ORVELD}) {
        // Each device type starts from a fresh Live source, but kept still holds the texts of the
        // previous type.
        CInfoSource s = Live(deviceType);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + " on device type " + std::to_string(deviceType));
            step.change(s);
            expectSame(s);
        }
        // Another locale groups and separates otherwise: nothing kept from
        // the first one is shown.
        SCOPED_TRACE("in the second locale");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // German groups with a period, and the last step set channels back to 1024, so a text kept
        // from the English build would show "1,024" here.
        EXPECT_EQ(Text(expectSame(s), 3, InfoColumn::Value), "1.024");
        // English is restored so that the next device type runs in the first locale again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    QLocale::setDefault(saved);
}
