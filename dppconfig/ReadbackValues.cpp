#include "dppconfig/ReadbackValues.h"

#include "dppconfig/CommandKeys.h"

#include <cctype>
#include <cstdlib>

namespace {

// The leading number of a value, 0 when there is none.
double Number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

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

void AppendPreset(CDeviceDataRecord& r, const char* label, const std::string& value)
{
    if (!r.strPresetLabels.empty())
        r.strPresetLabels += "/";
    if (!r.strPresetValues.empty())
        r.strPresetValues += "/";
    r.strPresetLabels += label;
    r.strPresetValues += value;
}

} // namespace

void ParseReadbackValues(CDeviceDataRecord& r, const std::string& text, int deviceType, int* acquireMode)
{
    auto value = [&text](const char* key) { return GetCommandValue(key, text); };

    const std::string mcas = value("MCAS");
    if (acquireMode) {
        *acquireMode = EqualsNoCase(mcas, "MCS") ? 1 : 0;
        if (r.bDeltaMode)
            *acquireMode = 2;
    }

    const long long channels = Integer(value("MCAC"));
    r.nChannelCount = (channels >= 1 && channels <= 8192) ? static_cast<int>(channels) : 1024;
    r.dSlowThreshold = Number(value("THSL"));

    if (deviceType == 8) {
        // The input range: GAIA 1 is the 1 V range, 2 the 10 V range.
        const std::string gaia = value("GAIA");
        const long long range = Integer(gaia);
        if (range == 1)
            r.strGainA = gaia + "V";
        else if (range == 2)
            r.strGainA = "10V";
    } else {
        r.nFastThreshold = static_cast<BYTE>(static_cast<unsigned long long>(Integer(value("THFA"))) & 0xFF);
        r.dPeakingTime = Number(value("TPEA"));
        r.dFlatTopTime = Number(value("TFLA"));
        r.dHvSetting = Number(value("HVSE"));
        r.strGainA = value("GAIN") + "x";
    }

    r.strPresetLabels.clear();
    r.strPresetValues.clear();
    const std::string prec = value("PREC");
    const long long counts = Integer(prec);
    r.nPresetCounts = counts < 0 ? 0u : counts > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(counts);
    if (r.nPresetCounts != 0)
        AppendPreset(r, "Cnt", prec);
    const std::string pret = value("PRET");
    r.dPresetTime = Number(pret);
    r.bPresetTimeSet = r.dPresetTime > 0 ? 1 : 0;
    if (r.dPresetTime > 0)
        AppendPreset(r, "Acq", pret);
    const std::string prer = value("PRER");
    r.dPresetRealTime = Number(prer);
    if (r.dPresetRealTime > 0)
        AppendPreset(r, "Real", prer);
    const std::string prel = value("PREL");
    r.dPresetLiveTime = Number(prel);
    if (r.dPresetLiveTime > 0)
        AppendPreset(r, "Live", prel);
    if (r.strPresetLabels.empty())
        r.strPresetLabels = "None";

    r.bClock80MHz = Integer(value("CLCK")) == 80 ? 1 : 0;

    const std::string ainp = value("AINP");
    if (!ainp.empty())
        r.bInputPositive = ainp.find("PO") != std::string::npos ? 1 : 0;

    const std::string hvse = value("HVSE");
    if (!hvse.empty()) {
        r.dHvSetting = Number(hvse);
        r.bHvPositive = Integer(hvse) >= 0 ? 1 : 0;
    }

    r.strScopeINOF = value("INOF");
    r.strScopeDACO = value("DACO");
    r.strScopeDACF = value("DACF");
    r.strScopeAUO1 = value("AUO1");
    r.strScopeSCOE = value("SCOE");
    r.strScopeSCOT = value("SCOT");
    r.strScopeSCOG = value("SCOG");

    // The acquisition mode above ignores case; the source text does not.
    r.AcqMode = 0;
    r.strMcaMode = "MCA";
    if (mcas == "MCS") {
        r.strMcaMode = "MCS";
        r.AcqMode = 1;
    } else if (!mcas.empty() && mcas != "NORM") {
        r.strMcaMode = mcas;
    }

    r.bReadbackValuesReady = 1;
}
