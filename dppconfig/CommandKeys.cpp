/*
 * Holds the 60 keys in command-index order and a separate 67-entry description table, and answers
 * questions about command texts through one locator. Locate finds the first "KEY=" and the ';'
 * after it. Value, item, description-append and value-replace all go through it, and return empty
 * or the text unchanged when either position is missing. Replacing a key with its description
 * needs only the key's start. CommandItemsOf and CommandQueriesOf build texts in the order of the
 * key list they are given.
 */
#include "dppconfig/CommandKeys.h"

#include <algorithm>
#include <iterator>

const std::array<const char*, 60> kCommandKeys = {
    "RESC", "CLCK", "TPEA", "GAIF", "GAIN", "RESL", "TFLA", "TPFA", "PURE", "SCTC", "RTDE", "MCAS",
    "MCAC", "SOFF", "AINP", "INOF", "GAIA", "CUSP", "PURS", "PDMD", "THSL", "TLLD", "THFA", "DACO",
    "DACF", "RTDS", "RTDT", "BLRM", "BLRD", "BLRU", "GATE", "AUO1", "PRET", "PRER", "PREL", "PREC",
    "PRCL", "PRCH", "HVSE", "TECS", "PAPZ", "PAPS", "SCOE", "SCOT", "SCOG", "MCSL", "MCSH", "MCST",
    "AUO2", "TPMO", "GPED", "GPIN", "GPME", "GPGA", "GPMC", "MCAE", "VOLU", "CON1", "CON2", "BOOT",
};

namespace {

// Pairs a key with its description; both point at string literals, so the table needs no
// construction at run time.
struct Description {
    const char* key;
    const char* text;
};

// The descriptions of command texts shown to the operator and stored in
// spectrum files. The parameter table keeps descriptions of its own.
constexpr Description kDescriptions[] = {
    {"RESC", "Reset Configuration"},
    {"CLCK", "20MHz/80MHz"},
    {"TPEA", "Peaking Time"},
    {"GAIF", "Fine Gain"},
    {"GAIN", "Total Gain (Analog * Fine)"},
    {"RESL", "Detector Reset Lockout"},
    {"TFLA", "Flat Top"},
    {"TPFA", "Fast Channel Peaking Time"},
    {"PURE", "PUR Interval On/Off"},
    {"SCTC", "Scintillator Time Constant"},
    {"RTDE", "RTD On/Off"},
    {"MCAS", "MCA Source"},
    {"MCAC", "MCA/MCS Channels"},
    {"SOFF", "Set Spectrum Offset"},
    {"AINP", "Analog Input Pos/Neg"},
    {"INOF", "Input Offset"},
    {"GAIA", "Analog Gain Index"},
    {"CUSP", "Non-Trapezoidal Shaping"},
    {"PURS", "Secondary PUR"},
    {"PDMD", "Peak Detect Mode (Min/Max)"},
    {"THSL", "Slow Threshold"},
    {"TLLD", "LLD Threshold"},
    {"THFA", "Fast Threshold"},
    {"DACO", "DAC Output"},
    {"DACF", "DAC Offset"},
    {"RTDS", "RTD Sensitivity"},
    {"RTDT", "RTD Threshold"},
    {"RTDD", "Custom RTD Oneshot Delay"},
    {"RTDW", "Custom RTD Oneshot Width"},
    {"BLRM", "BLR Mode"},
    {"BLRD", "BLR Down Correction"},
    {"BLRU", "BLR Up Correction"},
    {"GATE", "Gate Control"},
    {"AUO1", "AUX_OUT Selection"},
    {"PRET", "Preset Time"},
    {"PRER", "Preset Real Time"},
    {"PREL", "Preset Live Time"},
    {"PREC", "Preset Counts"},
    {"PRCL", "Preset Counts Low Threshold"},
    {"PRCH", "Preset Counts High Threshold"},
    {"HVSE", "HV Set"},
    {"TECS", "TEC Set"},
    {"PAPZ", "Pole-Zero"},
    {"PAPS", "Preamp 8.5/5 (N/A)"},
    {"SCOE", "Scope Trigger Edge"},
    {"SCOT", "Scope Trigger Position"},
    {"SCOG", "Digital Scope Gain"},
    {"MCSL", "MCS Low Threshold"},
    {"MCSH", "MCS High Threshold"},
    {"MCST", "MCS Timebase"},
    {"AUO2", "AUX_OUT2 Selection"},
    {"TPMO", "Test Pulser On/Off"},
    {"GPED", "G.P. Counter Edge"},
    {"GPIN", "G.P. Counter Input"},
    {"GPME", "G.P. Counter Uses MCA_EN?"},
    {"GPGA", "G.P. Counter Uses GATE?"},
    {"GPMC", "G.P. Counter Cleared With MCA Counters?"},
    {"MCAE", "MCA/MCS Enable"},
    {"VOLU", "Speaker On/Off"},
    {"CON1", "Connector 1"},
    {"CON2", "Connector 2"},
    {"SCAH", "SCAx High Threshold"},
    {"SCAI", "SCA Index"},
    {"SCAL", "SCAx Low Theshold"},
    {"SCAO", "SCAx Output (SCA1-8 Only)"},
    {"SCAW", "SCA Pulse Width (Not Indexed - SCA1-8)"},
    {"BOOT", "Turn Supplies On/Off At Power Up"},
};
// Sixty-seven entries: the 60 command keys plus RTDD, RTDW and five SCA keys, which have
// descriptions but no command index.
static_assert(std::size(kDescriptions) == 67);

constexpr std::size_t npos = std::string::npos;

// Where the first item of key starts ("KEY=" found anywhere) and where its
// ';' is (npos when no ';' follows the '=').
struct ItemPos {
    std::size_t start = npos;
    std::size_t semi = npos;
};

ItemPos Locate(const std::string& key, const std::string& commands)
{
    ItemPos item;
    // Texts of six characters or fewer and keys not four characters long count as not found, so
    // the later offsets of start+5 can rely on a four-letter key.
    if (commands.size() <= 6 || key.size() != 4)
        return item;
    item.start = commands.find(key + "=");
    if (item.start != npos)
        item.semi = commands.find(';', item.start + 5);
    return item;
}

} // namespace

void InitCommandTable(std::vector<std::string>& keys)
{
    keys.clear();
    keys.reserve(kCommandKeys.size());
    for (const char* key : kCommandKeys)
        keys.emplace_back(key);
}

std::string GetCommandDescription(const std::string& key)
{
    for (const Description& d : kDescriptions) {
        if (key == d.key)
            return d.text;
    }
    return {};
}

std::string GetCommandValue(const std::string& key, const std::string& commands)
{
    const ItemPos item = Locate(key, commands);
    if (item.start == npos || item.semi == npos)
        return {};
    // For "GAIN=10.5;", start is 0 and semi is 9, giving substr(5, 4) = "10.5".
    return commands.substr(item.start + 5, item.semi - item.start - 5);
}

std::string GetCommandItem(const std::string& key, const std::string& commands)
{
    const ItemPos item = Locate(key, commands);
    if (item.start == npos || item.semi == npos)
        return {};
    // The same item gives substr(0, 10), the whole "GAIN=10.5;" including its ';'.
    return commands.substr(item.start, item.semi - item.start + 1);
}

std::string CommandQueriesOf(const std::vector<std::string>& keys)
{
    std::string queries;
    for (const std::string& key : keys)
        queries += key + "=?;";
    return queries;
}

std::string CommandItemsOf(const std::vector<std::string>& keys, const std::string& commands)
{
    std::string items;
    // Keys without a complete item add nothing, since GetCommandItem returns empty for them.
    for (const std::string& key : keys)
        items += GetCommandItem(key, commands);
    return items;
}

std::string AppendCommandDescription(const std::string& key, const std::string& commands)
{
    const ItemPos item = Locate(key, commands);
    if (item.start == npos || item.semi == npos)
        return commands;
    const std::string description = GetCommandDescription(key);
    if (description.empty())
        return commands;
    // The description lands right after the item's ';' and before whatever followed it, such as a
    // line end.
    return commands.substr(0, item.semi + 1) + "    " + description + commands.substr(item.semi + 1);
}

std::string ReplaceKeyWithDescription(const std::string& key, const std::string& commands)
{
    const ItemPos item = Locate(key, commands);
    // Unlike the other operations, only the key's start is needed, so an item without ';' still
    // has its key replaced.
    if (item.start == npos)
        return commands;
    const std::string description = GetCommandDescription(key);
    if (description.empty())
        return commands;
    // keep drops the character before the key. A key at position 0 has none, so the max clamps
    // keep to 0 instead of wrapping. For "\r\nGAIN=5;", start is 2 and keep is 1, and the result
    // is "\r" followed by the description and "=5;".
    const std::size_t keep = std::max<std::size_t>(item.start, 1) - 1;
    return commands.substr(0, keep) + description + commands.substr(item.start + 4);
}

std::string ReplaceCommandValue(const std::string& key, const std::string& commands, const std::string& newValue)
{
    if (newValue.empty())
        return commands;
    const ItemPos item = Locate(key, commands);
    if (item.start == npos || item.semi == npos)
        return commands;
    // The cut keeps everything up to '=' and everything from the ';' on: "GAIN=5;TPEA=1;" with
    // newValue "7" becomes "GAIN=7;TPEA=1;".
    return commands.substr(0, item.start + 5) + newValue + commands.substr(item.semi);
}
