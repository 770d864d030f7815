/*
 * Models the simulated device's configuration store: a map of four-letter keys to text values,
 * seeded from a table of power-up defaults and limited to the keys the configured model supports.
 * A separate bank of SCA settings is addressed through a selected index. Apply takes a command
 * text of KEY=VALUE items and validates each through Supports and Normalise; gains go through
 * GainStages and a reset through Reset. It then stores what was accepted and reports the first
 * failure code, the rejected items and the changed keys. Readback answers a query text with the
 * stored values. Reset runs at construction and again on an accepted RESC.
 */
#include "sim/DeviceConfig.h"

#include "device/DppConstants.h"
#include "sim/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Selects how Normalise checks and reformats a value of a table key.
enum class Rule {
    Text,      // any non-empty text
    Number,    // a number in [lo, hi] printed with `format`; "OFF" when offAllowed
    Channels,  // 256, 512, ... 8192
    OnOff,     // ON or OFF
    Reset,     // a reset command
    Gain,      // a gain of the model's amplifier (GainStages)
};

struct KeyInfo {
    const char* key;
    const char* value;   // default
    Rule rule;
    const char* format;
    double lo;
    double hi;
    bool offAllowed;
};

// The firmware's settings with their power-up values. Model-specific
// defaults are patched in Reset().
const KeyInfo kKeys[] = {
    {"RESC", "OFF", Rule::Reset, nullptr, 0, 0, false},
    {"CLCK", "80", Rule::Text, nullptr, 0, 0, false},
    {"TPEA", "4.800", Rule::Number, "%.3f", 0.05, 102.4, false},
    {"GAIF", "1.000", Rule::Gain, nullptr, 0, 0, false},
    {"GAIN", "20.000", Rule::Gain, nullptr, 0, 0, false},
    {"RESL", "102.4", Rule::Number, "%.1f", 1, 13107.2, true},
    {"TFLA", "0.800", Rule::Number, "%.3f", 0, 51.2, false},
    {"TPFA", "100", Rule::Text, nullptr, 0, 0, false},
    {"PURE", "ON", Rule::Text, nullptr, 0, 0, false},
    {"SCTC", "OFF", Rule::Text, nullptr, 0, 0, false},
    {"RTDE", "OFF", Rule::OnOff, nullptr, 0, 0, false},
    {"MCAS", "NORM", Rule::Text, nullptr, 0, 0, false},
    {"MCAC", "1024", Rule::Channels, nullptr, 0, 0, false},
    {"SOFF", "OFF", Rule::Number, "%.2f", -8191, 8191, true},
    {"AINP", "POS", Rule::Text, nullptr, 0, 0, false},
    {"INOF", "DEF", Rule::Text, nullptr, 0, 0, false},
    {"GAIA", "1", Rule::Gain, nullptr, 0, 0, false},
    {"CUSP", "0", Rule::Number, "%.0f", -99, 99, true},
    {"PURS", "OFF", Rule::Text, nullptr, 0, 0, false},
    {"PDMD", "NORM", Rule::Text, nullptr, 0, 0, false},
    {"THSL", "1.953", Rule::Number, "%.3f", 0, 25, false},
    {"TLLD", "OFF", Rule::Number, "%.0f", 0, 8191, true},
    {"THFA", "12.00", Rule::Number, "%.2f", 0, 511.93, false},
    {"DACO", "SHAPED", Rule::Text, nullptr, 0, 0, false},
    {"DACF", "50", Rule::Number, "%.0f", -500, 499, false},
    {"RTDS", "0", Rule::Number, "%.0f", 0, 398, false},
    {"RTDT", "0.00", Rule::Number, "%.2f", 0, 49.9, false},
    {"BLRM", "1", Rule::Text, nullptr, 0, 0, false},
    {"BLRD", "3", Rule::Number, "%.0f", 0, 3, false},
    {"BLRU", "0", Rule::Number, "%.0f", 0, 3, false},
    {"GATE", "OFF", Rule::Text, nullptr, 0, 0, false},
    {"AUO1", "ICR", Rule::Text, nullptr, 0, 0, false},
    {"PRET", "OFF", Rule::Number, "%.1f", 0, 1677721.5, true},
    {"PRER", "OFF", Rule::Number, "%.2f", 0, 4294967.29, true},
    {"PREL", "OFF", Rule::Number, "%.2f", 0, 4294967.29, true},
    {"PREC", "OFF", Rule::Number, "%.0f", 0, 4294967295.0, true},
    {"PRCL", "0", Rule::Number, "%.0f", 0, 8191, false},
    {"PRCH", "8191", Rule::Number, "%.0f", 0, 8191, false},
    {"HVSE", "OFF", Rule::Number, "%.0f", -1500, 1500, true},
    {"TECS", "220", Rule::Number, "%.0f", 0, 299, true},
    {"PAPZ", "OFF", Rule::Number, "%.1f", 34.5, 8773, true},
    {"PAPS", "8.5", Rule::Text, nullptr, 0, 0, false},
    {"SCOE", "RI", Rule::Text, nullptr, 0, 0, false},
    {"SCOT", "50", Rule::Number, "%.0f", -100, 100, false},
    {"SCOG", "1", Rule::Text, nullptr, 0, 0, false},
    {"MCSL", "1", Rule::Number, "%.0f", 0, 8191, false},
    {"MCSH", "8191", Rule::Number, "%.0f", 0, 8191, false},
    {"MCST", "0.10", Rule::Number, "%.2f", 0.01, 655.35, false},
    {"AUO2", "ICR", Rule::Text, nullptr, 0, 0, false},
    {"TPMO", "OFF", Rule::Text, nullptr, 0, 0, false},
    {"GPED", "RI", Rule::Text, nullptr, 0, 0, false},
    {"GPIN", "AUX1", Rule::Text, nullptr, 0, 0, false},
    {"GPME", "ON", Rule::OnOff, nullptr, 0, 0, false},
    {"GPGA", "ON", Rule::OnOff, nullptr, 0, 0, false},
    {"GPMC", "ON", Rule::OnOff, nullptr, 0, 0, false},
    {"MCAE", "OFF", Rule::OnOff, nullptr, 0, 0, false},
    {"VOLU", "OFF", Rule::OnOff, nullptr, 0, 0, false},
    {"CON1", "DAC", Rule::Text, nullptr, 0, 0, false},
    {"CON2", "AUXOUT2", Rule::Text, nullptr, 0, 0, false},
    {"BOOT", "ON", Rule::OnOff, nullptr, 0, 0, false},
    // Keys outside the parameter table.
    {"RTDD", "OFF", Rule::Number, "%.0f", 0, 255, true},
    {"RTDW", "OFF", Rule::Number, "%.0f", 0, 255, true},
    {"AU34", "0", Rule::Text, nullptr, 0, 0, false},
};

// The keys an OrvelD knows; every other processor knows the whole table
// less the conditional keys below.
const char* const kOrvelDKeys[] = {
    "RESC", "PURE", "MCAS", "MCAC", "SOFF", "GAIA", "PDMD", "THSL", "TLLD", "GATE",
    "AUO1", "PRER", "PREL", "PREC", "PRCL", "PRCH", "SCOE", "SCOT", "SCOG", "MCSL",
    "MCSH", "MCST", "AUO2", "GPED", "GPIN", "GPME", "GPGA", "GPMC", "MCAE",
};

// A linear search of the table. It returns null for unknown keys and for the SCA keys, which the
// table does not list.
const KeyInfo* Find(const std::string& key)
{
    for (const auto& k : kKeys)
        if (key == k.key)
            return &k;
    return nullptr;
}

bool IsGainKey(const std::string& key)
{
    return key == "GAIA" || key == "GAIF" || key == "GAIN";
}

bool IsScaKey(const std::string& key)
{
    // The SCA keys live outside kKeys, in the m_sca fields, and are handled separately everywhere.
    return key == "SCAW" || key == "SCAI" || key == "SCAL" || key == "SCAH" || key == "SCAO";
}

// The leading number of a text ("4.8US" -> 4.8); false when there is none.
bool LeadingNumber(const std::string& text, double& value)
{
    // strtod reads a numeric prefix. "OFF" leaves end at begin and gives false, and an infinite or
    // NaN result is refused.
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin && std::isfinite(value);
}

std::string ValueText(const char* format, double v)
{
    char buf[64];
    // The format comes from the table or is a fixed "%.0f"; snprintf cuts the text at 63
    // characters.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

DeviceConfig::DeviceConfig(const ConfigTraits& traits)
    : m_traits(traits), m_gain(GainStages::ForModel(traits.model, traits.extendedGain))
{
    // Runs in the body, after m_gain has been built, because Reset picks the default gain from the
    // model's gain steps.
    Reset();
}

void DeviceConfig::Reset()
{
    // Clearing first means keys the model lacks get no entry at all, and Get returns "" for them.
    m_values.clear();
    for (const auto& k : kKeys)
        if (Supports(k.key))
            m_values[k.key] = k.value;
    const int m = m_traits.model;
    // Patches only keys the model supports. HVSE on a model without it stays absent.
    auto set = [&](const char* key, const char* value) {
        if (Supports(key))
            m_values[key] = value;
    };
    // The usual total gain that selects the default coarse step below. VN2 uses 10, TQ4X uses 25,
    // and TQ4G and WK5 take their second gain step directly.
    double total = 20.0;
    switch (m) {
    case MODEL_VN2:
        set("CLCK", "20");
        set("TPEA", "6.400");
        set("HVSE", "-500");
        set("TECS", "OFF");
        total = 10.0;
        break;
    case MODEL_TQ4G:
    case MODEL_WK5:
        set("CLCK", "20");
        set("TPEA", "1.000");
        total = m_gain.steps[1];
        break;
    case MODEL_TQ4X:
        set("HVSE", "-110");
        total = 25.0;
        break;
    default:
        if (m_traits.kb7)
            set("HVSE", "180");
        break;
    }
    // The step nearest the model's usual total, with a fine gain of 1: the
    // three gains agree to the last digit. (The OrvelD's coarse step is its
    // input range, the first.)
    GainStages::Setting gain;
    // Only for models whose gain has total and fine parts. ForTotal picks the step, and FromParts
    // combines it with a fine gain of 1.0. If FromParts fails, the three gains keep their table
    // text. A null change list means nothing is reported.
    if (m_gain.totalAndFine && m_gain.FromParts(m_gain.ForTotal(total).step, 1.0, gain))
        StoreGain(gain, nullptr);
    m_scaWidth = "100";
    m_scaIndex = 1;
    // Every SCA starts with low 0, high 1023 and output OFF; the width is 100 and SCA 1 is
    // selected.
    for (int i = 0; i < kScaCount; ++i) {
        m_scaLow[i] = "0";
        m_scaHigh[i] = "1023";
        m_scaOut[i] = "OFF";
    }
}

bool DeviceConfig::Supports(const std::string& key) const
{
    const int m = m_traits.model;
    // An OrvelD supports exactly the keys of kOrvelDKeys: no SCA keys and none of the conditions
    // below.
    if (m == MODEL_ORVELD) {
        for (const char* k : kOrvelDKeys)
            if (key == k)
                return true;
        return false;
    }
    if (IsScaKey(key))
        return true;
    // For other models the SCA keys are supported, keys outside the table are not, and table keys
    // pass unless one of the conditions below excludes them.
    if (!Find(key))
        return false;
    const bool k = m_traits.kb7;
    if (key == "HVSE") return m == MODEL_VN2 || k;
    if (key == "PAPS") return m != MODEL_TQ4G && m != MODEL_WK5;
    if (key == "TECS") return m == MODEL_VN2 || m == MODEL_TQ4X || (m == MODEL_TQ4 && k);
    if (key == "VOLU") return m == MODEL_VN2;
    if (key == "CON1" || key == "CON2") return m != MODEL_TQ4 && m != MODEL_TQ4X;
    if (key == "INOF") return m != MODEL_TQ4G && m != MODEL_WK5;
    if (key == "BOOT" || key == "GATE" || key == "PURS") return m == MODEL_TQ4 || m == MODEL_TQ4X;
    if (key == "PAPZ") return m == MODEL_VN2 || (m == MODEL_TQ4 && m_traits.tq4BoardB);
    if (key == "SCTC") return m == MODEL_TQ4G || m == MODEL_WK5;
    // PREL appears only in kOrvelDKeys, so only an OrvelD, handled above, supports it.
    if (key == "PREL") return false;
    if (key == "AU34") return m == MODEL_VN2;
    return true;
}

std::string DeviceConfig::Get(const std::string& key) const
{
    if (IsScaKey(key))
        return Supports(key) ? ScaValue(key) : std::string();
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

void DeviceConfig::SetInternal(const std::string& key, const std::string& value)
{
    // Writes without Normalise. Unsupported keys and SCA keys are ignored.
    if (Supports(key) && !IsScaKey(key))
        m_values[key] = value;
}

double DeviceConfig::Number(const std::string& key, double offValue) const
{
    double v = 0;
    // A value without a leading number, such as "OFF" or "", gives offValue: TLLD=OFF gives
    // offValue, while TPEA=4.800 gives 4.8.
    return LeadingNumber(Get(key), v) ? v : offValue;
}

std::string DeviceConfig::ScaValue(const std::string& key) const
{
    // i is the zero-based index of the selected SCA. Width and index are shared by all SCAs; low,
    // high and output belong to each SCA. Any other key, meaning SCAO, reads the output.
    const int i = m_scaIndex - 1;
    if (key == "SCAW") return m_scaWidth;
    if (key == "SCAI") return std::to_string(m_scaIndex);
    if (key == "SCAL") return m_scaLow[i];
    if (key == "SCAH") return m_scaHigh[i];
    return m_scaOut[i];
}

std::vector<DeviceConfig::Item> DeviceConfig::SplitItems(const std::string& text)
{
    std::vector<Item> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t semi = text.find(';', pos);
        if (semi == std::string::npos)
            semi = text.size();  // a last item without ';' still counts
        const std::string item = Trim(text.substr(pos, semi - pos));
        pos = semi + 1;
        // Blank items, as in ";;", are skipped.
        if (item.empty())
            continue;
        const std::size_t eq = item.find('=');
        Item it;
        // Keys and values are trimmed and upper-cased: " tpea = 4.8us" becomes key TPEA and value
        // 4.8US.
        it.key = Upper(Trim(item.substr(0, eq)));
        it.value = eq == std::string::npos ? std::string() : Upper(Trim(item.substr(eq + 1)));
        if (eq == std::string::npos)
            it.value = "\x01";  // marks an item without '=': malformed
        items.push_back(it);
    }
    return items;
}

bool DeviceConfig::Normalise(const std::string& key, const std::string& value,
                             std::string& out) const
{
    // Every key rejects an empty value, as in "TPEA=".
    if (value.empty())
        return false;
    if (key == "SCAI") {
        double v = 0;
        // SCAI takes only a whole number from 1 to kScaCount, so "2.5" fails.
        if (!LeadingNumber(value, v) || v < 1 || v > kScaCount || v != std::floor(v))
            return false;
        out = ValueText("%.0f", v);
        return true;
    }
    if (key == "SCAL" || key == "SCAH") {
        double v = 0;
        if (!LeadingNumber(value, v) || v < 0 || v > 8191)
            return false;
        // Low and high are floored: "100.7" is stored as "100".
        out = ValueText("%.0f", std::floor(v));
        return true;
    }
    if (key == "SCAO") {
        if (value == "OFF") out = "OFF";
        else if (value == "HIGH" || value == "HI" || value == "HIG") out = "HIGH";
        else if (value == "LOW" || value == "LO") out = "LOW";
        else return false;
        return true;
    }
    if (key == "SCAW") {
        double v = 0;
        // The width accepts only 100 or 1000.
        if (!LeadingNumber(value, v) || (v != 100 && v != 1000))
            return false;
        out = ValueText("%.0f", v);
        return true;
    }
    const KeyInfo* info = Find(key);
    if (!info)
        return false;
    switch (info->rule) {
    case Rule::Text:
        out = value;
        // The edges are kept in the firmware's two-letter form.
        if (key == "SCOE" || key == "GPED") {
            if (value == "RISING")
                out = "RI";
            else if (value == "FALLING")
                out = "FA";
        }
        return true;
    case Rule::OnOff:
        // The abbreviation "OF" is accepted and stored as "OFF".
        if (value == "ON" || value == "OFF" || value == "OF") {
            out = value == "OF" ? "OFF" : value;
            return true;
        }
        return false;
    case Rule::Reset:
        out = value == "OF" ? "OFF" : value;
        // Accepts yes/no words. Apply performs the reset only for Y, YES or ON.
        return value == "Y" || value == "YES" || value == "ON" || value == "OFF" || value == "OF" || value == "N" ||
               value == "NO";
    case Rule::Gain:
        // Apply sends every key with this rule to ApplyGain first, so it does not get here from
        // Apply.
        return false;  // the three gains are set together (ApplyGain)
    case Rule::Channels: {
        double v = 0;
        if (!LeadingNumber(value, v))
            return false;
        // Only exact powers of two from 256 to 8192 pass: "1024" and "2048.0" pass, "1000" fails.
        for (int n = 256; n <= 8192; n *= 2)
            if (v == n) {
                out = std::to_string(n);
                return true;
            }
        return false;
    }
    case Rule::Number: {
        double v = 0;
        if (!LeadingNumber(value, v)) {
            // A value without a number passes only as OFF or OF, and only on keys that allow OFF.
            if (info->offAllowed && (value == "OFF" || value == "OF")) {
                out = "OFF";
                return true;
            }
            return false;
        }
        double lo = info->lo;
        double hi = info->hi;
        // A VN2 may carry the supply for germanium detectors.
        if (key == "HVSE" && m_traits.model == MODEL_VN2) {
            lo = -5000;
            hi = 5000;
        }
        if (v < lo || v > hi) {
            // A preset of 0 means no preset.
            if (!(info->offAllowed && v == 0))
                return false;
        }
        // Among those keys, a zero on a PR key is stored as OFF: PRET=0 becomes "OFF".
        if (info->offAllowed && v == 0 && key.compare(0, 2, "PR") == 0) {
            out = "OFF";
            return true;
        }
        if (key == "MCST")
            v = std::round(v * 100.0) / 100.0;
        // The table's format fixes the decimals: TPEA 4.8 is stored as "4.800".
        out = ValueText(info->format, v);
        return true;
    }
    }
    return false;
}

DeviceConfig::ApplyResult DeviceConfig::Apply(const std::string& text)
{
    ApplyResult result;
    // ack keeps the code of the first failure only. rejected lists every failed item, with an
    // empty value for an item that had no '='.
    auto fail = [&](std::uint8_t code, const Item& it) {
        if (result.ack == 0)
            result.ack = code;
        result.rejected.push_back(it.key + "=" + (it.value == "\x01" ? "" : it.value));
    };
    for (const Item& it : SplitItems(text)) {
        // A malformed item or a key of the wrong length counts as a bad parameter; a well-formed
        // key the model lacks counts as unrecognised.
        if (it.value == "\x01" || it.key.size() != DPP_COMMAND_KEY_SIZE) {
            fail(DPP_ACK_BAD_PARAMETER, it);
            continue;
        }
        if (!Supports(it.key)) {
            fail(DPP_ACK_UNRECOGNIZED_COMMAND, it);
            continue;
        }
        if (it.value == "?")
            continue;  // a query inside a command text changes nothing
        if (IsGainKey(it.key)) {
            if (!ApplyGain(it.key, it.value, result.changed))
                fail(DPP_ACK_BAD_PARAMETER, it);
            continue;
        }
        std::string value;
        if (!Normalise(it.key, it.value, value)) {
            fail(DPP_ACK_BAD_PARAMETER, it);
            continue;
        }
        if (it.key == "RESC") {
            // RESC=NO or OFF is accepted and does nothing. After an accepted reset, the items that
            // follow in the same text apply on top of the defaults.
            if (value == "Y" || value == "YES" || value == "ON") {
                Reset();
                result.reset = true;
                result.changed.push_back("RESC");
            }
            continue;
        }
        if (IsScaKey(it.key)) {
            // i is taken afresh for each item, so "SCAI=2;SCAL=10;" sets the low of SCA 2.
            const int i = m_scaIndex - 1;
            if (it.key == "SCAI") m_scaIndex = std::atoi(value.c_str());
            else if (it.key == "SCAW") m_scaWidth = value;
            else if (it.key == "SCAL") m_scaLow[i] = value;
            else if (it.key == "SCAH") m_scaHigh[i] = value;
            else m_scaOut[i] = value;
            continue;
        }
        // Store adds the key to changed only when the stored text actually differs.
        Store(it.key, value, &result.changed);
    }
    return result;
}

void DeviceConfig::Store(const std::string& key, const std::string& value, std::vector<std::string>* changed)
{
    std::string& slot = m_values[key];
    if (slot == value)
        return;
    slot = value;
    // A key set twice in one text is listed in changed only once.
    if (changed && std::find(changed->begin(), changed->end(), key) == changed->end())
        changed->push_back(key);
}

void DeviceConfig::StoreGain(const GainStages::Setting& s, std::vector<std::string>* changed)
{
    // GAIA is stored in every case; the fine and total gains only for models that have them.
    Store("GAIA", GainStages::StepText(s), changed);
    if (m_gain.totalAndFine) {
        Store("GAIF", GainStages::FineText(s), changed);
        Store("GAIN", GainStages::TotalText(s), changed);
    }
}

bool DeviceConfig::ApplyGain(const std::string& key, const std::string& value, std::vector<std::string>& changed)
{
    double v = 0;
    if (!LeadingNumber(value, v))
        return false;
    GainStages::Setting s;
    // GAIN must lie within the model's total range, and ForTotal derives both parts from it. GAIA
    // must be a whole step from 1 to count and is combined with the stored fine gain. GAIF is
    // combined with the stored step.
    if (key == "GAIN") {
        if (!(v >= m_gain.totalMin && v <= m_gain.totalMax))
            return false;
        s = m_gain.ForTotal(v);
    } else if (key == "GAIA") {
        if (v != std::floor(v) || v < 1 || v > m_gain.count)
            return false;
        // An unreadable stored GAIF counts as a fine gain of 1.0.
        const double fine = m_gain.totalAndFine ? Number("GAIF", 1.0) : 1.0;
        if (!m_gain.FromParts(static_cast<int>(v), fine, s))
            return false;
    } else if (!m_gain.FromParts(static_cast<int>(Number("GAIA", 1)), v, s)) {
        return false;
    }
    // The parts as they stand (a configuration read and sent back) leave the
    // total that made them.
    if (key != "GAIN" && GainStages::StepText(s) == Get("GAIA") &&
        (!m_gain.totalAndFine || GainStages::FineText(s) == Get("GAIF")))
        return true;
    StoreGain(s, &changed);
    return true;
}

std::string DeviceConfig::Readback(const std::string& text)
{
    std::string out;
    for (const Item& it : SplitItems(text)) {
        // Readback skips malformed, wrong-length and unsupported items without answering them.
        if (it.value == "\x01" || it.key.size() != DPP_COMMAND_KEY_SIZE || !Supports(it.key))
            continue;
        // A SCAI item with a value selects the SCA that later queries in the same text read.
        // "SCAI=2;SCAL=?;" answers with SCA 2's low; an invalid SCAI is skipped and produces no
        // output.
        if (it.key == "SCAI" && it.value != "?") {
            // A selection inside a read-back picks the SCA the next queries read.
            std::string value;
            if (!Normalise("SCAI", it.value, value))
                continue;
            m_scaIndex = std::atoi(value.c_str());
            out += "SCAI=" + value + ";";
            continue;
        }
        // Any other item is answered with the stored value, whatever value it carried: "TPEA=?"
        // gives "TPEA=4.800;" after a reset.
        out += it.key + "=" + Get(it.key) + ";";
    }
    return out;
}

} // namespace sim
