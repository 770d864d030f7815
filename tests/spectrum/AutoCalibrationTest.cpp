// Automatic calibration from regions and the cursor, and the device's
// calibration values: the request decision and the values applied to the
// spectrum they were asked for.
#include "spectrum/AutoCalibration.h"

#include "tests/spectrum/Peaks.h"
#include "tests/spectrum/SpectrumFixture.h"

namespace {

// The live spectrum and S1 are added, and S1 is made active. The device-value tests can then check
// that values land on a spectrum other than the active one.
class AutoCalibration : public SpectrumTestBase {
protected:
    void SetUp() override
    {
        SpectrumTestBase::SetUp();
        // Each hook appends its name, so tests can check which refreshes ran and in what order.
        SpectrumHooks().updateNav = [this] { refreshed.push_back("nav"); };
        SpectrumHooks().refreshInfo = [this] { refreshed.push_back("info"); };
        SpectrumHooks().invalidatePlot = [this] { refreshed.push_back("plot"); };
        live = AddLive();
        spectrum = AddPlain(2, "S1"); // 1,024 channels
        List().SetActive(1);
        // Drops any refreshes recorded during setup, so tests see only those their own calls
        // cause.
        refreshed.clear();
    }
    // A region with the given centroid and status, as the statistics left it.
    void AddRegion(int start, int end, double centroid, int status = ROI_STATUS_GOOD)
    {
        // Append adds at the end, so the last element is the region just added, and its statistics
        // are set by hand.
        spectrum->m_roi.Append(start, end);
        CRoiEntry& r = spectrum->m_roi.ElementAt(spectrum->m_roi.m_nCount - 1);
        r.m_dCentroid = centroid;
        r.m_nStatus = status;
    }
    std::vector<CCalibrateEntry> Points(const CSpectrum* s) const { return s->m_calibrate.m_entries; }

    CSpectrum* live = nullptr;
    CSpectrum* spectrum = nullptr;
    std::vector<std::string> refreshed;
};

} // namespace

// Compares doubles exactly, so expected points must already carry the rounding the calibration
// applies, for example 1234.567 stored as 1234.57.
static bool operator==(const CCalibrateEntry& a, const CCalibrateEntry& b)
{
    return a.m_dChannel == b.m_dChannel && a.m_dEnergy == b.m_dEnergy;
}

// Lets gtest print calibration points as "(channel, energy)" in failure messages.
static void PrintTo(const CCalibrateEntry& e, std::ostream* os)
{
    *os << "(" << e.m_dChannel << ", " << e.m_dEnergy << ")";
}

TEST_F(AutoCalibration, CentroidOfTheSelectedRegion)
{
    AddRegion(1200, 1260, 1234.567);
    spectrum->m_roi.m_nSelected = 0;
    // S1 has 1,024 channels. Raising the count to 2048 keeps the 1234.57 centroid inside the
    // spectrum; without it the case would fail as "Invalid calibration channel!".
    spectrum->m_nChannels = 2048;
    CAutoCalSettings set;
    set.units = "  keV ";
    ASSERT_TRUE(CAutoCalibration::AutoCalibrate(*spectrum, set, 0.0));
    // The first point is always the origin. With no value set the energy is 5.89, so the slope is
    // 5.89 / 1234.57 and the offset is 0. The units "  keV " are trimmed to "keV".
    EXPECT_EQ(Points(spectrum), (std::vector<CCalibrateEntry>{{0.0, 0.0}, {1234.57, 5.89}}));
    EXPECT_EQ(spectrum->m_calibrate.m_strLabel, "keV");
    EXPECT_EQ(spectrum->m_calibrate.m_bValid, 1);
    EXPECT_DOUBLE_EQ(spectrum->m_calibrate.m_dB, 5.89 / 1234.57);
    EXPECT_DOUBLE_EQ(spectrum->m_calibrate.m_dA, 0.0);
    EXPECT_EQ(refreshed, (std::vector<std::string>{"nav", "info", "plot"}));
    EXPECT_TRUE(m_prompter.shown.empty());

    // A value of 0 or text that is no number means 5.89; an empty label keV.
    for (const char* value : {"0", "abc"}) {
        set.value = value;
        set.units = "";
        ASSERT_TRUE(CAutoCalibration::AutoCalibrate(*spectrum, set, 0.0));
        EXPECT_EQ(spectrum->m_calibrate.m_entries[1].m_dEnergy, 5.89);
        EXPECT_EQ(spectrum->m_calibrate.m_strLabel, "keV");
    }

    // Without a selected region nothing happens, and nothing is said.
    spectrum->m_calibrate.Reset();
    // With no region selected the call returns false, adds no points and shows no prompt.
    spectrum->m_roi.m_nSelected = -1;
    EXPECT_FALSE(CAutoCalibration::AutoCalibrate(*spectrum, set, 0.0));
    EXPECT_EQ(spectrum->m_calibrate.m_nPoints, 0);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(AutoCalibration, CursorChannel)
{
    CAutoCalSettings set;
    set.method = 1;
    set.value = "17.48";
    set.units = "MeV";
    // The cursor at plot position 8000 is channel 500 of 1,024.
    ASSERT_TRUE(CAutoCalibration::AutoCalibrate(*spectrum, set, 8000.0));
    EXPECT_EQ(Points(spectrum), (std::vector<CCalibrateEntry>{{0.0, 0.0}, {500.0, 17.48}}));
    EXPECT_EQ(spectrum->m_calibrate.m_strLabel, "MeV");

    // The plot's own cursor is used without explicit settings.
    SpectrumHooks().getPlotView = [](CPlotView& v) {
        v.cursor = 3200.0; // channel 200
        return true;
    };
    // With no settings passed, the method and value come from the profile and the cursor from the
    // getPlotView hook.
    Profile().AutoCalMethod = 1;
    Profile().AutoCalValue = "2";
    ASSERT_TRUE(CAutoCalibration::AutoCalibrate(*spectrum));
    EXPECT_EQ(Points(spectrum), (std::vector<CCalibrateEntry>{{0.0, 0.0}, {200.0, 2.0}}));
}

TEST_F(AutoCalibration, TwoRegionsKeepTheEnergiesInChannelOrder)
{
    // The regions are added in reverse channel order. The points still come out sorted by
    // centroid, with the first value on the lower channel. 620.004 is stored as 620.0.
    AddRegion(600, 640, 620.004);
    AddRegion(100, 140, 118.5);
    CAutoCalSettings set;
    set.method = 2;
    set.value = "5.89";
    set.value2 = "6.49";
    ASSERT_TRUE(CAutoCalibration::AutoCalibrate(*spectrum, set, 0.0));
    EXPECT_EQ(Points(spectrum), (std::vector<CCalibrateEntry>{{118.5, 5.89}, {620.0, 6.49}}));
    EXPECT_DOUBLE_EQ(spectrum->m_calibrate.ChannelToEnergy(118.5), 5.89);
    EXPECT_DOUBLE_EQ(spectrum->m_calibrate.ChannelToEnergy(620.0), 6.49);
}

TEST_F(AutoCalibration, RefusalsLeaveTheCalibrationAlone)
{
    struct Case {
        const char* what;
        int method;
        std::vector<std::pair<double, int>> regions; // centroid, status
        double cursor;
        const char* value;
        const char* message;
    } cases[] = {
        {"three regions", 2, {{100, 3}, {200, 3}, {300, 3}}, 0, "5.89", "Cannot AutoCal - Wrong Number of Valid ROIs"},
        {"one region", 2, {{100, 3}}, 0, "5.89", "Cannot AutoCal - Wrong Number of Valid ROIs"},
        {"a bad region", 2, {{0, 1}, {200, 3}}, 0, "5.89", "Cannot AutoCal - Wrong Number of Valid ROIs"},
        {"cursor past the end", 1, {}, 16384.0, "5.89", "Invalid calibration channel!"},
        {"cursor before the start", 1, {}, -40.0, "5.89", "Invalid calibration channel!"},
        {"cursor at channel 0", 1, {}, 3.0, "5.89", "Invalid calibration channel!"},
        {"centroid past the end", 0, {{1023.5, 3}}, 0, "5.89", "Invalid calibration channel!"},
        {"energy too large", 0, {{100, 3}}, 0, "2e100", "Invalid calibration value!"},
        {"energy overflows", 0, {{100, 3}}, 0, "1e999", "Invalid calibration value!"},
        {"two regions on one channel", 2, {{300.001, 3}, {299.998, 3}}, 0, "5.89", "Invalid calibration channel!"},
    };
    // Each case clears the regions, resets the calibration and sets the label to "old". A refusal
    // must then show exactly one message and leave the label and the zero point count untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spectrum->m_roi.RemoveAll();
        for (const auto& [centroid, status] : c.regions)
            AddRegion(10, 20, centroid, status);
        spectrum->m_roi.m_nSelected = c.regions.empty() ? -1 : 0;
        spectrum->m_calibrate.Reset();
        spectrum->m_calibrate.m_strLabel = "old";
        m_prompter.shown.clear();
        CAutoCalSettings set;
        set.method = c.method;
        set.value = c.value;
        EXPECT_FALSE(CAutoCalibration::AutoCalibrate(*spectrum, set, c.cursor));
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(spectrum->m_calibrate.m_strLabel, "old");
        EXPECT_EQ(spectrum->m_calibrate.m_nPoints, 0);
    }
    // Method 3 is not one of the methods used above. It returns false without any prompt.
    CAutoCalSettings unknown;
    unknown.method = 3;
    m_prompter.shown.clear();
    EXPECT_FALSE(CAutoCalibration::AutoCalibrate(*spectrum, unknown, 100.0));
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(AutoCalibration, DeviceValuesGoToTheSpectrumTheyWereAskedFor)
{
    // Two groups of {energy, channel, energy, channel} on 8,192 channels.
    const double values[8] = {100.0, 1000.0, 900.0, 7000.0, 50.0, 2000.0, 450.0, 6000.0};
    CAutoCalibration cal;
    ASSERT_EQ(CAutoCalibration::GroupOffset("1V"), 0);
    ASSERT_EQ(CAutoCalibration::GroupOffset("10V"), 4);
    EXPECT_EQ(CAutoCalibration::GroupOffset("2V"), -1);
    EXPECT_EQ(CAutoCalibration::GroupOffset(""), -1);
    EXPECT_EQ(CAutoCalibration::GroupOffset("100V"), -1);

    // The active spectrum is S1; the values belong to the live spectrum.
    ASSERT_TRUE(cal.ApplyPaCalibration(live, CAutoCalibration::GroupOffset("10V"), values, 4096, 1));
    EXPECT_EQ(Points(live), (std::vector<CCalibrateEntry>{{1000.0, 50.0}, {3000.0, 450.0}})) << "channels halved";
    EXPECT_EQ(live->m_calibrate.m_strLabel, "mV");
    EXPECT_EQ(live->m_calibrate.m_bValid, 1);
    EXPECT_EQ(spectrum->m_calibrate.m_nPoints, 0) << "the active spectrum keeps its calibration";
    // The channel count and gain group of the last successful apply are kept;
    // ShouldRequestPaCalibration compares against them.
    EXPECT_EQ(cal.m_nPaCalChannels, 4096);
    EXPECT_EQ(cal.m_nPaCalGroup, 2);
    EXPECT_EQ(refreshed, (std::vector<std::string>{"nav", "info", "plot"}));

    ASSERT_TRUE(cal.ApplyPaCalibration(live, 0, values, 8192, 1));
    EXPECT_EQ(Points(live), (std::vector<CCalibrateEntry>{{1000.0, 100.0}, {7000.0, 900.0}}));
    EXPECT_EQ(cal.m_nPaCalGroup, 1);

    // Bad values apply nothing and say nothing.
    const double equal[8] = {1, 500, 2, 500, 0, 0, 0, 0};
    const double outside[8] = {1, 500, 2, 8192, 0, 0, 0, 0};
    const double huge[8] = {1e101, 500, 2, 600, 0, 0, 0, 0};
    const double nan[8] = {1, std::nan(""), 2, 600, 0, 0, 0, 0};
    for (const double* bad : {equal, outside, huge, nan})
        EXPECT_FALSE(cal.ApplyPaCalibration(live, 0, bad, 8192, 1));
    EXPECT_FALSE(cal.ApplyPaCalibration(live, 0, values, 0, 1)) << "no channel count";
    EXPECT_FALSE(cal.ApplyPaCalibration(live, 2, values, 8192, 1)) << "no such group";
    EXPECT_FALSE(cal.ApplyPaCalibration(nullptr, 0, values, 8192, 1));
    EXPECT_EQ(Points(live), (std::vector<CCalibrateEntry>{{1000.0, 100.0}, {7000.0, 900.0}}));
    // The failed calls leave both the points and the recorded channel count from the last
    // successful apply.
    EXPECT_EQ(cal.m_nPaCalChannels, 8192);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(AutoCalibration, TheRequestIsSkippedWhenNothingChanged)
{
    CPaCalDevice d;
    d.connected = true;
    d.deviceType = 8;
    d.optionCode = 1;
    d.usePaCal = 1;
    d.channelCount = 4096;
    d.gainA = "10V";
    CAutoCalibration cal;
    // Nothing has been applied yet, so the request is made.
    EXPECT_TRUE(cal.ShouldRequestPaCalibration(true, d));
    const double values[8] = {100.0, 1000.0, 900.0, 7000.0, 50.0, 2000.0, 450.0, 6000.0};
    ASSERT_TRUE(cal.ApplyPaCalibration(live, CAutoCalibration::GroupOffset(d.gainA), values, d.channelCount, 1));
    // After an apply with the same channel count and gain, a call with true skips the request,
    // while a call with false always asks.
    EXPECT_FALSE(cal.ShouldRequestPaCalibration(true, d)) << "same channels and gain";
    EXPECT_TRUE(cal.ShouldRequestPaCalibration(false, d)) << "after connecting it always asks";

    CPaCalDevice other = d;
    other.gainA = "1V";
    EXPECT_TRUE(cal.ShouldRequestPaCalibration(true, other));
    other = d;
    other.channelCount = 8192;
    EXPECT_TRUE(cal.ShouldRequestPaCalibration(true, other));

    // Only a connected model 8 with option 1 and the profile's consent.
    for (auto change : {+[](CPaCalDevice& x) { x.connected = false; }, +[](CPaCalDevice& x) { x.deviceType = 6; },
                        +[](CPaCalDevice& x) { x.optionCode = 0; }, +[](CPaCalDevice& x) { x.usePaCal = 0; }}) {
        CPaCalDevice x = d;
        x.channelCount = 2048;
        change(x);
        EXPECT_FALSE(cal.ShouldRequestPaCalibration(false, x));
    }

    EXPECT_EQ(CAutoCalibration::GainGroup("1V"), 1);
    EXPECT_EQ(CAutoCalibration::GainGroup("10V"), 2);
    // GainGroup gives 1 for "1V" and 2 for "10V", matching m_nPaCalGroup after those applies, and
    // 3 for "3x".
    EXPECT_EQ(CAutoCalibration::GainGroup("3x"), 3);
}
