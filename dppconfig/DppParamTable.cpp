/*
 * Holds the 60 descriptive rows of the DPP parameters and the functions built on them.
 * InitDppParamTable copies each row into an entry through SetDppParamEntry, which also wipes that
 * entry's editing state. Compile-time checks that every key has four characters and that no two
 * keys match ignoring case let the lookups work on one 32-bit word per key: the any-case lookup
 * probes a hash table built on its first call, and the exact lookup checks its answer byte for
 * byte. The number-edit checks read a text's form with ReadForm and weigh it against the row's
 * range.
 */
#include "dppconfig/DppParamTable.h"

#include "dppconfig/DppParamInfo.h"
#include "res/resource.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {
// Short names for the control kinds, so each row stays compact.
constexpr int C = PARAM_COMBO;
constexpr int E = PARAM_EDIT;
constexpr int CE = PARAM_COMBO | PARAM_EDIT;
} // namespace

// The row array is sized 60 literally; this ties it to DPP_PARAM_COUNT.
static_assert(DPP_PARAM_COUNT == 60);

namespace {
// Every key is exactly this long; the four-byte reads of the lookups depend on it.
constexpr std::size_t kDppKeyLength = 4;
} // namespace

// Descriptions, units and limits are the table's own texts; the command
// descriptions of configuration texts differ in places and stay apart. The
// ranges follow the limits, or, where there are none, the number form of
// the row's combo placeholder ("###.###": 0 to 999.999); the pages narrow
// them where the device narrows the limits.
constexpr std::array<DppParamRow, 60> kDppParamRows = {{
    {"RESC", IDC_RESC_COMBO, 0, C, PAGE_FILE, "Reset Configuration", "", ""},
    {"CLCK", IDC_CLCK_COMBO, 0, C, PAGE_SHAPING, "20MHz/80MHz", "", ""},
    {"TPEA", 0, IDC_TPEA_EDIT, E, PAGE_SHAPING, "Peaking Time", "uS",
     "0.8-102.4uS (CLK=20MHz); 0.2-25.6uS (80MHz); 0.2-102.4uS (AUTO)", {0.2, 102.4, 3}},
    {"GAIF", 0, IDC_GAIF_EDIT, E, PAGE_GAINPZ, "Fine Gain", "x", "0.750-1.250", {0.75, 1.25, 6}},
    {"GAIN", 0, IDC_GAIN_EDIT, E, PAGE_GAINPZ, "Total Gain (Analog * Fine)", "x", "0.75 to 150", {0.75, 150, 4}},
    {"RESL", IDC_RESL_COMBO, IDC_RESL_EDIT, CE, PAGE_GAINPZ, "Reset Lockout", "uS", "1 to 3226uS", {1, 3226, 0}},
    {"TFLA", 0, IDC_TFLA_EDIT, E, PAGE_SHAPING, "Flat Top", "uS", "0 to 51.2uS", {0, 51.2, 3}},
    {"TPFA", IDC_TPFA_COMBO, 0, C, PAGE_SHAPING, "Fast Peaking Time", "", ""},
    {"PURE", IDC_PURE_COMBO, IDC_PURE_EDIT, CE, PAGE_SHAPING, "PUR Interval On/Off", "uS", "", {0, 999.999, 3}},
    {"SCTC", IDC_SCTC_COMBO, IDC_SCTC_EDIT, CE, PAGE_SHAPING, "Scintillator Time Constant", "nS", "",
     {0, 9999, 0}},
    {"RTDE", IDC_RTDE_COMBO, 0, C, PAGE_SHAPING, "RTD On/Off", "", ""},
    {"MCAS", IDC_MCAS_COMBO, 0, C, PAGE_MCA, "MCA Source", "", ""},
    {"MCAC", IDC_MCAC_COMBO, 0, C, PAGE_MCA, "MCA/MCS Channels", "", ""},
    {"SOFF", IDC_SOFF_COMBO, IDC_SOFF_EDIT, CE, PAGE_MCA, "Set Spectrum Offset", "CH",
     "+/- Channels. +0.25=+1/4 channel (higher energy)", {-9999.999, 9999.999, 3}},
    {"AINP", IDC_AINP_COMBO, 0, C, PAGE_GAINPZ, "Analog Input Pos/Neg", "", ""},
    {"INOF", IDC_INOF_COMBO, IDC_INOF_EDIT, CE, PAGE_GAINPZ, "Input Offset", "mV", "-2047 to +2047mV", {-2047, 2047, 0}},
    {"GAIA", IDC_GAIA_COMBO, 0, C, PAGE_GAINPZ, "Coarse Gain", "", ""},
    {"CUSP", IDC_CUSP_COMBO, IDC_CUSP_EDIT, CE, PAGE_SHAPING, "Non-Trapezoidal Shaping", "%", "-99 to +99%",
     {-99, 99, 0}},
    {"PURS", IDC_PURS_COMBO, IDC_PURS_EDIT, CE, PAGE_SHAPING, "Secondary PUR", "nS", "", {0, 9999, 0}},
    {"PDMD", IDC_PDMD_COMBO, 0, C, PAGE_MCA, "Peak Detect Mode (Min/Max)", "", ""},
    {"THSL", 0, IDC_THSL_EDIT, E, PAGE_MCA, "Slow Threshhold", "%", "0 to 24.9% with 8 to bit precision (256 => 25%)",
     {0, 24.9, 3}},
    {"TLLD", IDC_TLLD_COMBO, IDC_TLLD_EDIT, CE, PAGE_MCA, "Low Level Discriminator", "CH", "", {0, 9999, 0}},
    {"THFA", 0, IDC_THFA_EDIT, E, PAGE_SHAPING, "Fast Threshold", "", "0 to 255.93", {0, 255.93, 3}},
    {"DACO", IDC_DACO_COMBO, IDC_DACO_EDIT, CE, PAGE_MISC, "DAC Output", "", "1 to 8", {1, 8, 0}},
    {"DACF", 0, IDC_DACF_EDIT, E, PAGE_MISC, "DAC Offset", "mV", "-500 to +499mV", {-500, 499, 0}},
    {"RTDS", 0, IDC_RTDS_EDIT, E, PAGE_SHAPING, "RTD Sensitivity", "%", "0 to 398", {0, 398, 1}},
    {"RTDT", 0, IDC_RTDT_EDIT, E, PAGE_SHAPING, "RTD Threshold", "%", "0 to 49.9", {0, 49.9, 2}},
    {"BLRM", IDC_BLRM_COMBO, 0, C, PAGE_SHAPING, "BLR Mode", "", ""},
    {"BLRD", 0, IDC_BLRD_EDIT, E, PAGE_SHAPING, "BLR Down Correction", "", "0 to 3", {0, 3, 0}},
    {"BLRU", 0, IDC_BLRU_EDIT, E, PAGE_SHAPING, "BLR Up Correction", "", "0 to 3", {0, 3, 0}},
    {"GATE", IDC_GATE_COMBO, 0, C, PAGE_MCA, "Gate Control", "", ""},
    {"AUO1", IDC_AUO1_COMBO, IDC_AUO1_EDIT, CE, PAGE_MISC, "AUX_OUT Selection", "", "1 to 8", {1, 8, 0}},
    {"PRET", IDC_PRET_COMBO, IDC_PRET_EDIT, CE, PAGE_MCA, "Preset Acquisition Time", "S", "0-1677721.5 S",
     {0, 1677721.5, 1}},
    {"PRER", IDC_PRER_COMBO, IDC_PRER_EDIT, CE, PAGE_MCA, "Preset Real Time", "S", "0-4294967.29", {0, 4294967.29, 2}},
    {"PREL", IDC_PREL_COMBO, IDC_PREL_EDIT, CE, PAGE_MCA, "Preset Live Time", "S", "0-4294967.29", {0, 4294967.29, 2}},
    {"PREC", IDC_PREC_COMBO, IDC_PREC_EDIT, CE, PAGE_MCA, "Preset Counts", "cnts", "0-4294967295", {0, 4294967295, 0}},
    {"PRCL", 0, IDC_PRCL_EDIT, E, PAGE_MCA, "Preset Count Low Channel", "", "0-8191", {0, 8191, 0}},
    {"PRCH", 0, IDC_PRCH_EDIT, E, PAGE_MCA, "Preset Count High Channel", "", "0-8191", {0, 8191, 0}},
    {"HVSE", IDC_HVSE_COMBO, IDC_HVSE_EDIT, CE, PAGE_POWER, "HV Set", "V", "0 to 1500V (+HV) or 0 to -1500V (-HV)",
     {-1500, 1500, 0}},
    {"TECS", IDC_TECS_COMBO, IDC_TECS_EDIT, CE, PAGE_POWER, "TEC Set", "K", "0 to 299K", {0, 299, 0}},
    {"PAPZ", IDC_PAPZ_COMBO, IDC_PAPZ_EDIT, CE, PAGE_GAINPZ, "Pole-Zero", "uS", "34.5uS to 8773uS", {34.5, 8773, 1}},
    {"PAPS", IDC_PAPS_COMBO, 0, C, PAGE_POWER, "PreAmp 8.5/5 (N/A)", "V", ""},
    {"SCOE", IDC_SCOE_COMBO, 0, C, PAGE_MISC, "Scope Trigger Edge", "", ""},
    {"SCOT", IDC_SCOT_COMBO, 0, C, PAGE_MISC, "Scope Trigger Position", "%", ""},
    {"SCOG", IDC_SCOG_COMBO, 0, C, PAGE_MISC, "Gain", "", ""},
    {"MCSL", 0, IDC_MCSL_EDIT, E, PAGE_MCA, "MCS Low Channel", "", "0-8191", {0, 8191, 0}},
    {"MCSH", 0, IDC_MCSH_EDIT, E, PAGE_MCA, "MCS High Channel", "", "0-8191", {0, 8191, 0}},
    {"MCST", 0, IDC_MCST_EDIT, E, PAGE_MCA, "MCS Timebase", "S", "multiples of 10mS; up to 655.35S",
     {0, 655.35, 2}},
    {"AUO2", IDC_AUO2_COMBO, IDC_AUO2_EDIT, CE, PAGE_MISC, "AUX_OUT2 Selection", "", "1-8", {1, 8, 0}},
    {"TPMO", IDC_TPMO_COMBO, 0, C, PAGE_MISC, "Test Pulser On/Off", "", ""},
    {"GPED", IDC_GPED_COMBO, 0, C, PAGE_MISC, "G.P. Counter Edge", "", ""},
    {"GPIN", IDC_GPIN_COMBO, IDC_GPIN_EDIT, CE, PAGE_MISC, "G.P. Counter Input", "", "1 to 8", {1, 8, 0}},
    {"GPME", IDC_GPME_COMBO, 0, C, PAGE_MISC, "G.P. Counter Uses MCA_EN?", "", ""},
    {"GPGA", IDC_GPGA_COMBO, 0, C, PAGE_MISC, "G.P. Counter Uses GATE?", "", ""},
    {"GPMC", IDC_GPMC_COMBO, 0, C, PAGE_MISC, "G.P. counter Cleared With MCA Counters?", "", ""},
    {"MCAE", IDC_MCAE_COMBO, 0, C, PAGE_MCA, "MCA Enable", "", ""},
    {"VOLU", IDC_VOLU_COMBO, 0, C, PAGE_MISC, "Speaker On/Off", "", ""},
    {"CON1", IDC_CON1_COMBO, 0, C, PAGE_MISC, "Connector 1", "", ""},
    {"CON2", IDC_CON2_COMBO, 0, C, PAGE_MISC, "Connector 2", "", ""},
    {"BOOT", IDC_BOOT_COMBO, 0, C, PAGE_POWER, "KB7 On At StartUp", "", ""},
}};

namespace {

// Texts are assigned in place: a table set up again (every load) reuses its
// strings, and a text of the same length (as a row set up again mostly
// finds it) is copied over without a new string being made.
void SetText(std::string& text, std::string_view to)
{
    // An empty source is skipped before memcpy, as a string_view's data pointer may be null.
    if (text.size() == to.size()) {
        if (!to.empty())
            std::memcpy(text.data(), to.data(), to.size());
    } else {
        text.assign(to);
    }
}

} // namespace

void SetDppParamEntry(CDppParamInfo& e, std::string_view key, int comboId, int editId, int controlKind, int page,
                      std::string_view description, std::string_view unit, std::string_view limits)
{
    SetText(e.strKey, key);
    e.nComboId = comboId;
    e.nEditId = editId;
    e.nControlKind = controlKind;
    e.nPage = page;
    SetText(e.strDescription, description);
    SetText(e.strUnit, unit);
    SetText(e.strLimits, limits);
    // The editing texts of a previous load are emptied, so a table set up again carries no old
    // values or comments.
    for (std::string* text : {&e.strValue, &e.strEditText, &e.strComboText, &e.strFileComment, &e.strValuesComment}) {
        if (!text->empty())
            text->clear();
    }
    // No combo item is selected and the unit counts as not yet cut from the value.
    e.nComboIndex = -1;
    e.bUnitStripped = 0;
}

void InitDppParamTable(DppParamTable table)
{
    // A short table is filled only as far as it goes; slots past 60 of the hub's 100 are never
    // touched.
    const std::size_t n = std::min(table.size(), kDppParamRows.size());
    for (std::size_t i = 0; i < n; ++i) {
        const DppParamRow& r = kDppParamRows[i];
        SetDppParamEntry(table[i], r.key, r.comboId, r.editId, r.controlKind, r.page, r.description, r.unit,
                         r.limits);
    }
}

// Checked at compile time: every key has four characters, which the fixed four-byte reads of the
// lookups need.
static_assert([] {
    for (const DppParamRow& r : kDppParamRows) {
        if (std::char_traits<char>::length(r.key) != kDppKeyLength)
            return false;
    }
    return true;
}());

// Checked at compile time: no two keys are equal ignoring ASCII case, so the any-case lookup has
// one answer and the exact lookup can build on it.
static_assert([] {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < kDppParamRows.size(); ++i) {
        for (std::size_t j = i + 1; j < kDppParamRows.size(); ++j) {
            bool same = true;
            for (std::size_t k = 0; k < kDppKeyLength; ++k)
                same = same && lower(kDppParamRows[i].key[k]) == lower(kDppParamRows[j].key[k]);
            if (same)
                return false;
        }
    }
    return true;
}());

int FindDppParamIndex(std::string_view key)
{
    // No two keys differ only in case, so the one key a text may be is the
    // one the any-case lookup finds; it is that key when the bytes agree
    // too (four bytes, compared as one word).
    const int i = FindDppParamIndexAnyCase(key);
    if (i < 0)
        return -1;
    // The any-case lookup returns an index only for a four-character text, so four bytes of key
    // are there to read.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, key.data(), kDppKeyLength);
    std::memcpy(&b, kDppParamRows[static_cast<std::size_t>(i)].key, kDppKeyLength);
    // Example: "GAIN" matches its row's bytes and gives 4; "Gain" finds the same row but differs
    // in its bytes, giving -1.
    return a == b ? i : -1;
}

// A file names its keys in any case, and a load looks up every key of it:
// one probe of a table made once, not a comparison with every key.
int FindDppParamIndexAnyCase(std::string_view name)
{
    // Any other length cannot be a key.
    if (name.size() != kDppKeyLength)
        return -1;
    // Packs the four characters, upper-case letters lowered, into one word with the first
    // character in the top byte: "GAIN" and "gain" give the same word.
    auto word = [](std::string_view key) {
        std::uint32_t w = 0;
        for (const char c : key)
            w = (w << 8) | static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return w;
    };
    constexpr std::size_t kSlots = 256; // a power of two, well above the 60 keys
    // Multiplicative hash: the top 8 bits of the wrapped 32-bit product pick one of the 256 slots.
    auto slotOf = [](std::uint32_t w) { return static_cast<std::size_t>((w * 2654435761u) >> 24) & (kSlots - 1); };
    struct KeySlots {
        std::array<std::uint32_t, kSlots> words{};
        std::array<int, kSlots> index{};
    };
    // Built once, on the first call (the language runs a local static's initialiser a single
    // time); later calls only probe.
    static const KeySlots keySlots = [&] {
        KeySlots t;
        t.index.fill(-1);
        for (std::size_t i = 0; i < kDppParamRows.size(); ++i) {
            const std::uint32_t w = word(kDppParamRows[i].key);
            std::size_t s = slotOf(w);
            // Linear probing: a taken slot passes the key on to the next one, wrapping from 255 to
            // 0.
            while (t.index[s] >= 0)
                s = (s + 1) & (kSlots - 1);
            t.words[s] = w;
            t.index[s] = static_cast<int>(i);
        }
        return t;
    }();
    const std::uint32_t w = word(name);
    // The probe stops at the key's word or at an empty slot, whose index -1 is the answer for an
    // unknown name; with 60 keys in 256 slots an empty slot always exists, so the loop ends.
    for (std::size_t s = slotOf(w);; s = (s + 1) & (kSlots - 1)) {
        if (keySlots.index[s] < 0 || keySlots.words[s] == w)
            return keySlots.index[s];
    }
}

DppNumberRange DppParamRange(int index)
{
    // An index out of range gives a zero range, which IsEmpty reports as empty.
    if (index < 0 || index >= static_cast<int>(kDppParamRows.size()))
        return {};
    return kDppParamRows[static_cast<std::size_t>(index)].range;
}

namespace {

// A text of the number form: an optional sign, digits, an optional point
// and digits. Anything else (blanks included) is not one.
struct NumberForm {
    bool ok = false;
    bool negative = false;
    // Counts digits on both sides of the point; decimals counts only those after it.
    int digits = 0;
    int decimals = 0;
    bool point = false;
};

NumberForm ReadForm(const std::string& text)
{
    NumberForm f;
    std::size_t i = 0;
    // At most one sign, and only at the start.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        f.negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++f.digits;
            if (f.point)
                ++f.decimals;
        } else if (c == '.' && !f.point) {
            f.point = true;
        } else {
            // Any other character, a second point or a sign after the start included, ends the
            // read with ok false.
            return f;
        }
    }
    // An empty text, a lone sign or a lone point reads as ok with no digits.
    f.ok = true;
    return f;
}

double ValueOf(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes a leading '-' but not '+', so a plus is skipped first.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    // On a parse error value stays 0; callers reach here only with at least one digit.
    std::from_chars(begin, end, value);
    return value;
}

// The shortest text of a range end ("24.9", "1500").
std::string EndText(double value)
{
    char buf[64];
    // %.10g keeps up to ten significant digits, so the longest range end, 4294967295, prints whole
    // and 24.9 prints without trailing zeros.
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

} // namespace

NumberTextState CheckNumberText(const std::string& text, const DppNumberRange& range)
{
    const NumberForm f = ReadForm(text);
    // Examples for Reset Lockout (1 to 3226, no decimals): "-1" fails on its sign and "1.5" on its
    // point.
    if (!f.ok || (f.negative && range.low >= 0) || (f.point && range.decimals == 0) || f.decimals > range.decimals)
        return NumberTextState::Invalid;
    // No digits yet: empty, "+", "-" or "." may still grow into a number.
    if (f.digits == 0)
        return NumberTextState::Intermediate;
    // Example: with 1 to 3226, "4000" is Invalid; with -2047 to 2047, "-3000" is Invalid.
    const double value = ValueOf(text);
    // More digits only move a value away from zero, on the side its sign
    // says: past the end on that side it cannot come back.
    if ((!f.negative && value > range.high) || (f.negative && value < range.low))
        return NumberTextState::Invalid;
    // Example with 1 to 3226: "0" is Intermediate, since typing on to "05" reaches 5.
    if (value < range.low || value > range.high)
        return NumberTextState::Intermediate;
    return NumberTextState::Acceptable;
}

std::string FixupNumberText(const std::string& text, const DppNumberRange& range)
{
    const NumberForm f = ReadForm(text);
    // A text not of the number form, or a parameter without a range, is handed back as typed.
    if (!f.ok || range.IsEmpty())
        return text;
    // A lone sign or point is dropped, leaving the edit empty.
    if (f.digits == 0)
        return {};
    const double value = ValueOf(text);
    // Example with 1 to 3226: "0" becomes "1" and "5000" becomes "3226".
    if (value < range.low)
        return EndText(range.low);
    if (value > range.high)
        return EndText(range.high);
    return text;
}

std::string NumberRangeText(const DppNumberRange& range)
{
    // Example: the Fine Gain range gives "a number from 0.75 to 1.25".
    return "a number from " + EndText(range.low) + " to " + EndText(range.high);
}
