/*
 * Keeps the eight SCAs' texts in a CScaSettings in step with a configuration file, with a device
 * read-back and with the command strings sent to the device. File reads go through ScaValue, so
 * the CINI lookups and the one-pass visitor in ReadAll cut values, drop comments and apply
 * defaults the same way. Writes go either straight through CINI or as ProfileEdits collected for a
 * single write of the file. Read-back text is walked item by item, and an SCAI item picks which
 * SCA the later SCAL, SCAH and SCAO items land in. Every SCA number is checked against
 * 1..SCA_COUNT before it is used as an index.
 */
#include "dppconfig/ScaConfig.h"

#include "core/Format.h"
#include "core/INI.h"
#include "core/StringUtil.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace {

// The SCA number of a text, or 0 when it names none of the eight.
int ScaNumber(const std::string& text)
{
    // Reads the leading integer only, so "3;" gives 3, while "9", "0" or "x" give 0, which callers
    // take as no slot.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return (n >= 1 && n <= SCA_COUNT) ? static_cast<int>(n) : 0;
}

// A value as the SCA reads take it (cut as a read cuts it): without its
// comment, trimmed; def when nothing is left.
std::string ScaValue(std::string_view raw, std::string_view def)
{
    // Cutting before looking for the comment matches what a lookup of kIniValueLength characters
    // returns; " 100 ; width" gives "100", and "  ;x" gives def.
    raw = raw.substr(0, kIniValueLength);
    const std::string_view value = TrimWhiteView(raw.substr(0, raw.find(';')));
    return std::string(value.empty() ? def : value);
}

std::string Upper(const std::string& text)
{
    return CStringFormatter::ToUpper(text);
}

// "KEY=VALUE;" appended to out, in capitals as Upper makes them: the SCA
// commands are laid out in one string instead of a few temporaries each.
void AppendCommand(std::string& out, std::string_view key, std::string_view value)
{
    // Only the text appended from at is upper-cased, so commands already in out are left alone;
    // key "SCAO" with value "hi" appends "SCAO=HI;".
    const std::size_t at = out.size();
    out.append(key).append("=").append(value).append(";");
    for (std::size_t i = at; i < out.size(); ++i)
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
}

void AppendEntryCommands(std::string& out, const CScaSettings& s, int k)
{
    // k is zero-based here; for any other k nothing is appended, which is why BuildEntryCommands
    // returns "".
    if (k < 0 || k >= SCA_COUNT)
        return;
    const std::size_t i = static_cast<std::size_t>(k);
    AppendCommand(out, "SCAI", s.strNumber[i]);
    AppendCommand(out, "SCAO", s.strOutput[i]);
    AppendCommand(out, "SCAL", s.strLow[i]);
    AppendCommand(out, "SCAH", s.strHigh[i]);
}

} // namespace

CScaConfig::CScaConfig()
    : strScaSection("TQ4 SCA Configuration"), strConfigSection("TQ4 Configuration File")
{
}

void CScaConfig::SetDefaults(CScaSettings& s, int channels) const
{
    s.strFile.clear();
    s.strIndex = "1";
    s.strPulseWidth = "100";
    for (int k = 0; k < SCA_COUNT; ++k) {
        s.strNumber[k] = std::to_string(k + 1);
        s.strLow[k] = "0";
        // High spans the whole spectrum: 1024 channels give "1023".
        s.strHigh[k] = std::to_string(channels - 1);
        s.strOutput[k] = "OFF";
    }
}

int CScaConfig::ValueToComboIndex(const std::string& text) const
{
    struct Entry {
        const char* text;
        int index;
    };
    // Output, channel-count, width and SCA-number combos share one table; no text appears twice,
    // so the first match is the only one, e.g. "hig" gives 1 and "4096" gives 4.
    static constexpr Entry kEntries[] = {
        {"OFF", 0},  {"HI", 1},   {"LOW", 2},  {"256", 0},  {"512", 1},  {"1024", 2}, {"2048", 3},
        {"4096", 4}, {"8192", 5}, {"100", 0},  {"1000", 1}, {"1", 0},    {"2", 1},    {"3", 2},
        {"4", 3},    {"5", 4},    {"6", 5},    {"7", 6},    {"8", 7},    {"HIGH", 1}, {"HIG", 1},
        {"LO", 2},
    };
    const std::string upper = Upper(text);
    for (const Entry& e : kEntries) {
        if (upper == e.text)
            return e.index;
    }
    return 0;
}

void CScaConfig::AppendWidthEdits(const CScaSettings& s, platform::ProfileEditList& edits) const
{
    // The edits flagged true clear the single-SCA keys and SCAW from the configuration section,
    // and SCAW is then written back with its ";", e.g. "100;".
    for (const char* key : {"SCAI", "SCAO", "SCAL", "SCAH", "SCAW"})
        edits.Add(strConfigSection, key, true);
    edits.Add(strConfigSection, "SCAW").value.assign(s.strPulseWidth).append(";");
}

void CScaConfig::AppendEntryEdits(const CScaSettings& s, int i, platform::ProfileEditList& edits) const
{
    // i is one-based here; checking 1..8 keeps '0' + i a single digit, so SCA 5's high limit goes
    // under "SCAH5".
    if (i < 1 || i > SCA_COUNT)
        return;
    const char digit[2] = {static_cast<char>('0' + i), '\0'};
    const std::size_t k = static_cast<std::size_t>(i - 1);
    auto add = [&](const char* key, const std::string& value) {
        platform::ProfileEdit& e = edits.Add(strScaSection, key);
        e.key.append(digit);
        e.value.assign(value).append(";");
    };
    add("SCAO", s.strOutput[k]);
    add("SCAL", s.strLow[k]);
    add("SCAH", s.strHigh[k]);
}

void CScaConfig::WriteToIni(const CScaSettings& s) const
{
    platform::ProfileEditList edits;
    AppendWidthEdits(s, edits);
    // With no file named, the edits are built and then dropped.
    if (!s.strFile.empty())
        platform::WritePrivateProfileEdits(edits.Edits(), CINI(s.strFile).GetFileName());
}

void CScaConfig::WriteScaEntry(const CScaSettings& s, int i) const
{
    platform::ProfileEditList edits;
    AppendEntryEdits(s, i, edits);
    // An out-of-range i leaves the list empty, so the file is not touched.
    if (!s.strFile.empty() && !edits.Edits().empty())
        platform::WritePrivateProfileEdits(edits.Edits(), CINI(s.strFile).GetFileName());
}

void CScaConfig::ReadFromIni(CScaSettings& s) const
{
    if (s.strFile.empty()) {
        ReadFromIni(nullptr, s);
        return;
    }
    CINI ini(s.strFile);
    ReadFromIni(&ini, s);
}

void CScaConfig::ReadFromIni(CINI* ini, CScaSettings& s) const
{
    s.strPulseWidth = ReadValue(ini, strConfigSection, "SCAW", "100");
    s.strIndex = ReadValue(ini, strConfigSection, "SCAI", "1");
    if (s.strIndex.empty())
        return;
    // The selected SCA's three values come from plain keys in the configuration section; a
    // selection that names no SCA leaves all eight as they were.
    const int n = ScaNumber(s.strIndex);
    if (n == 0)
        return;
    s.strOutput[n - 1] = ReadValue(ini, strConfigSection, "SCAO", "OFF");
    s.strLow[n - 1] = ReadValue(ini, strConfigSection, "SCAL", "0");
    s.strHigh[n - 1] = ReadValue(ini, strConfigSection, "SCAH", "1023");
}

void CScaConfig::ReadScaEntry(CScaSettings& s, int i) const
{
    if (s.strFile.empty()) {
        ReadScaEntry(nullptr, s, i);
        return;
    }
    CINI ini(s.strFile);
    ReadScaEntry(&ini, s, i);
}

void CScaConfig::ReadScaEntry(CINI* ini, CScaSettings& s, int i) const
{
    if (i < 1 || i > SCA_COUNT)
        return;
    // Keys carry the SCA number, so i 3 reads "SCAO3", "SCAL3" and "SCAH3"; a missing high is
    // "1023" whatever the channel count.
    const std::string n = std::to_string(i);
    s.strNumber[i - 1] = n;
    s.strOutput[i - 1] = ReadValue(ini, strScaSection, "SCAO" + n, "OFF");
    s.strLow[i - 1] = ReadValue(ini, strScaSection, "SCAL" + n, "0");
    s.strHigh[i - 1] = ReadValue(ini, strScaSection, "SCAH" + n, "1023");
}

void CScaConfig::ReadAll(CScaSettings& s) const
{
    // With no CINI, every read gives its default.
    if (s.strFile.empty()) {
        ReadFromIni(nullptr, s);
        for (int i = 1; i <= SCA_COUNT; ++i)
            ReadScaEntry(nullptr, s, i);
        return;
    }
    // What ReadFromIni and then ReadScaEntry of every SCA read (each SCA's
    // values read from the configuration section give way to the SCA
    // section's), with each section's keys taken in one pass: the first line
    // of a key counts, as for a lookup.
    const std::string file = CINI(s.strFile).GetFileName();
    // These flags keep the first line of each key; a key never seen takes its default after the
    // pass.
    bool width = false;
    bool index = false;
    platform::VisitPrivateProfileKeys(strConfigSection, file, [&](std::string_view name, std::string_view value) {
        if (!width && platform::ProfileNamesEqual(name, "SCAW")) {
            width = true;
            s.strPulseWidth = ScaValue(value, "100");
        } else if (!index && platform::ProfileNamesEqual(name, "SCAI")) {
            index = true;
            s.strIndex = ScaValue(value, "1");
        }
    });
    if (!width)
        s.strPulseWidth = "100";
    if (!index)
        s.strIndex = "1";
    struct Item {
        const char* key;
        std::array<std::string, SCA_COUNT> CScaSettings::*values;
        const char* def;
    };
    // The configuration section's SCAO, SCAL and SCAH are not visited: ReadScaEntry would
    // overwrite all three values of every SCA anyway, with defaults where the SCA section has
    // none.
    static constexpr Item kItems[] = {
        {"SCAO", &CScaSettings::strOutput, "OFF"},
        {"SCAL", &CScaSettings::strLow, "0"},
        {"SCAH", &CScaSettings::strHigh, "1023"},
    };
    std::array<std::array<bool, SCA_COUNT>, 3> seen{};
    platform::VisitPrivateProfileKeys(strScaSection, file, [&](std::string_view name, std::string_view value) {
        // Only five-character names ending in 1..8 count; "SCAL3" gives k 2, while "SCAL9" and
        // "SCAL10" are skipped.
        if (name.size() != 5 || name[4] < '1' || name[4] >= '1' + SCA_COUNT)
            return;
        const std::size_t k = static_cast<std::size_t>(name[4] - '1');
        for (std::size_t item = 0; item < std::size(kItems); ++item) {
            if (!seen[item][k] && platform::ProfileNamesEqual(name.substr(0, 4), kItems[item].key)) {
                seen[item][k] = true;
                (s.*kItems[item].values)[k] = ScaValue(value, kItems[item].def);
            }
        }
    });
    // As in ReadScaEntry, each number is reset and each value not seen takes its default.
    for (std::size_t k = 0; k < static_cast<std::size_t>(SCA_COUNT); ++k) {
        s.strNumber[k] = std::to_string(k + 1);
        for (std::size_t item = 0; item < std::size(kItems); ++item) {
            if (!seen[item][k])
                (s.*kItems[item].values)[k] = kItems[item].def;
        }
    }
}

void CScaConfig::ParseConfigText(CScaSettings& s, const std::string& text) const
{
    // An item needs at least seven characters ("KEY=V;"), so a shorter text holds none.
    if (text.size() <= 6)
        return;
    std::string rest = text;
    // A ';' past index 5 makes each item consumed at least seven characters long, so size / 7 + 2
    // passes cover every item; the bound only guards the loop.
    const std::size_t passes = text.size() / 7 + 2;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        if (rest.size() <= 6)
            break;
        const std::size_t semi = rest.find(';');
        // A missing ';', or one at index 5 or before, ends parsing, and the rest of the text is
        // dropped.
        if (semi == std::string::npos || semi <= 5)
            break;
        // The whole item is upper-cased, values included: "scao=hi;" gives key "SCAO" and value
        // "HI".
        const std::string item = Upper(rest.substr(0, semi + 1));
        rest.erase(0, semi + 1);

        // The selection in force before this item.
        const int n = ScaNumber(s.strIndex);
        // An item whose '=' does not follow a four-character key is skipped but still consumed.
        if (item.find('=') != 4)
            continue;
        const std::string key = item.substr(0, 4);
        // This takes the text between '=' and ';': "SCAL=10;" has size 8, so substr(5, 2) gives
        // "10".
        const std::string value = item.substr(5, item.size() - 6);
        if (key == "SCAW") {
            s.strPulseWidth = value;
        } else if (key == "SCAI") {
            // Kept even when it names no SCA, so that the values after it
            // are not taken for the SCA selected before.
            s.strIndex = value;
            const int m = ScaNumber(value);
            if (m != 0)
                s.strNumber[m - 1] = value;
        } else if (n != 0) {
            if (key == "SCAL")
                s.strLow[n - 1] = value;
            else if (key == "SCAH")
                s.strHigh[n - 1] = value;
            else if (key == "SCAO")
                s.strOutput[n - 1] = value;
        }
    }
}

std::string CScaConfig::BuildCommands(const CScaSettings& s) const
{
    std::string text;
    // The items are run together with no separators: width first, then the four items of each SCA
    // in order.
    AppendCommand(text, "SCAW", s.strPulseWidth);
    for (int k = 0; k < SCA_COUNT; ++k)
        AppendEntryCommands(text, s, k);
    return text;
}

std::string CScaConfig::BuildDescription(const CScaSettings& s) const
{
    // With defaults this gives "SCAW=100;" followed by eight groups such as
    // "\r\nSCAI=1;SCAO=OFF;SCAL=0;SCAH=1023;".
    std::string text = BuildWidthCommand(s);
    for (int k = 0; k < SCA_COUNT; ++k)
        text += "\r\n" + BuildEntryCommands(s, k);
    return text;
}

std::string CScaConfig::MakeCommand(const std::string& key, const std::string& value) const
{
    std::string text;
    AppendCommand(text, key, value);
    return text;
}

std::string CScaConfig::BuildWidthCommand(const CScaSettings& s) const
{
    return MakeCommand("SCAW", s.strPulseWidth);
}

std::string CScaConfig::BuildEntryCommands(const CScaSettings& s, int k) const
{
    std::string text;
    AppendEntryCommands(text, s, k);
    return text;
}

std::string CScaConfig::ReadValue(CINI* ini, const std::string& section, const std::string& key,
                                  const std::string& def) const
{
    // Without a CINI the default is returned and no file is read.
    if (!ini)
        return def;
    return ScaValue(ini->GetString(key, section), def);
}

void CScaConfig::WriteValue(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value) const
{
    // With no file named nothing is written; otherwise the value is stored with a trailing ";", as
    // the edits store it.
    if (file.empty())
        return;
    CINI ini(file);
    ini.WriteString(value + ";", key, section);
}

void CScaConfig::RemoveConfigKey(const std::string& file, const std::string& section, const std::string& key) const
{
    CINI ini;
    ini.RemoveKey(file, section, key);
}
