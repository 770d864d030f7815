/*
 * Checks the settings profile against a golden list of its 155 stored values: the table's names,
 * kinds and defaults, loading from an empty store, reading odd stored values, a full save and
 * load, and turning window positions into pixels and back. Each test points QSettings at a
 * temporary folder, fixes the screen size and connects the spectrum styles to the profile.
 * TearDown removes those hooks, and StyleSnapshot puts the global styles back. Further tests cover
 * profile names that could reach other sections, deleting a profile under a unit key, and the
 * folder, file, probe and pane-font checks.
 */
#include "core/SProfile.h"
#include "core/SettingsTable.h"
#include "platform/ProfileStore.h"
#include "platform/Screen.h"
#include "spectrum/SpectrumStyle.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// The stored values as the settings documentation lists them: name, kind,
// default. Positions: W / H; styles appear with the style table's defaults.
struct Golden {
    // The stored name; kind is the text KindName gives for the table's kind.
    const char* name;
    const char* kind;
    // nullptr where no fixed default is compared, as for SockAddr.
    const char* def;
};

// Defaults are compared as text, so a double's default must match the table's textDefault exactly,
// such as "10.00" and not "10".
const Golden kGolden[] = {
    {"start_dlg_show", "int", "1"}, {"use_orveld_pa_cal", "int", "1"}, {"ShowGpCounter", "int", "0"},
    {"dpp_update_dlg_show", "int", "1"}, {"save_on_exit", "int", "1"}, {"auto_connect", "int", "0"},
    {"auto_update", "int", "1"}, {"update_interval", "int", "1000"}, {"device_type", "int", "0"},
    {"data_refresh", "int", "1000"},
    {"spectra_directory", "text", ""}, {"library_directory", "text", ""}, {"library_file", "text", "*.lib"},
    {"m_strSpectrumTemplateFile", "text", "*.mca"}, {"library_autoload", "int", "0"}, {"library_show", "int", "0"},
    {"load_calibration", "int", "1"}, {"load_roi", "int", "1"},
    {"library_sens", "double", "10.0"}, {"peak_search_sens", "double", "5.0"}, {"group", "int", "0"},
    {"gain_index", "int", "2"}, {"threshold", "int", "0"}, {"live_mode", "int", "0"}, {"absolute_peak", "int", "0"},
    {"background_channels", "int", "1"}, {"peak_width", "int", "5"}, {"good_peak_level", "int", "100"},
    {"calibrate_enable", "int", "1"}, {"m_nCalibEquationType", "int", "1"}, {"m_nFWHMCalcMethod", "int", "0"},
    {"m_nFWHMNoSmooths", "int", "0"}, {"m_nCentroidCalcMethod", "int", "0"}, {"smooth_kind", "int", "0"},
    {"show_roi", "int", "1"}, {"show_all_roi", "int", "1"}, {"AutoCalUnits", "text", "keV"},
    {"AutoCalValue", "text", "5.89"}, {"AutoCalValue2", "text", "6.49"}, {"AutoCalMethod", "int", "0"},
    {"m_nAcquireMode", "int", "0"}, {"m_nPresetMode", "int", "0"}, {"m_nSpTotalCts", "int", "1000"},
    {"m_nSpChanCts", "int", "1000"}, {"m_nSpChanPosition", "int", "128"},
    {"com_port", "int", "1"}, {"baud_rate", "int", "115200"}, {"ComPort", "int", "1"},
    {"CurrentInterface", "byte", "1"}, {"SockAddr", "int", nullptr}, {"SendCoarseFineGain", "int", "0"},
    {"SCAEnabled", "int", "0"}, {"DppPrintConfig", "flag", "0"}, {"DppForceHwCfgByFile", "flag", "0"},
    {"RepeatMeasEnable", "flag", "0"}, {"RepeatMeasLoops", "int", "0"}, {"SpectrumResStartInt", "int", "0"},
    {"RepeatMeasDelay", "double", "1"}, {"RepeatMeasDirectory", "text", ""}, {"RepeatMeasFilename", "text", ""},
    {"MaxSlowThreshVal", "int", "0"}, {"SlowThreshUseUpperCountFilter", "flag", "0"}, {"LowGain", "double", "10.00"},
    {"HighGain", "double", "210.00"}, {"FastThreshMult", "double", "1.3"}, {"FastThreshDeltaMult", "double", "0"},
    {"SlowThreshMult", "double", "1.1"}, {"SlowThreshDeltaMult", "double", "0"},
    {"UseAutoThreshScaling", "flag", "0"}, {"AutoThreshScaleDataOK", "flag", "0"},
    {"ScopeAutoReArm", "flag", "0"}, {"strAnalogOutTxt", "text", "1"}, {"strInputOffsetTxt", "text", "0"},
    {"strOutputOffsetTxt", "text", "0"}, {"strTriggerSourceTxt", "text", "1"},
    {"scale_type", "int", "0"}, {"plot_grid_style", "int", "0"}, {"plot_grid_color", "int", "8404992"},
    {"plot_horz_cells", "int", "8"}, {"plot_vert_cells", "int", "6"}, {"plot_grid_enable", "int", "0"},
    {"plot_ticks_enable", "int", "1"}, {"plot_background_color", "int", "16777215"},
    {"plot_fill_color", "int", "255"}, {"plot_fill_enable", "int", "1"}, {"plot_roi_color", "int", "16711680"},
    {"plot_roi_select_color", "int", "16776960"}, {"plot_autoscale", "int", "0"},
    {"placement_flags", "int", "0"}, {"placement_show", "int", "5"}, {"placement_left", "W", "1200"},
    {"placement_top", "H", "1200"}, {"placement_right", "W", "8500"}, {"placement_bottom", "H", "8500"},
    {"left_split", "W", "5500"}, {"top_split", "H", "5000"}, {"lib_list_width", "W", "1500"},
    {"lib_list_height", "H", "3000"},
    {"spectra_list_vpos", "H", "3000"}, {"spectra_list_hpos", "W", "3000"},
    {"roi_list_vpos", "H", "3000"}, {"roi_list_hpos", "W", "3000"},
    {"roi_dlg_vpos", "H", "3000"}, {"roi_dlg_hpos", "W", "3000"},
    {"calibrate_dlg_vpos", "H", "3000"}, {"calibrate_dlg_hpos", "W", "3000"},
    {"acq_setup_dlg_vpos", "H", "3000"}, {"acq_setup_dlg_hpos", "W", "3000"},
    {"com_dlg_vpos", "H", "3000"}, {"com_dlg_hpos", "W", "3000"},
    {"lib_list_vpos", "H", "3000"}, {"lib_list_hpos", "W", "3000"},
    {"expression_dlg_vpos", "H", "3000"}, {"expression_dlg_hpos", "W", "3000"},
    {"peak_search_dlg_vpos", "H", "3000"}, {"peak_search_dlg_hpos", "W", "3000"},
    {"notes_dlg_vpos", "H", "3000"}, {"notes_dlg_hpos", "W", "3000"},
    {"view_spectra_dlg_vpos", "H", "3000"}, {"view_spectra_dlg_hpos", "W", "3000"},
    {"user_prefs_dlg_vpos", "H", "3000"}, {"user_prefs_dlg_hpos", "W", "3000"},
    {"spectrum0_width", "int", "1"}, {"spectrum0_color", "int", "0"}, {"spectrum0_tag", "text", "live_data"},
    {"spectrum1_width", "int", "1"}, {"spectrum1_color", "int", "32768"}, {"spectrum1_tag", "text", "S1"},
    {"spectrum2_width", "int", "1"}, {"spectrum2_color", "int", "8388736"}, {"spectrum2_tag", "text", "S2"},
    {"spectrum3_width", "int", "1"}, {"spectrum3_color", "int", "12615680"}, {"spectrum3_tag", "text", "S3"},
    {"spectrum4_width", "int", "1"}, {"spectrum4_color", "int", "65535"}, {"spectrum4_tag", "text", "S4"},
    {"spectrum5_width", "int", "2"}, {"spectrum5_color", "int", "32512"}, {"spectrum5_tag", "text", "S5"},
    {"spectrum6_width", "int", "2"}, {"spectrum6_color", "int", "32512"}, {"spectrum6_tag", "text", "S6"},
    {"spectrum7_width", "int", "2"}, {"spectrum7_color", "int", "32512"}, {"spectrum7_tag", "text", "S7"},
    {"spectrum8_width", "int", "2"}, {"spectrum8_color", "int", "32512"}, {"spectrum8_tag", "text", "S8"},
    {"spectrum9_width", "int", "2"}, {"spectrum9_color", "int", "32512"}, {"spectrum9_tag", "text", "S9"},
    {"common_defaults_width", "int", "2"}, {"common_defaults_color", "int", "8421376"},
    {"common_defaults_tag", "text", "S"},
};

// Maps each setting kind to the kind text of the golden list; "?" is returned for a kind the
// switch does not name.
const char* KindName(SettingKind k)
{
    switch (k) {
    case SettingKind::Int: return "int";
    case SettingKind::Flag: return "flag";
    case SettingKind::Double: return "double";
    case SettingKind::Text: return "text";
    case SettingKind::PositionW: return "W";
    case SettingKind::PositionH: return "H";
    case SettingKind::LowByte: return "byte";
    }
    return "?";
}

// Copies each slot style and the common style, the common one last, when built, and writes them
// back when destroyed, so styles changed through Load or by a test do not reach the next test.
struct StyleSnapshot {
    std::array<CSpectrumStyle, kSpectrumStyleSlots + 1> saved{
        g_spectrumStyles[0], g_spectrumStyles[1], g_spectrumStyles[2], g_spectrumStyles[3],
        g_spectrumStyles[4], g_spectrumStyles[5], g_spectrumStyles[6], g_spectrumStyles[7],
        g_spectrumStyles[8], g_spectrumStyles[9], g_commonSpectrumStyle};
    ~StyleSnapshot()
    {
        for (int i = 0; i < kSpectrumStyleSlots; ++i)
            g_spectrumStyles[i] = saved[static_cast<std::size_t>(i)];
        g_commonSpectrumStyle = saved[kSpectrumStyleSlots];
    }
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test mode and a QSettings path inside the temporary folder keep stored profiles in the
        // test's own folder.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_dir.Path()));
        // Starts from the maker key, which TearDown also restores, because a test can switch the
        // profile to a unit key.
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        SetScreen(10000, 10000);
        // The spectrum styles' owner gives the profile their fields.
        SetStyleFieldsSource(&SpectrumStyleFields);
    }
    // Clears the style, screen and placement hooks so the next test starts with none installed.
    void TearDown() override
    {
        SetStyleFieldsSource({});
        platform::SetScreenMetricsProvider({});
        CSProfile::SetPlacementSource({});
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
    }
    static void SetScreen(int w, int h)
    {
        platform::SetScreenMetricsProvider([w, h] { return platform::ScreenMetrics{w, h, 0, 0, 8, 16}; });
    }
    // Opens the store under the key the profile uses at that moment, so reads and writes here see
    // what CSProfile saved.
    static platform::ProfileStore Store() { return platform::ProfileStore(CSProfile::GetRegistryKey(), "Pivlar"); }

    // The in-memory value of a setting as text, for comparing with a table.
    static std::string ValueText(const CSProfile& p, const SettingDesc& d)
    {
        // Style-backed settings carry a slot, and their value lives in the global style, not in
        // the profile.
        if (d.styleSlot >= 0) {
            const CSpectrumStyle& s = d.styleSlot == kCommonStyleSlot ? g_commonSpectrumStyle
                                                                      : g_spectrumStyles[d.styleSlot];
            switch (d.styleField) {
            case StyleField::Width: return std::to_string(s.m_nWidth);
            case StyleField::Color: return std::to_string(s.m_crColor);
            case StyleField::Tag: return s.m_strTag;
            }
        }
        // Int and position kinds read through intMember; flag and byte kinds through byteMember.
        if (d.intMember)
            return std::to_string(p.*d.intMember);
        if (d.byteMember)
            return std::to_string(p.*d.byteMember);
        if (d.doubleMember) {
            char t[64];
            // %.17g prints enough digits to tell any two doubles apart, so comparing texts
            // compares exact values.
            std::snprintf(t, sizeof t, "%.17g", p.*d.doubleMember);
            return t;
        }
        // Text is the fallback: a setting with none of the other members is read through
        // textMember.
        return p.*d.textMember;
    }

    testsupport::TempDir m_dir;
    StyleSnapshot m_styles;
};

} // namespace

// Every table name must be unique, and every golden name must be found with the same kind.
// Defaults are then compared unless the setting is a style or has no golden default.
TEST_F(ProfileTest, TheTableHoldsExactlyTheStoredValuesWithTheirKindsAndDefaults)
{
    const auto& table = SettingsTable();
    EXPECT_EQ(table.size(), 155u);
    EXPECT_EQ(std::size(kGolden), 155u);
    std::set<std::string> names;
    for (const SettingDesc& d : table)
        EXPECT_TRUE(names.insert(d.name).second) << "duplicate " << d.name;
    for (const Golden& g : kGolden) {
        const SettingDesc* d = FindSetting(g.name);
        ASSERT_NE(d, nullptr) << g.name;
        EXPECT_STREQ(KindName(d->kind), g.kind) << g.name;
        if (d->styleSlot >= 0 || !g.def)
            continue;
        // Doubles and texts keep their default as text, the other kinds as an int.
        if (d->kind == SettingKind::Double || d->kind == SettingKind::Text)
            EXPECT_EQ(d->textDefault, g.def) << g.name;
        else
            EXPECT_EQ(std::to_string(d->intDefault), g.def) << g.name;
    }
}

// Load on an empty store must give every golden default. Double defaults go through strtod and
// %.17g so that "10.00" compares equal to the loaded 10.
TEST_F(ProfileTest, AnEmptyStoreLoadsEveryDefault)
{
    CSProfile p;
    p.Load();
    EXPECT_EQ(p.m_strProfileName, "Standard");
    for (const Golden& g : kGolden) {
        const SettingDesc* d = FindSetting(g.name);
        ASSERT_NE(d, nullptr);
        if (!g.def)
            continue;
        std::string expected = g.def;
        if (d->kind == SettingKind::Double) {
            char t[64];
            std::snprintf(t, sizeof t, "%.17g", std::strtod(g.def, nullptr));
            expected = t;
        }
        // On a 10000 x 10000 screen a position in pixels equals its stored
        // value.
        EXPECT_EQ(ValueText(p, *d), expected) << g.name;
    }
    // A few by their members, so that the table's targets are the right ones.
    EXPECT_EQ(p.baud_rate, 115200);
    EXPECT_EQ(p.library_file, "*.lib");
    EXPECT_EQ(p.FastThreshMult, 1.3);
    EXPECT_EQ(p.CurrentInterface, 1);
    EXPECT_EQ(p.placement_right, 8500);
    EXPECT_EQ(p.user_prefs_dlg_hpos, 3000);
    // SockAddr has no fixed default, only a non-zero one.
    EXPECT_NE(p.SockAddr, 0);
    // Load gives both pane fonts Arial, height 14, width 7, weight 700 and the same background.
    for (const CPaneFont* f : {&p.infoFont, &p.selectFont}) {
        EXPECT_STREQ(f->m_lf.lfFaceName, "Arial");
        EXPECT_EQ(f->m_lf.lfHeight, 14);
        EXPECT_EQ(f->m_lf.lfWidth, 7);
        EXPECT_EQ(f->m_lf.lfWeight, 700);
        EXPECT_EQ(f->m_crBackground, 0xD8E9ECu);
        EXPECT_FALSE(f->m_bFontCreated) << "Load does not make the fonts";
    }
    EXPECT_EQ(p.infoFont.m_strName, "info");
    EXPECT_EQ(p.selectFont.m_strName, "select");
}

TEST_F(ProfileTest, StoredValuesAreReadByTheirKind)
{
    {
        // Values written straight into the store, each in a form the profile must convert: a
        // double that is not a number, an exponent, a flag above 1, an interface above a byte, a
        // style width and colour, an over-long font face, a pane colour and a charset above a
        // byte.
        platform::ProfileStore s = Store();
        s.WriteString("Standard", "library_sens", "abc");
        s.WriteString("Standard", "peak_search_sens", "2.5e1");
        s.WriteInt("Standard", "RepeatMeasEnable", 5);
        s.WriteInt("Standard", "CurrentInterface", 258);
        s.WriteString("Standard", "AutoCalUnits", "eV");
        s.WriteInt("Standard", "spectrum3_width", 4);
        s.WriteInt("Standard", "common_defaults_color", 0x123456);
        // Forty characters; the face comes back cut to 31.
        s.WriteString("Standard", "info_font_Face", std::string(40, 'F'));
        s.WriteInt("Standard", "select_color", 0x010203);
        s.WriteInt("Standard", "info_font_CharSet", 0x1FF);
        s.Sync();
    }
    CSProfile p;
    p.Load();
    EXPECT_EQ(p.library_sens, 0.0) << "a double that is not a number reads 0";
    EXPECT_EQ(p.peak_search_sens, 25.0);
    EXPECT_EQ(p.RepeatMeasEnable, 1);
    EXPECT_EQ(p.CurrentInterface, 2) << "only the low byte counts";
    EXPECT_EQ(p.AutoCalUnits, "eV");
    EXPECT_EQ(g_spectrumStyles[3].m_nWidth, 4);
    // Slot 2 was never written, so it keeps width 1 while slot 3 takes the stored 4.
    EXPECT_EQ(g_spectrumStyles[2].m_nWidth, 1);
    EXPECT_EQ(g_commonSpectrumStyle.m_crColor, 0x123456u);
    EXPECT_EQ(std::string(p.infoFont.m_lf.lfFaceName), std::string(31, 'F'));
    EXPECT_EQ(p.selectFont.m_crBackground, 0x010203u);
    // Only select_color was stored, so the info font keeps its default background.
    EXPECT_EQ(p.infoFont.m_crBackground, 0xD8E9ECu);
    EXPECT_EQ(p.infoFont.m_lf.lfCharSet, 0xFF);
    // Save writes back the converted values: the flag as 1 and 25.0 as "25".
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(Store().GetInt("Standard", "RepeatMeasEnable", -1), 1) << "a flag is saved as 0 or 1";
    EXPECT_EQ(Store().GetString("Standard", "peak_search_sens", ""), "25");
}

TEST_F(ProfileTest, SaveThenLoadKeepsEveryValue)
{
    // A real screen size makes positions scale between stored units and pixels, which is why they
    // are later compared within one pixel.
    SetScreen(1920, 1080);
    CSProfile p;
    p.Load();
    // A distinct non-default value for every stored value.
    int n = 0;
    std::map<std::string, std::string> expected;
    // n counts the table's rows, so each setting gets a value that differs from the others and
    // from its default. Positions alternate between -8 and 17 * n so that a negative one is
    // included.
    for (const SettingDesc& d : SettingsTable()) {
        ++n;
        if (d.styleSlot >= 0) {
            CSpectrumStyle& s = d.styleSlot == kCommonStyleSlot ? g_commonSpectrumStyle : g_spectrumStyles[d.styleSlot];
            if (d.styleField == StyleField::Width)
                s.m_nWidth = 3 + n;
            else if (d.styleField == StyleField::Color)
                s.m_crColor = RGB(n, 2 * n, 3 * n);
            else
                s.m_strTag = "T" + std::to_string(n);
        } else if (d.kind == SettingKind::Flag) {
            p.*d.byteMember = 1;
        } else if (d.kind == SettingKind::LowByte) {
            p.*d.byteMember = 2;
        } else if (d.kind == SettingKind::Double) {
            p.*d.doubleMember = 0.25 + n;
        } else if (d.kind == SettingKind::Text) {
            // Each text ends in a byte above 127, so the store has to keep such bytes.
            p.*d.textMember = "value " + std::to_string(n) + " \xB0";
        } else if (d.kind == SettingKind::PositionW || d.kind == SettingKind::PositionH) {
            p.*d.intMember = (n % 2) ? -8 : 17 * n;
        } else {
            p.*d.intMember = 1000 + n;
        }
        // Recorded through ValueText, so the later comparison uses the same text form.
        expected[d.name] = ValueText(p, d);
    }
    p.infoFont.m_lf.lfHeight = -20;
    std::strcpy(p.infoFont.m_lf.lfFaceName, "DejaVu Sans");
    p.selectFont.m_crBackground = 0x00FF00;
    // Saving under a new name also records it as the current profile under Config.
    p.m_strProfileName = "Lab 2";
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Store().GetString("Config", "Profile", ""), "Lab 2");

    StyleSnapshot keep; // restore the styles to the defaults before reading back
    // Blanks the global styles, so only values that Load reads back can match.
    for (int i = 0; i < kSpectrumStyleSlots; ++i)
        g_spectrumStyles[i] = CSpectrumStyle(0, 0, "");
    g_commonSpectrumStyle = CSpectrumStyle(0, 0, "");

    CSProfile q;
    EXPECT_EQ(q.m_strProfileName, "Lab 2") << "the constructor reads the name";
    q.Load();
    for (const SettingDesc& d : SettingsTable()) {
        // Positions go from pixels to stored units and back, which can move them by one pixel.
        if (d.kind == SettingKind::PositionW || d.kind == SettingKind::PositionH) {
            const int want = std::stoi(expected[d.name]);
            EXPECT_NEAR(q.*d.intMember, want, 1) << d.name;
        } else {
            EXPECT_EQ(ValueText(q, d), expected[d.name]) << d.name;
        }
    }
    EXPECT_EQ(q.infoFont.m_lf.lfHeight, -20);
    EXPECT_STREQ(q.infoFont.m_lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(q.selectFont.m_crBackground, 0x00FF00u);

    // Exactly the 155 values, the 18 pane-font values and nothing else.
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Velmor", "Pivlar");
    raw.beginGroup("Lab 2");
    EXPECT_EQ(raw.childKeys().size(), 155 + 18);
}

// Loading, 1200 on a 1920 screen becomes 230 pixels and 5000 on 1081 becomes 541, so a half rounds
// up; a screen of 0 or less gives 0. Saving, 230 pixels store as 1198 rather than 1200, and -8
// pixels store as the wrapped value 2236920, which loads as -7.
TEST_F(ProfileTest, PositionsConvertWithTheStoredFormatsWrapAround)
{
    struct Row {
        int stored, screen, pixels;
    };
    const Row load[] = {{1200, 1920, 230}, {2236920, 1920, -7}, {0, 1080, 0}, {10000, 1080, 1080},
                        {5000, 1081, 541}, {3000, 0, 0}, {3000, -5, 0}};
    for (const Row& r : load)
        EXPECT_EQ(PositionToPixels(r.stored, r.screen), r.pixels) << r.stored << " on " << r.screen;
    const Row save[] = {{1198, 1920, 230}, {2236920, 1920, -8}, {10000, 1080, 1080}, {0, 1080, 0},
                        {0, 0, 1234}};
    for (const Row& r : save)
        EXPECT_EQ(PixelsToPosition(r.pixels, r.screen), r.stored) << r.pixels << " on " << r.screen;

    // Through the profile: a window partly left of the screen comes back
    // within one pixel.
    SetScreen(1920, 1080);
    // Supplies the placement that Save writes: flags 2, show state 3 and a rectangle whose left
    // edge is 8 pixels left of the screen.
    CSProfile::SetPlacementSource([](CWindowPlacement& wp) {
        wp = CWindowPlacement{2, 3, -8, 10, 1000, 700};
        return true;
    });
    CSProfile p;
    p.Load();
    // Load converts the stored defaults: 1200 gives 230 and left_split's 5500 gives 1056, not the
    // placement source's values.
    EXPECT_EQ(p.placement_left, 230);
    EXPECT_EQ(p.left_split, 1056);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Store().GetInt("Standard", "placement_left", 0), 2236920);
    EXPECT_EQ(Store().GetInt("Standard", "placement_show", 0), 3);
    EXPECT_EQ(Store().GetInt("Standard", "placement_flags", 0), 2);
    // The stored -8 reloads as -7, within the one pixel the wrap costs, while top and right come
    // back exactly.
    CSProfile q;
    q.Load();
    EXPECT_EQ(q.placement_left, -7);
    EXPECT_EQ(q.placement_top, 10);
    EXPECT_EQ(q.placement_right, 1000);
}

// LoadDefaults ignores the stored 9600, takes the defaults, names the profile Standard and creates
// no section, including the one checked below.
TEST_F(ProfileTest, LoadDefaultsWritesNothingAndEndsAsStandard)
{
    {
        platform::ProfileStore s = Store();
        s.WriteInt("Standard", "baud_rate", 9600);
        s.Sync();
    }
    CSProfile p;
    p.LoadDefaults();
    EXPECT_EQ(p.baud_rate, 115200);
    EXPECT_EQ(p.m_strProfileName, "Standard");
    EXPECT_FALSE(Store().HasSection("A_________B"));
}

// A name that is empty or holds '/' or '\' is refused. A stored one falls back to Standard, and
// Save, WriteInt and DeleteProfileKey return false without writing anything.
TEST_F(ProfileTest, ProfileNamesThatCouldReachOtherSectionsAreRefused)
{
    {
        platform::ProfileStore s = Store();
        s.WriteString("Config", "Profile", "x/y");
        s.Sync();
    }
    CSProfile p;
    EXPECT_EQ(p.m_strProfileName, "Standard") << "a stored name that cannot be a section";
    p.Load();
    for (const char* bad : {"", "a/b", "a\\b"}) {
        p.m_strProfileName = bad;
        EXPECT_FALSE(p.Save()) << bad;
        EXPECT_FALSE(p.WriteInt("baud_rate", 1)) << bad;
        EXPECT_FALSE(CSProfile::DeleteProfileKey(bad)) << bad;
    }
    EXPECT_EQ(Store().GetString("Config", "Profile", ""), "x/y") << "nothing was written";
}

// With the unit key set, DeleteProfileKey works in that store: only its Lab section goes, Keep
// stays, and the maker store's Lab is untouched.
TEST_F(ProfileTest, DeletingAProfileWorksInTheStoreInUse)
{
    {
        platform::ProfileStore maker("Velmor", "Pivlar");
        maker.WriteInt("Lab", "baud_rate", 1);
        maker.Sync();
        platform::ProfileStore unit("Velmor_12", "Pivlar");
        unit.WriteInt("Lab", "baud_rate", 2);
        unit.WriteInt("Keep", "baud_rate", 3);
        unit.Sync();
    }
    CSProfile::SetRegistryKey(CSProfile::MakeRegistryKey("Velmor", "12"));
    EXPECT_TRUE(CSProfile::DeleteProfileKey("Lab"));
    EXPECT_FALSE(platform::ProfileStore("Velmor_12", "Pivlar").HasSection("Lab"));
    EXPECT_TRUE(platform::ProfileStore("Velmor_12", "Pivlar").HasSection("Keep"));
    EXPECT_TRUE(platform::ProfileStore("Velmor", "Pivlar").HasSection("Lab"));
}

// A suffix made only of digits is added after '_', leading zeros kept. Anything else, such as
// letters, spaces, signs or path parts, leaves the plain maker key.
TEST(ProfileKey, TheTestUnitSuffixIsAcceptedOnlyAsDigits)
{
    const struct {
        const char* unit;
        const char* key;
    } rows[] = {{"", "Velmor"}, {"12", "Velmor_12"}, {"007", "Velmor_007"}, {"1a", "Velmor"},
                {"../x", "Velmor"}, {" 12", "Velmor"}, {"12/..", "Velmor"}, {"-3", "Velmor"}};
    for (const auto& r : rows)
        EXPECT_EQ(CSProfile::MakeRegistryKey("Velmor", r.unit), r.key) << r.unit;
}

// In these rows, types below 0 give index 0 and types above 2 give index 2.
TEST(ProfileKey, ALinkTypeIndexesOnlyTheThreeLinks)
{
    const int rows[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 2}};
    for (const auto& r : rows)
        EXPECT_EQ(LinkIndex(r[0]), r[1]) << r[0];
}

// CheckDirectory's first argument picks the message: false for spectra files, true for library
// files. An empty folder name fails without a message, and a writable folder passes with no probe
// file left behind.
TEST_F(ProfileTest, FolderAndFileChecks)
{
    testsupport::ScriptedPrompter prompter;
    CSProfile p;
    testsupport::TempDir folder;

    EXPECT_FALSE(p.CheckDirectory(false, ""));
    EXPECT_TRUE(prompter.shown.empty()) << "an empty folder fails silently";

    EXPECT_TRUE(p.CheckDirectory(true, folder.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "the probe leaves nothing behind";

    EXPECT_FALSE(p.CheckDirectory(false, folder.Path() + "missing/"));
    EXPECT_FALSE(p.CheckDirectory(true, folder.Path() + "missing/"));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "Invalid pathname - spectra files.");
    EXPECT_EQ(prompter.shown[1].text, "Invalid pathname - library files.");
    EXPECT_EQ(prompter.shown[0].style, MB_TOPMOST | MB_ICONHAND);

    prompter.shown.clear();
    // CheckFileExists accepts wildcards and passes when a file matches. With no match the message
    // names the pattern, and an empty path gets its own message without MB_TOPMOST.
    testsupport::WriteFile(folder.File("a.mca"), "x");
    EXPECT_TRUE(p.CheckFileExists(folder.File("a.mca")));
    EXPECT_TRUE(p.CheckFileExists(folder.File("*.mca")));
    EXPECT_TRUE(p.CheckFileExists(folder.File("?.mca")));
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(p.CheckFileExists(folder.File("*.lib")));
    EXPECT_FALSE(p.CheckFileExists(""));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "Invalid filename - " + folder.File("*.lib") + ".");
    EXPECT_EQ(prompter.shown[0].style, MB_TOPMOST | MB_ICONHAND);
    EXPECT_EQ(prompter.shown[1].text, "No file or path defined.");
    EXPECT_EQ(prompter.shown[1].style, MB_ICONHAND);
}

// A probe at the name of an existing file, or of a link to a file elsewhere, must succeed without
// writing through it: both files keep their text and the folder still holds only its two entries.
TEST_F(ProfileTest, WriteProbesNeverTouchAnExistingFileOrLink)
{
    testsupport::TempDir folder;
    testsupport::TempDir elsewhere;
    const std::string victim = elsewhere.File("victim.txt");
    testsupport::WriteFile(victim, "precious");
    testsupport::WriteFile(folder.File("ovik-temp.tmp"), "kept");
    std::filesystem::create_symlink(victim, folder.File("link.tmp"));

    EXPECT_TRUE(CSProfile::CanCreateFile(folder.File("ovik-temp.tmp")));
    EXPECT_TRUE(CSProfile::TestFileWrite(folder.File("link.tmp")));
    EXPECT_EQ(testsupport::ReadFile(folder.File("ovik-temp.tmp")), "kept");
    EXPECT_EQ(testsupport::ReadFile(victim), "precious");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "no probe file left behind";

    EXPECT_FALSE(CSProfile::CanCreateFile(folder.Path() + "missing/x.tmp"));
    EXPECT_FALSE(CSProfile::TestFileWrite(folder.Path() + "missing/x.tmp"));
    EXPECT_FALSE(CSProfile::CanCreateFile(""));
}

// A place no file can be made in: a "folder" that is a file, for every
// user; and a read-only folder, for a user the permissions hold (root
// writes into one all the same).
TEST_F(ProfileTest, WriteProbeFailsWhereNoFileCanBeMade)
{
    testsupport::TempDir folder;
    testsupport::WriteFile(folder.File("plain"), "a file, not a folder");
    std::vector<std::string> places = {folder.File("plain/x.tmp")};
    if (geteuid() != 0) {
        std::filesystem::create_directory(folder.File("ro"));
        std::filesystem::permissions(folder.File("ro"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        places.push_back(folder.File("ro/x.tmp"));
    }
    for (const std::string& place : places) {
        EXPECT_FALSE(CSProfile::TestFileWrite(place)) << place;
        EXPECT_FALSE(CSProfile::CanCreateFile(place)) << place;
    }
    if (geteuid() != 0)
        std::filesystem::permissions(folder.File("ro"), std::filesystem::perms::owner_all);
}

// CreatePaneFont copies face and size into m_font but clears effects such as italic and
// escapement; a font with a face raises no message.
TEST_F(ProfileTest, APaneFontWithoutAFaceSendsTheOperatorToTheFontDialog)
{
    testsupport::ScriptedPrompter prompter;
    CPaneFont font("info");
    font.m_lf.lfHeight = 14;
    font.m_lf.lfItalic = 1;
    font.m_lf.lfEscapement = 900;
    std::strcpy(font.m_lf.lfFaceName, "Courier");
    font.CreatePaneFont();
    EXPECT_TRUE(font.m_bFontCreated);
    EXPECT_STREQ(font.m_font.lfFaceName, "Courier");
    EXPECT_EQ(font.m_font.lfItalic, 0) << "the effects are cleared";
    EXPECT_EQ(font.m_font.lfEscapement, 0);
    EXPECT_TRUE(prompter.shown.empty());

    // An empty face shows "Invalid info - pane font!" and takes the font the prompter chooses in
    // the font dialog.
    font.m_lf.lfFaceName[0] = '\0';
    LOGFONT chosen{};
    std::strcpy(chosen.lfFaceName, "Liberation Sans");
    chosen.lfHeight = 18;
    prompter.fontAnswers.push_back(chosen);
    font.CreatePaneFont();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Invalid info - pane font!");
    EXPECT_STREQ(font.m_font.lfFaceName, "Liberation Sans");
    EXPECT_EQ(font.m_font.lfHeight, 18);

    // With nobody to choose, the default face rather than a dialog for ever.
    font.m_lf.lfFaceName[0] = '\0';
    font.CreatePaneFont();
    EXPECT_TRUE(font.m_bFontCreated);
    EXPECT_STREQ(font.m_font.lfFaceName, "Arial");

    EXPECT_EQ(font.PickFont(), 1) << "a cancelled pick keeps the font";
    EXPECT_STREQ(font.m_font.lfFaceName, "Arial");
}
