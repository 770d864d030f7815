#include "dppconfig/ReadbackValues.h"

#include "core/StringUtil.h"
#include "dppconfig/CommandKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The leading integer of a value, 0 when there is none.
long long Integer(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool EqualsNoCase(const std::string& text, const char* other)
{
    std::size_t i = 0;
    for (; i < text.size() && other[i]; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(other[i])))
            return false;
    }
    return i == text.size() && other[i] == '\0';
}

// The preset texts as the pane shows them ("Acq/Live", "100/50"), rebuilt
// from the presets a reply answered and, for those it did not, the texts
// shown before.
struct PresetText {
    const char* key;
    const char* label;
};
constexpr PresetText kPresets[] = {{"PREC", "Cnt"}, {"PRET", "Acq"}, {"PRER", "Real"}, {"PREL", "Live"}};

// The value text shown before for a preset's label, empty when it was not
// shown.
std::string ShownPreset(const CDeviceDataRecord& r, const char* label)
{
    std::size_t labelAt = 0, valueAt = 0;
    for (;;) {
        const std::size_t labelEnd = r.strPresetLabels.find('/', labelAt);
        const std::size_t valueEnd = r.strPresetValues.find('/', valueAt);
        if (r.strPresetLabels.compare(labelAt, labelEnd - labelAt, label) == 0)
            return r.strPresetValues.substr(valueAt, valueEnd - valueAt);
        if (labelEnd == std::string::npos || valueEnd == std::string::npos)
            return {};
        labelAt = labelEnd + 1;
        valueAt = valueEnd + 1;
    }
}

} // namespace

void ParseReadbackValues(CDeviceDataRecord& r, const std::string& text, int deviceType, int* acquireMode)
{
    // A reply answers what was asked: a part of the settings (a few keys
    // read back with "=?") leaves every value it does not name as it was.
    auto has = [&text](const char* key) { return !GetCommandItem(key, text).empty(); };
    auto value = [&text](const char* key) { return GetCommandValue(key, text); };

    const bool hasMcas = has("MCAS");
    const std::string mcas = value("MCAS");
    if (acquireMode && hasMcas) {
        *acquireMode = EqualsNoCase(mcas, "MCS") ? 1 : 0;
        if (r.bDeltaMode)
            *acquireMode = 2;
    }

    if (has("MCAC")) {
        const long long channels = Integer(value("MCAC"));
        r.nChannelCount = (channels >= 1 && channels <= 8192) ? static_cast<int>(channels) : 1024;
    }
    if (has("THSL"))
        r.dSlowThreshold = LeadingValue(value("THSL"));

    if (deviceType == 8) {
        // The input range: GAIA 1 is the 1 V range, 2 the 10 V range.
        const std::string gaia = value("GAIA");
        const long long range = Integer(gaia);
        if (range == 1)
            r.strGainA = gaia + "V";
        else if (range == 2)
            r.strGainA = "10V";
    } else {
        if (has("THFA")) {
            r.nFastThreshold = static_cast<BYTE>(static_cast<unsigned long long>(Integer(value("THFA"))) & 0xFF);
            r.dFastThreshold = LeadingValue(value("THFA"));
        }
        if (has("TPEA"))
            r.dPeakingTime = LeadingValue(value("TPEA"));
        if (has("TFLA"))
            r.dFlatTopTime = LeadingValue(value("TFLA"));
        if (has("HVSE"))
            r.dHvSetting = LeadingValue(value("HVSE"));
        // As for the pocket MCA's range, an empty gain leaves the text: "x"
        // alone would read as a gain.
        if (const std::string gain = value("GAIN"); !gain.empty())
            r.strGainA = gain + "x";
    }

    if (std::any_of(std::begin(kPresets), std::end(kPresets), [&](const PresetText& p) { return has(p.key); })) {
        std::string shown[std::size(kPresets)];
        for (std::size_t i = 0; i < std::size(kPresets); ++i)
            shown[i] = has(kPresets[i].key) ? value(kPresets[i].key) : ShownPreset(r, kPresets[i].label);
        if (has("PREC")) {
            const long long counts = Integer(shown[0]);
            r.nPresetCounts =
                counts < 0 ? 0u : counts > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(counts);
        }
        if (has("PRET")) {
            r.dPresetTime = LeadingValue(shown[1]);
            r.bPresetTimeSet = r.dPresetTime > 0 ? 1 : 0;
        }
        if (has("PRER"))
            r.dPresetRealTime = LeadingValue(shown[2]);
        if (has("PREL"))
            r.dPresetLiveTime = LeadingValue(shown[3]);
        const bool set[] = {r.nPresetCounts != 0, r.dPresetTime > 0, r.dPresetRealTime > 0, r.dPresetLiveTime > 0};
        const double numbers[] = {static_cast<double>(r.nPresetCounts), r.dPresetTime, r.dPresetRealTime,
                                  r.dPresetLiveTime};
        r.strPresetLabels.clear();
        r.strPresetValues.clear();
        for (std::size_t i = 0; i < std::size(kPresets); ++i) {
            if (!set[i])
                continue;
            if (!r.strPresetLabels.empty())
                r.strPresetLabels += "/";
            if (!r.strPresetValues.empty())
                r.strPresetValues += "/";
            r.strPresetLabels += kPresets[i].label;
            // A preset set by other means than a read-back has no text yet.
            if (shown[i].empty()) {
                char number[32];
                std::snprintf(number, sizeof number, i == 0 ? "%.0f" : "%g", numbers[i]);
                shown[i] = number;
            }
            r.strPresetValues += shown[i];
        }
        if (r.strPresetLabels.empty())
            r.strPresetLabels = "None";
    }

    if (has("CLCK"))
        r.bClock80MHz = Integer(value("CLCK")) == 80 ? 1 : 0;

    const std::string ainp = value("AINP");
    if (!ainp.empty())
        r.bInputPositive = ainp.find("PO") != std::string::npos ? 1 : 0;

    const std::string hvse = value("HVSE");
    if (!hvse.empty()) {
        r.dHvSetting = LeadingValue(hvse);
        r.bHvPositive = Integer(hvse) >= 0 ? 1 : 0;
    }

    const struct {
        const char* key;
        std::string CDeviceDataRecord::*text;
    } scope[] = {
        {"INOF", &CDeviceDataRecord::strScopeINOF}, {"DACO", &CDeviceDataRecord::strScopeDACO},
        {"DACF", &CDeviceDataRecord::strScopeDACF}, {"AUO1", &CDeviceDataRecord::strScopeAUO1},
        {"SCOE", &CDeviceDataRecord::strScopeSCOE}, {"SCOT", &CDeviceDataRecord::strScopeSCOT},
        {"SCOG", &CDeviceDataRecord::strScopeSCOG},
    };
    for (const auto& s : scope)
        if (has(s.key))
            r.*s.text = value(s.key);

    // The acquisition mode above ignores case; the source text does not.
    if (hasMcas) {
        r.AcqMode = 0;
        r.strMcaMode = "MCA";
        if (mcas == "MCS") {
            r.strMcaMode = "MCS";
            r.AcqMode = 1;
        } else if (!mcas.empty() && mcas != "NORM") {
            r.strMcaMode = mcas;
        }
    }

    r.bReadbackValuesReady = 1;
}
