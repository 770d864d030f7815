/*
 * Reads a device's configuration read-back, a text of "KEY=value;" parts, into a
 * CDeviceDataRecord. ReadbackValue finds one key's value. ParseReadbackValues calls it once for
 * each key it needs and turns the texts into numbers with the local helpers. It also rebuilds the
 * slash-joined preset lists and sets bReadbackValuesReady when it is done.
 */
#include "core/DeviceDataRecord.h"

#include "core/StringUtil.h"

#include <cstdlib>

namespace {

// The leading number of a value, 0 when there is none.
double Number(const std::string& text)
{
    // strtod reads only the leading number and ignores what follows, so "12.5us" gives 12.5 and
    // "us" gives 0.
    return std::strtod(text.c_str(), nullptr);
}

long long Integer(const std::string& text)
{
    // Same in base 10 for whole numbers: "80MHz" gives 80 and "-0.5" gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Labels and values grow side by side, each joined by "/": after Cnt 1000 and then Acq 60 the
// record holds "Cnt/Acq" and "1000/60".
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

std::string ReadbackValue(const std::string& readback, const std::string& key)
{
    // Walks the ';'-ended parts in order and returns the first one whose trimmed text before '='
    // equals key. The value is taken untrimmed up to the ';'. In "MCAC=1024; THSL=1.5", the key "
    // THSL" still matches "THSL". A part with no '=' before its ';' is skipped. An absent key and
    // an empty value both give "".
    std::size_t pos = 0;
    while (pos < readback.size()) {
        std::size_t end = readback.find(';', pos);
        if (end == std::string::npos)
            end = readback.size();
        const std::size_t eq = readback.find('=', pos);
        if (eq != std::string::npos && eq < end && TrimWhite(readback.substr(pos, eq - pos)) == key)
            return readback.substr(eq + 1, end - eq - 1);
        pos = end + 1;
    }
    return {};
}

void ParseReadbackValues(CDeviceDataRecord& r, const std::string& text, int deviceType, int* acquireMode)
{
    const std::string mcas = ReadbackValue(text, "MCAS");
    // acquireMode is optional. It is 1 for MCS and 0 otherwise, and delta mode overrides both with
    // 2.
    if (acquireMode) {
        *acquireMode = mcas == "MCS" ? 1 : 0;
        if (r.bDeltaMode)
            *acquireMode = 2;
    }

    const long long channels = Integer(ReadbackValue(text, "MCAC"));
    // A missing or out-of-range count falls back to 1024, so both "16384" and "0" give 1024.
    r.nChannelCount = (channels >= 1 && channels <= 8192) ? static_cast<int>(channels) : 1024;
    r.dSlowThreshold = Number(ReadbackValue(text, "THSL"));

    // Type 8 reads GAIA instead and leaves the thresholds, times and high voltage as they were. A
    // GAIA other than 1 or 2 also leaves strGainA unchanged.
    if (deviceType != 8) {
        // Only the low 8 bits are kept: 300 gives 44, and -1 wraps to 255.
        r.nFastThreshold = static_cast<BYTE>(static_cast<unsigned long long>(Integer(ReadbackValue(text, "THFA"))) & 0xFF);
        r.dPeakingTime = Number(ReadbackValue(text, "TPEA"));
        r.dFlatTopTime = Number(ReadbackValue(text, "TFLA"));
        r.dHvSetting = Number(ReadbackValue(text, "HVSE"));
        // The "x" is added even when GAIN is absent, which gives "x".
        r.strGainA = ReadbackValue(text, "GAIN") + "x";
    } else {
        const long long gaia = Integer(ReadbackValue(text, "GAIA"));
        if (gaia == 1)
            r.strGainA = "1V";
        else if (gaia == 2)
            r.strGainA = "10V";
    }

    // The preset lists are rebuilt from scratch on every read-back.
    r.strPresetLabels.clear();
    r.strPresetValues.clear();
    const std::string prec = ReadbackValue(text, "PREC");
    const long long counts = Integer(prec);
    // Clamped to the unsigned 32-bit range. The label list gets the device's own text, not the
    // clamped number.
    r.nPresetCounts = counts < 0 ? 0u : counts > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(counts);
    if (r.nPresetCounts != 0)
        AppendPreset(r, "Cnt", prec);
    const std::string pret = ReadbackValue(text, "PRET");
    r.dPresetTime = Number(pret);
    r.bPresetTimeSet = r.dPresetTime > 0 ? 1 : 0;
    if (r.dPresetTime > 0)
        AppendPreset(r, "Acq", pret);
    const std::string prer = ReadbackValue(text, "PRER");
    r.dPresetRealTime = Number(prer);
    if (r.dPresetRealTime > 0)
        AppendPreset(r, "Real", prer);
    const std::string prel = ReadbackValue(text, "PREL");
    r.dPresetLiveTime = Number(prel);
    if (r.dPresetLiveTime > 0)
        AppendPreset(r, "Live", prel);
    // "None" marks a read-back with no preset set. strPresetValues stays empty in that case.
    if (r.strPresetLabels.empty())
        r.strPresetLabels = "None";

    r.bClock80MHz = Integer(ReadbackValue(text, "CLCK")) == 80 ? 1 : 0;

    const std::string ainp = ReadbackValue(text, "AINP");
    // Left as it was when AINP is absent. Any value containing "PO" counts as positive.
    if (!ainp.empty())
        r.bInputPositive = ainp.find("PO") != std::string::npos ? 1 : 0;

    // HVSE is read again for every type, including 8. The sign comes from the whole-number part,
    // so "-500" is negative while "-0.5" reads as 0 and so counts as positive.
    const std::string hvse = ReadbackValue(text, "HVSE");
    if (!hvse.empty()) {
        r.dHvSetting = Number(hvse);
        r.bHvPositive = Integer(hvse) >= 0 ? 1 : 0;
    }

    r.strScopeINOF = ReadbackValue(text, "INOF");
    r.strScopeDACO = ReadbackValue(text, "DACO");
    r.strScopeDACF = ReadbackValue(text, "DACF");
    r.strScopeAUO1 = ReadbackValue(text, "AUO1");
    r.strScopeSCOE = ReadbackValue(text, "SCOE");
    r.strScopeSCOT = ReadbackValue(text, "SCOT");
    r.strScopeSCOG = ReadbackValue(text, "SCOG");

    // MCS gives "MCS" and mode 1. An absent value or NORM gives "MCA". Any other text is shown as
    // it is, with mode 0.
    r.AcqMode = 0;
    r.strMcaMode = "MCA";
    if (mcas == "MCS") {
        r.strMcaMode = "MCS";
        r.AcqMode = 1;
    } else if (!mcas.empty() && mcas != "NORM") {
        r.strMcaMode = mcas;
    }

    // Set only after every field has been filled.
    r.bReadbackValuesReady = 1;
}
