#include "dppconfig/ConfigFile.h"

#include "core/INI.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/ScaConfig.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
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

// Value and comment of key in section; false (both left alone) when the key
// is missing or empty. A value holding ';' (a text that begins with one)
// reads as empty, with an empty comment.
bool ReadValue(CINI& ini, const std::string& path, const std::string& section, const std::string& key,
               std::string& value, std::string& comment)
{
    std::string v;
    std::string c;
    if (!ini.GetValueAndComment(path, section, key, v, c))
        return false;
    if (v.find(';') != std::string::npos) {
        v.clear();
        c.clear();
    }
    value = std::move(v);
    comment = std::move(c);
    return true;
}

// ReadEntry through one CINI, which a whole load shares.
void ReadEntryWith(CINI& ini, const std::string& path, CDppParamInfo& e, int& config80MHz)
{
    std::string value;
    std::string comment;
    const bool read = ReadValue(ini, path, CommandSection(), e.strKey, value, comment);
    if (e.strKey == "CLCK")
        config80MHz = read && value.find("80") != std::string::npos ? 1 : 0;
    if (read) {
        e.strValue = std::move(value);
        e.strFileComment = std::move(comment);
    }
    if (e.nControlKind & PARAM_EDIT) {
        std::string edit;
        std::string editComment;
        if (ReadValue(ini, path, ValuesSection(), e.strKey, edit, editComment)) {
            e.strEditText = std::move(edit);
            e.strValuesComment = std::move(editComment);
        }
    }
    CDppParamUtil().StripUnits(e);
}

// A combo entry no page has shown (its page leaves it out for this device):
// nothing the operator did can have changed it.
bool NeverShown(const CDppParamInfo& e)
{
    return (e.nControlKind & PARAM_COMBO) && e.nComboIndex < 0 && e.strComboText.empty();
}

// A value or edit text as it is written: one that holds ';' would break the
// line's value;comment form and is written empty.
std::string Writable(const std::string& text)
{
    return text.find(';') == std::string::npos ? text : std::string();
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
    CINI ini;
    ReadEntryWith(ini, path, e, config80MHz);
}

CConfigFile::LoadResult CConfigFile::Load(const std::string& path, DppParamTable table, int& config80MHz,
                                          CScaSettings* sca)
{
    struct stat st {};
    if (path.empty() || ::stat(CINI(path).GetFileName().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return LoadResult::Missing;
    // The file is read once for all of its keys, and all come from one state
    // of it.
    const platform::PrivateProfileSnapshot snapshot(CINI(path).GetFileName());
    if (!HasConfigSection(path))
        return LoadResult::NoSection;
    InitDppParamTable(table);
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    CINI ini;
    for (std::size_t i = 0; i < n; ++i)
        ReadEntryWith(ini, path, table[i], config80MHz);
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
    std::vector<platform::ProfileEdit> edits;
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    // Two edits for each entry at most, six for the SCA width, three for
    // each SCA.
    edits.reserve(2 * n + 6 + 3 * SCA_COUNT);
    for (std::size_t i = 0; i < n; ++i) {
        CDppParamInfo& e = table[i];
        if (e.strKey.empty())
            continue;
        std::string value;
        if (NeverShown(e)) {
            // Saved as it was read, so that a file opened and saved again
            // keeps the settings of the rows this device does not show.
            value = u.ValueWithUnit(e);
        } else {
            u.UpdateValueFromControls(e);
            value = e.strValue;
        }
        edits.push_back({CommandSection(), e.strKey, Writable(value) + ";" + e.strFileComment, false});
        if (e.nControlKind & PARAM_EDIT)
            edits.push_back(
                {ValuesSection(), e.strKey, Writable(u.GetEditTextWithUnit(e)) + ";" + e.strValuesComment, false});
    }
    if (sca) {
        CScaSettings copy = *sca;
        copy.strFile = path;
        const CScaConfig config;
        config.AppendWidthEdits(copy, edits);
        for (int i = 1; i <= SCA_COUNT; ++i)
            config.AppendEntryEdits(copy, i, edits);
    }
    if (!platform::WritePrivateProfileEdits(edits, CINI(path).GetFileName())) {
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
    return slash == std::string::npos ? path : path.substr(slash);
}
