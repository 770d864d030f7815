/*
 * Wraps one procedure kind's INI file as a most-recently-used list. The entries live in memory:
 * Load copies the section's values in, MoveToFront reorders them, and Save rewrites the whole
 * section under keys numbered from 000. m_bHasEntries is set by Load or SetEntries and is never
 * cleared here, and it alone decides whether Save and Clear act.
 */
#include "procedures/MruProcedureList.h"

#include "platform/Paths.h"

#include <cstdio>

const CProcedureKind kAscProcedures{"ASC_Pivlar.ini", "ASC MRU Procedures", ".dpc", "/ASC/"};
const CProcedureKind kGammaWProcedures{"GammaW_Pivlar.ini", "GammaW MRU Procedures", ".prc", "/Process"};

CMruProcedureList::CMruProcedureList(const CProcedureKind& kind) : m_kind(kind)
{
    SetIniFileNextToProgram();
}

std::string CMruProcedureList::SetIniFileNextToProgram()
{
    // This is plain concatenation, so the path is right only when DataFolder ends in '/';
    // ProgramFolderPlus strips that '/' instead.
    m_strIniPath = platform::DataFolder() + m_kind.iniFile;
    SetFileName(m_strIniPath);
    return m_strIniPath;
}

std::string CMruProcedureList::ProgramFolderPlus(const std::string& suffix)
{
    std::string folder = platform::DataFolder();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + suffix;
}

bool CMruProcedureList::SectionExists()
{
    return IsSection(m_kind.section) != FALSE;
}

bool CMruProcedureList::Load()
{
    if (!SectionExists())
        return false;
    const StringList lines = GetSection(m_kind.section);
    m_entries.clear();
    for (const std::string& line : lines)
        m_entries.push_back(ValueOfLine(line));
    if (!m_entries.empty())
        m_bHasEntries = true;
    return true;
}

bool CMruProcedureList::Save()
{
    if (!m_bHasEntries)
        return false;
    // The whole section is deleted first, so keys beyond the new count do not linger, such as
    // "005" after the list shrank to 3 entries.
    if (SectionExists())
        DeleteSection(m_kind.section);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        char key[16];
        // This gives "000" to "999"; from index 1000 the key grows to four digits.
        std::snprintf(key, sizeof key, "%03d", static_cast<int>(i));
        if (!WriteString(m_entries[i], key, m_kind.section))
            return false;
    }
    return true;
}

void CMruProcedureList::Clear()
{
    if (!m_bHasEntries)
        return;
    if (SectionExists())
        DeleteSection(m_kind.section);
    m_entries.clear();
}

int CMruProcedureList::SetEntries(const std::vector<std::string>& entries)
{
    // The list is emptied even for an empty input, but the flag keeps its value, so a later Save
    // still rewrites the section with no entries once the list has held some.
    m_entries.clear();
    if (entries.empty())
        return 0;
    m_entries = entries;
    m_bHasEntries = true;
    return static_cast<int>(m_entries.size());
}

int CMruProcedureList::Find(const std::string& text) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i] == text)
            return static_cast<int>(i);
    return -1;
}

void CMruProcedureList::MoveToFront(const std::string& text)
{
    const int k = Find(text);
    // k is -1 for an absent text and 0 for the entry already in front, and both leave the list
    // unchanged.
    if (m_entries.empty() || k <= 0)
        return;
    // Entries 0..k-1 shift one place back over entry k: [A,B,C] with C gives [A,A,B], and then C
    // at 0 gives [C,A,B].
    for (int b = k; b >= 1; --b)
        m_entries[static_cast<std::size_t>(b)] = m_entries[static_cast<std::size_t>(b - 1)];
    m_entries[0] = text;
}

std::string CMruProcedureList::Joined() const
{
    std::string text;
    for (const std::string& e : m_entries)
        text += e + "\r\n";
    return text;
}

std::string CMruProcedureList::ValueOfLine(const std::string& line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}
