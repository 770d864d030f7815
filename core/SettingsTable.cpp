/*
 * Describes each stored setting once, as a name, a kind, a member pointer into CSProfile and a
 * default, and uses that one table for both loading and saving. BuildTable fills the table on
 * first use. LoadSetting and SaveSetting switch on the kind to convert between the member and the
 * stored int or text, scaling positions between pixels and 1/10000 of the screen. Spectrum style
 * entries have no member: they reach their fields through a source installed with
 * SetStyleFieldsSource, and are skipped while none is installed.
 */
#include "core/SettingsTable.h"

#include "core/SProfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using P = CSProfile;

// Builds a plain integer entry; the position helpers start from it and change only the kind.
SettingDesc Int(const char* name, int P::*m, int def)
{
    SettingDesc d;
    d.name = name;
    d.kind = SettingKind::Int;
    d.intMember = m;
    d.intDefault = def;
    return d;
}

SettingDesc Pos(const char* name, SettingKind kind, int P::*m, int def)
{
    SettingDesc d = Int(name, m, def);
    d.kind = kind;
    return d;
}

SettingDesc PosW(const char* name, int P::*m, int def) { return Pos(name, SettingKind::PositionW, m, def); }
SettingDesc PosH(const char* name, int P::*m, int def) { return Pos(name, SettingKind::PositionH, m, def); }

// Flag and LowByte fill a BYTE member but keep an int default, since the stored value is an int.
SettingDesc Flag(const char* name, BYTE P::*m, int def)
{
    SettingDesc d;
    d.name = name;
    d.kind = SettingKind::Flag;
    d.byteMember = m;
    d.intDefault = def;
    return d;
}

SettingDesc LowByte(const char* name, BYTE P::*m, int def)
{
    SettingDesc d = Flag(name, m, def);
    d.kind = SettingKind::LowByte;
    return d;
}

// A double's default is text that LoadSetting parses with strtod just like a stored value, so the
// default "10.0" and a stored "10.0" read the same.
SettingDesc Dbl(const char* name, double P::*m, const char* def)
{
    SettingDesc d;
    d.name = name;
    d.kind = SettingKind::Double;
    d.doubleMember = m;
    d.textDefault = def;
    return d;
}

SettingDesc Txt(const char* name, std::string P::*m, const char* def)
{
    SettingDesc d;
    d.name = name;
    d.kind = SettingKind::Text;
    d.textMember = m;
    d.textDefault = def;
    return d;
}

// Style entries get no member pointer and no default; on load the field's current value from the
// style source serves as the default. Each slot adds three entries: slot 3 gives spectrum3_width,
// spectrum3_color and spectrum3_tag.
void AddStyle(std::vector<SettingDesc>& t, const std::string& prefix, int slot)
{
    const struct {
        const char* suffix;
        SettingKind kind;
        StyleField field;
    } fields[] = {{"_width", SettingKind::Int, StyleField::Width},
                  {"_color", SettingKind::Int, StyleField::Color},
                  {"_tag", SettingKind::Text, StyleField::Tag}};
    for (const auto& f : fields) {
        SettingDesc d;
        d.name = prefix + f.suffix;
        d.kind = f.kind;
        d.styleSlot = slot;
        d.styleField = f.field;
        t.push_back(d);
    }
}

// A private-network broadcast address (192.168.0.255) as the 32-bit value
// of its bytes in network order.
constexpr int kDefaultSockAddr = static_cast<int>(0xFF00A8C0u);

// The order here is the order of loading and saving. FindSetting returns the first entry of a
// name, so a duplicate name would hide the later one.
std::vector<SettingDesc> BuildTable()
{
    std::vector<SettingDesc> t;
    // General and start-up.
    t.push_back(Int("start_dlg_show", &P::start_dlg_show, 1));
    t.push_back(Int("use_orveld_pa_cal", &P::use_orveld_pa_cal, 1));
    t.push_back(Int("ShowGpCounter", &P::ShowGpCounter, 0));
    t.push_back(Int("dpp_update_dlg_show", &P::dpp_update_dlg_show, 1));
    // Files and folders.
    t.push_back(Txt("spectra_directory", &P::spectra_directory, ""));
    t.push_back(Txt("library_directory", &P::library_directory, ""));
    t.push_back(Txt("library_file", &P::library_file, "*.lib"));
    t.push_back(Txt("m_strSpectrumTemplateFile", &P::m_strSpectrumTemplateFile, "*.mca"));
    t.push_back(Int("library_autoload", &P::library_autoload, 0));
    t.push_back(Int("library_show", &P::library_show, 0));
    t.push_back(Dbl("library_sens", &P::library_sens, "10.0"));
    t.push_back(Dbl("peak_search_sens", &P::peak_search_sens, "5.0"));
    // Display, link, analysis and presets.
    t.push_back(Int("update_interval", &P::update_interval, 1000));
    t.push_back(Int("com_port", &P::com_port, 1));
    t.push_back(Int("baud_rate", &P::baud_rate, 115200));
    t.push_back(Int("background_channels", &P::background_channels, 1));
    t.push_back(Int("group", &P::group, 0));
    t.push_back(Int("gain_index", &P::gain_index, 2));
    t.push_back(Int("threshold", &P::threshold, 0));
    t.push_back(Int("live_mode", &P::live_mode, 0));
    t.push_back(Int("absolute_peak", &P::absolute_peak, 0));
    t.push_back(Int("good_peak_level", &P::good_peak_level, 100));
    t.push_back(Int("peak_width", &P::peak_width, 5));
    t.push_back(Int("scale_type", &P::scale_type, 0));
    t.push_back(Int("smooth_kind", &P::smooth_kind, 0));
    t.push_back(Int("m_nCalibEquationType", &P::m_nCalibEquationType, 1));
    t.push_back(Int("m_nFWHMCalcMethod", &P::m_nFWHMCalcMethod, 0));
    t.push_back(Int("m_nFWHMNoSmooths", &P::m_nFWHMNoSmooths, 0));
    t.push_back(Int("m_nCentroidCalcMethod", &P::m_nCentroidCalcMethod, 0));
    t.push_back(Int("m_nAcquireMode", &P::m_nAcquireMode, 0));
    t.push_back(Int("m_nPresetMode", &P::m_nPresetMode, 0));
    t.push_back(Int("m_nSpTotalCts", &P::m_nSpTotalCts, 1000));
    t.push_back(Int("m_nSpChanCts", &P::m_nSpChanCts, 1000));
    t.push_back(Int("m_nSpChanPosition", &P::m_nSpChanPosition, 128));
    // Window placement and positions.
    t.push_back(Int("placement_flags", &P::placement_flags, 0));
    t.push_back(Int("placement_show", &P::placement_show, 5));
    t.push_back(PosW("placement_left", &P::placement_left, 1200));
    t.push_back(PosH("placement_top", &P::placement_top, 1200));
    t.push_back(PosW("placement_right", &P::placement_right, 8500));
    t.push_back(PosH("placement_bottom", &P::placement_bottom, 8500));
    t.push_back(PosH("top_split", &P::top_split, 5000));
    t.push_back(PosW("left_split", &P::left_split, 5500));
    t.push_back(PosW("lib_list_width", &P::lib_list_width, 1500));
    t.push_back(PosH("lib_list_height", &P::lib_list_height, 3000));
    // Each dialog adds a vertical position scaled by the screen height and a horizontal one scaled
    // by the width, both defaulting to 3000, that is 30 % of the screen side.
    const struct {
        const char* window;
        int P::*vpos;
        int P::*hpos;
    } windows[] = {
        {"spectra_list", &P::spectra_list_vpos, &P::spectra_list_hpos},
        {"roi_list", &P::roi_list_vpos, &P::roi_list_hpos},
        {"roi_dlg", &P::roi_dlg_vpos, &P::roi_dlg_hpos},
        {"calibrate_dlg", &P::calibrate_dlg_vpos, &P::calibrate_dlg_hpos},
        {"acq_setup_dlg", &P::acq_setup_dlg_vpos, &P::acq_setup_dlg_hpos},
        {"com_dlg", &P::com_dlg_vpos, &P::com_dlg_hpos},
        {"lib_list", &P::lib_list_vpos, &P::lib_list_hpos},
        {"expression_dlg", &P::expression_dlg_vpos, &P::expression_dlg_hpos},
        {"peak_search_dlg", &P::peak_search_dlg_vpos, &P::peak_search_dlg_hpos},
        {"notes_dlg", &P::notes_dlg_vpos, &P::notes_dlg_hpos},
        {"view_spectra_dlg", &P::view_spectra_dlg_vpos, &P::view_spectra_dlg_hpos},
        {"user_prefs_dlg", &P::user_prefs_dlg_vpos, &P::user_prefs_dlg_hpos},
    };
    for (const auto& w : windows) {
        const std::string base = w.window;
        // The helper gets an empty name because the name is built from the window base: "roi_dlg"
        // yields roi_dlg_vpos and roi_dlg_hpos.
        SettingDesc v = PosH("", w.vpos, 3000);
        v.name = base + "_vpos";
        t.push_back(v);
        SettingDesc h = PosW("", w.hpos, 3000);
        h.name = base + "_hpos";
        t.push_back(h);
    }
    // Switches.
    t.push_back(Int("save_on_exit", &P::save_on_exit, 1));
    t.push_back(Int("load_calibration", &P::load_calibration, 1));
    t.push_back(Int("load_roi", &P::load_roi, 1));
    t.push_back(Int("auto_connect", &P::auto_connect, 0));
    t.push_back(Int("auto_update", &P::auto_update, 1));
    t.push_back(Int("calibrate_enable", &P::calibrate_enable, 1));
    t.push_back(Int("show_roi", &P::show_roi, 1));
    t.push_back(Int("show_all_roi", &P::show_all_roi, 1));
    // Plot.
    t.push_back(Int("plot_grid_style", &P::plot_grid_style, 0));
    t.push_back(Int("plot_grid_color", &P::plot_grid_color, 0x804000));
    t.push_back(Int("plot_horz_cells", &P::plot_horz_cells, 8));
    t.push_back(Int("plot_vert_cells", &P::plot_vert_cells, 6));
    t.push_back(Int("plot_grid_enable", &P::plot_grid_enable, 0));
    t.push_back(Int("plot_ticks_enable", &P::plot_ticks_enable, 1));
    t.push_back(Int("plot_background_color", &P::plot_background_color, 0xFFFFFF));
    t.push_back(Int("plot_fill_color", &P::plot_fill_color, 0x0000FF));
    t.push_back(Int("plot_fill_enable", &P::plot_fill_enable, 1));
    t.push_back(Int("plot_roi_color", &P::plot_roi_color, 0xFF0000));
    t.push_back(Int("plot_roi_select_color", &P::plot_roi_select_color, 0xFFFF00));
    t.push_back(Int("plot_autoscale", &P::plot_autoscale, 0));
    // Spectrum styles of the ten list slots.
    for (int slot = 0; slot < kSpectrumStyleSlots; ++slot)
        AddStyle(t, "spectrum" + std::to_string(slot), slot);
    // Automatic calibration.
    t.push_back(Txt("AutoCalUnits", &P::AutoCalUnits, "keV"));
    t.push_back(Txt("AutoCalValue", &P::AutoCalValue, "5.89"));
    t.push_back(Txt("AutoCalValue2", &P::AutoCalValue2, "6.49"));
    t.push_back(Int("AutoCalMethod", &P::AutoCalMethod, 0));
    // Repeat measurement and threshold tuning.
    t.push_back(Flag("RepeatMeasEnable", &P::RepeatMeasEnable, 0));
    t.push_back(Int("RepeatMeasLoops", &P::RepeatMeasLoops, 0));
    t.push_back(Int("SpectrumResStartInt", &P::SpectrumResStartInt, 0));
    t.push_back(Dbl("RepeatMeasDelay", &P::RepeatMeasDelay, "1"));
    t.push_back(Txt("RepeatMeasDirectory", &P::RepeatMeasDirectory, ""));
    t.push_back(Txt("RepeatMeasFilename", &P::RepeatMeasFilename, ""));
    t.push_back(Int("MaxSlowThreshVal", &P::MaxSlowThreshVal, 0));
    t.push_back(Flag("SlowThreshUseUpperCountFilter", &P::SlowThreshUseUpperCountFilter, 0));
    t.push_back(Dbl("LowGain", &P::LowGain, "10.00"));
    t.push_back(Dbl("HighGain", &P::HighGain, "210.00"));
    t.push_back(Dbl("FastThreshMult", &P::FastThreshMult, "1.3"));
    t.push_back(Dbl("FastThreshDeltaMult", &P::FastThreshDeltaMult, "0"));
    t.push_back(Dbl("SlowThreshMult", &P::SlowThreshMult, "1.1"));
    t.push_back(Dbl("SlowThreshDeltaMult", &P::SlowThreshDeltaMult, "0"));
    t.push_back(Flag("UseAutoThreshScaling", &P::UseAutoThreshScaling, 0));
    t.push_back(Flag("AutoThreshScaleDataOK", &P::AutoThreshScaleDataOK, 0));
    // Oscilloscope.
    t.push_back(Flag("ScopeAutoReArm", &P::ScopeAutoReArm, 0));
    t.push_back(Txt("strAnalogOutTxt", &P::strAnalogOutTxt, "1"));
    t.push_back(Txt("strInputOffsetTxt", &P::strInputOffsetTxt, "0"));
    t.push_back(Txt("strOutputOffsetTxt", &P::strOutputOffsetTxt, "0"));
    t.push_back(Txt("strTriggerSourceTxt", &P::strTriggerSourceTxt, "1"));
    // Device and link.
    t.push_back(Flag("DppPrintConfig", &P::DppPrintConfig, 0));
    t.push_back(Int("device_type", &P::device_type, 0));
    t.push_back(Int("data_refresh", &P::data_refresh, 1000));
    t.push_back(Flag("DppForceHwCfgByFile", &P::DppForceHwCfgByFile, 0));
    t.push_back(Int("SCAEnabled", &P::SCAEnabled, 0));
    t.push_back(Int("SockAddr", &P::SockAddr, kDefaultSockAddr));
    t.push_back(LowByte("CurrentInterface", &P::CurrentInterface, 1));
    t.push_back(Int("ComPort", &P::ComPort, 1));
    // The style of every spectrum from the eleventh on.
    AddStyle(t, "common_defaults", kCommonStyleSlot);
    t.push_back(Int("SendCoarseFineGain", &P::SendCoarseFineGain, 0));
    return t;
}

// A function-local static, so the source exists before any use of the table, whatever order
// statics in other files are set up in.
std::function<CStyleFields(int)>& StyleFieldsSource()
{
    static std::function<CStyleFields(int)> source;
    return source;
}

// The fields of a style slot; false without a source.
bool StyleOf(int slot, CStyleFields& fields)
{
    const auto& source = StyleFieldsSource();
    if (!source)
        return false;
    fields = source(slot);
    // All three field pointers must be set; a slot the source leaves incomplete is skipped like a
    // missing source.
    return fields.width && fields.color && fields.tag;
}

int Screen(const SettingDesc& d, int w, int h)
{
    // Any kind other than PositionW is treated as height, so only position kinds should reach
    // this.
    return d.kind == SettingKind::PositionW ? w : h;
}

} // namespace

void SetStyleFieldsSource(std::function<CStyleFields(int slot)> source)
{
    StyleFieldsSource() = std::move(source);
}

const std::vector<SettingDesc>& SettingsTable()
{
    // Built once, on the first call; static initialisation makes one thread build it, and entry
    // addresses stay valid for the program's life.
    static const std::vector<SettingDesc> table = BuildTable();
    return table;
}

const SettingDesc* FindSetting(const std::string& name)
{
    // A linear search by exact, case-sensitive name; null when no entry has it.
    for (const SettingDesc& d : SettingsTable()) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

int PositionToPixels(int stored, int screen)
{
    // A zero or negative screen size gives 0 for every position, in either direction.
    if (screen <= 0)
        return 0;
    // Product and sum wrap in 32 bits; the result is read as signed and
    // divided truncating towards zero.
    const std::uint32_t sum = static_cast<std::uint32_t>(stored) * static_cast<std::uint32_t>(screen) + 5000u;
    // Rounds to the nearest by adding half of 10000. Stored 1200 on a 1920-pixel screen gives
    // (2304000 + 5000) / 10000 = 230 pixels.
    return static_cast<std::int32_t>(sum) / 10000;
}

int PixelsToPosition(int pixels, int screen)
{
    if (screen <= 0)
        return 0;
    // Rounds to the nearest by adding half the screen. 230 pixels on 1920 gives (2300000 + 960) /
    // 1920 = 1198, so a load and save can shift a stored 1200 to 1198.
    const std::uint32_t sum = static_cast<std::uint32_t>(pixels) * 10000u + static_cast<std::uint32_t>(screen / 2);
    return static_cast<int>(sum / static_cast<std::uint32_t>(screen));
}

void LoadSetting(CSProfile& p, const SettingDesc& d, int screenWidth, int screenHeight)
{
    // Style entries return early; while no source is installed their fields stay as they are.
    if (d.styleSlot >= 0) {
        CStyleFields s;
        if (!StyleOf(d.styleSlot, s))
            return;
        switch (d.styleField) {
        case StyleField::Width:
            *s.width = p.GetInt(d.name, *s.width);
            break;
        case StyleField::Color:
            *s.color = static_cast<COLORREF>(p.GetInt(d.name, static_cast<int>(*s.color)));
            break;
        case StyleField::Tag:
            *s.tag = p.GetString(d.name, *s.tag);
            break;
        }
        return;
    }
    switch (d.kind) {
    case SettingKind::Int:
        p.*d.intMember = p.GetInt(d.name, d.intDefault);
        break;
    case SettingKind::Flag:
        // Any nonzero stored value becomes 1.
        p.*d.byteMember = p.GetInt(d.name, d.intDefault) != 0 ? 1 : 0;
        break;
    case SettingKind::LowByte:
        // Keeps only the low byte: a stored 257 becomes 1, and -1 becomes 255.
        p.*d.byteMember = static_cast<BYTE>(p.GetInt(d.name, d.intDefault) & 0xFF);
        break;
    case SettingKind::Double:
        // strtod stops at the first character it cannot use, and gives 0.0 for text with no number
        // at its start.
        p.*d.doubleMember = std::strtod(p.GetString(d.name, d.textDefault).c_str(), nullptr);
        break;
    case SettingKind::Text:
        p.*d.textMember = p.GetString(d.name, d.textDefault);
        break;
    case SettingKind::PositionW:
    case SettingKind::PositionH:
        // Reads the stored fraction, then scales it by the screen side the kind chooses.
        p.*d.intMember = PositionToPixels(p.GetInt(d.name, d.intDefault), Screen(d, screenWidth, screenHeight));
        break;
    }
}

void SaveSetting(CSProfile& p, const SettingDesc& d, int screenWidth, int screenHeight)
{
    if (d.styleSlot >= 0) {
        CStyleFields s;
        if (!StyleOf(d.styleSlot, s))
            return;
        switch (d.styleField) {
        case StyleField::Width:
            p.WriteInt(d.name, *s.width);
            break;
        case StyleField::Color:
            p.WriteInt(d.name, static_cast<int>(*s.color));
            break;
        case StyleField::Tag:
            p.WriteString(d.name, *s.tag);
            break;
        }
        return;
    }
    switch (d.kind) {
    case SettingKind::Int:
        p.WriteInt(d.name, p.*d.intMember);
        break;
    case SettingKind::Flag:
        p.WriteInt(d.name, p.*d.byteMember != 0 ? 1 : 0);
        break;
    case SettingKind::LowByte:
        // Writes the byte as 0..255, so a value that loaded as -1 is saved as 255.
        p.WriteInt(d.name, p.*d.byteMember);
        break;
    case SettingKind::Double: {
        char text[64];
        // %g keeps six significant digits: 210.0 is written "210" and 1.23456789 as "1.23457".
        std::snprintf(text, sizeof text, "%g", p.*d.doubleMember);
        p.WriteString(d.name, text);
        break;
    }
    case SettingKind::Text:
        p.WriteString(d.name, p.*d.textMember);
        break;
    case SettingKind::PositionW:
    case SettingKind::PositionH:
        // Converts the pixels back to 1/10000 of the screen size passed to Save, which may differ
        // from the one used at Load.
        p.WriteInt(d.name, PixelsToPosition(p.*d.intMember, Screen(d, screenWidth, screenHeight)));
        break;
    }
}
