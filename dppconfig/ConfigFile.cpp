#include "dppconfig/ConfigFile.h"

#include "core/INI.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/ScaConfig.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <sys/stat.h>

namespace {

// The section names as the reads take them, made once.
const std::string& CommandSection()
{
    static const std::string name = CConfigFile::kCommandSection;
    return name;
}

const std::string& ValuesSection()
{
    static const std::string name = CConfigFile::kValuesSection;
    return name;
}

// A value as an entry takes it: cut to what a read gives,
// trimmed and split at its first ';' into value and comment. False when
// nothing is left (the key counts as missing). A value holding ';' (a text
// that begins with one) reads as empty, with an empty comment.
bool SplitValue(std::string_view raw, std::string_view& value, std::string_view& comment)
{
    if (!SplitValueAndComment(raw.substr(0, kIniValueLength), value, comment))
        return false;
    if (value.find(';') != std::string_view::npos) {
        value = {};
        comment = {};
    }
    return true;
}

// Whether a key is CLCK; every entry read asks, so the four characters are
// compared as one word.
bool IsClockKey(const std::string& key)
{
    static constexpr char kClock[4] = {'C', 'L', 'C', 'K'};
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (key.size() != sizeof kClock)
        return false;
    std::memcpy(&a, key.data(), sizeof a);
    std::memcpy(&b, kClock, sizeof b);
    return a == b;
}

// The command section's value of entry e as the file gives it (empty for a
// missing key). A CLCK entry sets config80MHz by whether its value contains
// "80".
void TakeCommandValue(CDppParamInfo& e, std::string_view raw, int& config80MHz)
{
    std::string_view value;
    std::string_view comment;
    const bool read = SplitValue(raw, value, comment);
    if (IsClockKey(e.strKey))
        config80MHz = read && value.find("80") != std::string_view::npos ? 1 : 0;
    if (read) {
        e.strValue.assign(value);
        e.strFileComment.assign(comment);
    }
}

// The values section's value of entry e: its edit text, for an entry with
// an edit.
void TakeEditValue(CDppParamInfo& e, std::string_view raw)
{
    std::string_view value;
    std::string_view comment;
    if ((e.nControlKind & PARAM_EDIT) && SplitValue(raw, value, comment)) {
        e.strEditText.assign(value);
        e.strValuesComment.assign(comment);
    }
}

// A combo entry no page has shown (its page leaves it out for this device):
// nothing the operator did can have changed it.
bool NeverShown(const CDppParamInfo& e)
{
    return (e.nControlKind & PARAM_COMBO) && e.nComboIndex < 0 && e.strComboText.empty();
}

// A value or edit text as it is written: one that holds ';' would break the
// line's value;comment form and is written empty.
std::string_view Writable(std::string_view text)
{
    return text.find(';') == std::string_view::npos ? text : std::string_view();
}

} // namespace

bool CConfigFile::HasConfigSection(const std::string& path)
{
    if (path.empty())
        return false;
    CINI ini(path);
    return ini.IsSection(kCommandSection) != FALSE;
}

void CConfigFile::ReadEntry(const std::string& path, CDppParamInfo& e, int& config80MHz)
{
    CINI ini(path);
    // A missing key reads as an empty value: both count as missing.
    TakeCommandValue(e, ini.GetString(e.strKey, kCommandSection), config80MHz);
    TakeEditValue(e, ini.GetString(e.strKey, kValuesSection));
    CDppParamUtil().StripUnits(e);
}

CConfigFile::LoadResult CConfigFile::Load(const std::string& path, DppParamTable table, int& config80MHz,
                                          CScaSettings* sca)
{
    struct stat st {};
    const std::string file = path.empty() ? std::string() : CINI(path).GetFileName();
    if (path.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return LoadResult::Missing;
    // The file is read once for all of its keys, and all come from one state
    // of it.
    const platform::PrivateProfileSnapshot snapshot(file);
    if (!HasConfigSection(path))
        return LoadResult::NoSection;
    InitDppParamTable(table);
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    // Each section is read in one pass; the first line of a key counts, as
    // for a lookup.
    std::bitset<DPP_PARAM_COUNT> seen;
    auto visit = [&](const char* section, auto take) {
        seen.reset();
        platform::VisitPrivateProfileKeys(section, file, [&](std::string_view name, std::string_view value) {
            const int i = FindDppParamIndexAnyCase(name);
            if (i < 0 || static_cast<std::size_t>(i) >= n || seen[static_cast<std::size_t>(i)])
                return;
            seen[static_cast<std::size_t>(i)] = true;
            take(table[static_cast<std::size_t>(i)], value);
        });
    };
    visit(kCommandSection, [&](CDppParamInfo& e, std::string_view value) {
        TakeCommandValue(e, value, config80MHz);
    });
    // A CLCK key that is missing reads as 20 MHz.
    for (std::size_t i = 0; i < n; ++i) {
        if (!seen[i])
            TakeCommandValue(table[i], {}, config80MHz);
    }
    visit(kValuesSection, [](CDppParamInfo& e, std::string_view value) { TakeEditValue(e, value); });
    const CDppParamUtil u;
    for (std::size_t i = 0; i < n; ++i)
        u.StripUnits(table[i]);
    if (sca) {
        const CScaConfig config;
        sca->strFile = path;
        config.ReadAll(*sca);
    }
    return LoadResult::Loaded;
}

bool CConfigFile::Save(const std::string& path, DppParamTable table, const CScaSettings* sca, std::string& error)
{
    error.clear();
    const CDppParamUtil u;
    // The same keys are saved every time: their edits keep their strings.
    thread_local platform::ProfileEditList edits;
    edits.Clear();
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    std::string withUnit;
    for (std::size_t i = 0; i < n; ++i) {
        CDppParamInfo& e = table[i];
        if (e.strKey.empty())
            continue;
        std::string_view value;
        if (NeverShown(e)) {
            // Saved as it was read, so that a file opened and saved again
            // keeps the settings of the rows this device does not show.
            withUnit = u.ValueWithUnit(e);
            value = withUnit;
        } else {
            u.UpdateValueFromControls(e);
            value = e.strValue;
        }
        edits.Add(CommandSection(), e.strKey).value.assign(Writable(value)).append(";").append(e.strFileComment);
        if (e.nControlKind & PARAM_EDIT) {
            withUnit = u.GetEditTextWithUnit(e);
            edits.Add(ValuesSection(), e.strKey)
                .value.assign(Writable(withUnit))
                .append(";")
                .append(e.strValuesComment);
        }
    }
    if (sca) {
        const CScaConfig config;
        config.AppendWidthEdits(*sca, edits);
        for (int i = 1; i <= SCA_COUNT; ++i)
            config.AppendEntryEdits(*sca, i, edits);
    }
    if (!platform::WritePrivateProfileEdits(edits.Edits(), CINI(path).GetFileName())) {
        error = "Can not write the configuration file " + path + ".";
        return false;
    }
    return true;
}

std::string CConfigFile::LoadMessage(LoadResult result, const std::string& path)
{
    switch (result) {
    case LoadResult::Missing:
        return "Can not open the configuration file " + path + ". The configuration was not changed.";
    case LoadResult::NoSection:
        return "The file " + path + " holds no [" + kCommandSection +
               "] section. The configuration was not changed.";
    case LoadResult::Loaded:
        break;
    }
    return {};
}

bool CConfigFile::ResolveBareName(const std::string& name, const std::string& folder, std::string& path,
                                  std::string& error)
{
    error.clear();
    if (name.empty()) {
        error = "No configuration file is named.";
        return false;
    }
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        error = "The configuration file name \"" + name +
                "\" is refused: it must be a bare file name in the program data folder.";
        return false;
    }
    path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return true;
}

std::string CConfigFile::DisplayName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
