/*
 * Each CINI call goes to the platform private-profile functions for the stored file name and
 * records the call's return as the last result. The file-level methods set the file name, ask
 * IsSection where the section must exist, then read, split or delete. The list readers refill
 * member lists, so a returned reference changes with the next call. With normalise, the static
 * helpers keep only lines shaped as KEY=value; commands.
 */
#include "core/INI.h"

#include "core/StringUtil.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

namespace {

// Buffer sizes of the private-profile calls: one value, or a whole section
// or name list.
constexpr std::size_t kValueSize = kIniValueLength + 1;
constexpr std::size_t kSectionSize = 0x7FFF;

// Each string counts with one terminator, empty ones too: {"ab", "c"} gives 5.
int ListedCharacters(const CINI::StringList& list)
{
    std::size_t n = 0;
    for (const std::string& s : list)
        n += s.size() + 1;
    return static_cast<int>(n);
}

} // namespace

bool SplitValueAndComment(std::string_view text, std::string_view& value, std::string_view& comment)
{
    text = TrimWhiteView(text);
    if (text.empty())
        return false;
    const std::size_t semi = text.find(';');
    // The value is not trimmed again after the split: "12 ; x" gives value "12 " and comment " x".
    if (semi == std::string_view::npos || semi == 0) {
        value = text;
        comment = {};
    } else {
        value = text.substr(0, semi);
        comment = text.substr(semi + 1);
    }
    return true;
}

CINI::CINI() = default;

CINI::CINI(const std::string& path)
{
    SetFileName(path);
}

CINI::~CINI() = default;

void CINI::SetFileName(const std::string& path)
{
    if (path == m_strFileName)
        return; // already set (the file-level methods set it on every call)
    // A path with no '/' is a bare name and gets the data folder in front. An empty path is stored
    // as it is.
    if (!path.empty() && path.find('/') == std::string::npos)
        m_strFileName = platform::DataFolder() + path;
    else
        m_strFileName = path;
}

std::string CINI::GetString(const std::string& key, const std::string& section)
{
    // With the default "", a missing key and an empty value both leave 0 as the last result.
    std::string value = platform::GetPrivateProfileString(section, key, "", kValueSize, m_strFileName);
    m_nLastResult = static_cast<int>(value.size());
    return value;
}

BOOL CINI::WriteString(const std::string& value, const std::string& key, const std::string& section)
{
    m_nLastResult = platform::WritePrivateProfileString(section, key, value, m_strFileName) ? TRUE : FALSE;
    return m_nLastResult;
}

BOOL CINI::DeleteKey(const std::string& key, const std::string& section)
{
    m_nLastResult = platform::DeletePrivateProfileKey(section, key, m_strFileName) ? TRUE : FALSE;
    return m_nLastResult;
}

BOOL CINI::DeleteSection(const std::string& section)
{
    m_nLastResult = platform::DeletePrivateProfileSection(section, m_strFileName) ? TRUE : FALSE;
    return m_nLastResult;
}

BOOL CINI::IsSection(const std::string& section)
{
    // Only the length of the listing counts here: the names are not made.
    m_nLastResult = static_cast<int>(platform::GetPrivateProfileKeyNamesLength(section, kValueSize, m_strFileName));
    return m_nLastResult > 0 ? TRUE : FALSE;
}

const CINI::StringList& CINI::GetSectionNames()
{
    m_sectionList.clear();
    StringList names = platform::GetPrivateProfileSectionNames(kSectionSize, m_strFileName);
    // The last result counts every listed entry before empty ones are dropped.
    m_nLastResult = ListedCharacters(names);
    for (std::string& n : names) {
        if (!n.empty())
            m_sectionList.push_back(std::move(n));
    }
    return m_sectionList;
}

const CINI::StringList& CINI::GetSection(const std::string& section)
{
    m_keyList.clear();
    StringList lines = platform::GetPrivateProfileSection(section, kSectionSize, m_strFileName);
    m_nLastResult = ListedCharacters(lines);
    for (std::string& l : lines) {
        if (!l.empty())
            m_keyList.push_back(std::move(l));
    }
    return m_keyList;
}

BOOL CINI::GetValueAndComment(const std::string& file, const std::string& section, const std::string& key,
                              std::string& value, std::string& comment)
{
    if (file.empty() || section.empty())
        return FALSE;
    SetFileName(file);
    // A key found by a name that is not blank has that name, so its section
    // has keys: only a blank name, which could find a nameless line, needs
    // the section asked first. Either way a missing value leaves 0 as the
    // last result.
    if (key.find_first_not_of(" \t\r\n\v\f") == std::string::npos && !IsSection(section))
        return FALSE;
    const std::string text = GetString(key, section);
    std::string_view v;
    std::string_view c;
    if (!SplitValueAndComment(text, v, c))
        return FALSE;
    // Assigned only after a successful split, so every FALSE path leaves both outputs untouched.
    value.assign(v);
    comment.assign(c);
    return TRUE;
}

BOOL CINI::WriteValueAndComment(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value, const std::string& comment)
{
    SetFileName(file);
    // The ';' is written even for an empty comment: "5" and "" are stored as "5;", which reads
    // back as "5" and "".
    return WriteString(value + ";" + comment, key, section);
}

BOOL CINI::ReadSectionLines(const std::string& file, const std::string& section, StringList& lines)
{
    if (file.empty() || section.empty())
        return FALSE;
    SetFileName(file);
    if (!IsSection(section))
        return FALSE;
    // A copy of the member list, so later reads do not change lines.
    lines = GetSection(section);
    return TRUE;
}

BOOL CINI::RemoveKey(const std::string& file, const std::string& section, const std::string& key)
{
    if (file.empty() || section.empty())
        return FALSE;
    SetFileName(file);
    if (!IsSection(section))
        return FALSE;
    // The delete's own result is kept only as the last result.
    DeleteKey(key, section);
    return TRUE;
}

std::string CINI::NormalizeCommandLine(const std::string& line)
{
    const std::string t = TrimWhite(line);
    // The first '=' must sit at index 4, and the line must be longer than five characters:
    // "ABCD=1" gives "ABCD=1;" and "ABCD=1;x" gives "ABCD=1;".
    if (t.size() > 5 && t.find('=') == 4) {
        const std::size_t semi = t.find(';');
        if (semi == std::string::npos)
            return t + ";";
        // A ';' inside the key would leave a fragment, not a command.
        if (semi > 4)
            return t.substr(0, semi + 1);
    }
    return {};
}

std::string CINI::LinesToCommandString(const StringList& lines, BOOL addLineEnds, BOOL normalise)
{
    std::string text;
    for (const std::string& raw : lines) {
        std::string line = TrimWhite(raw);
        // A ';' at index 5 or less drops the line. A later ';' keeps the trimmed text before it:
        // "ABCD = 12 ; note" becomes "ABCD = 12;".
        if (normalise && !line.empty()) {
            const std::size_t semi = line.find(';');
            if (semi == std::string::npos)
                line = NormalizeCommandLine(line);
            else if (semi <= 5)
                line.clear(); // a comment, or too short to hold a command
            else
                line = TrimWhite(line.substr(0, semi)) + ";";
        }
        // Blank or dropped lines add nothing, not even a line end.
        if (!line.empty()) {
            text += line;
            if (addLineEnds)
                text += "\r\n";
        }
    }
    return text;
}
