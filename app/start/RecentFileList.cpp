/*
 * Keeps an ordered vector of paths, newest at index 0, trimmed to m_nSize, and moves it to and
 * from the settings store one named string per entry. Add and Remove change only the vector.
 * ReadList replaces the vector from the store, and WriteList replaces the store's section with the
 * vector, so edits persist only once WriteList runs.
 */
#include "app/start/RecentFileList.h"

#include "core/SProfile.h"
#include "platform/FileReplace.h"
#include "platform/ProfileStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string EntryName(int index)
{
    char buf[32];
    // The index is 0-based and the stored names are 1-based: index 0 gives kEntryFormat with 1.
    std::snprintf(buf, sizeof buf, CRecentFileList::kEntryFormat, index + 1);
    return buf;
}

platform::ProfileStore Store()
{
    return platform::ProfileStore(CSProfile::GetRegistryKey(), CSProfile::kApplicationName);
}

} // namespace

// A size below 1 becomes 1, so Add always keeps at least the newest path.
CRecentFileList::CRecentFileList(int size) : m_nSize(size < 1 ? 1 : size) {}

std::string CRecentFileList::operator[](int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)] : std::string();
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Erasing any equal entry first turns the insert into a move: [a, b, c] with Add(b) gives [b,
    // a, c].
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    // Only one entry was added, so at most the last one drops off.
    if (GetCount() > m_nSize)
        m_entries.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
        m_entries.erase(m_entries.begin() + index);
}

void CRecentFileList::ReadList()
{
    m_entries.clear();
    const platform::ProfileStore store = Store();
    // Only m_nSize names are read; empty values and repeated paths are skipped, so gaps in the
    // store leave no holes.
    for (int i = 0; i < m_nSize; ++i) {
        std::string path = store.GetString(kSection, EntryName(i), "");
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    platform::ProfileStore store = Store();
    // Entries that fell off are removed, so that a shorter list reads back
    // as it was written.
    store.DeleteSection(kSection);
    for (int i = 0; i < GetCount(); ++i)
        store.WriteString(kSection, EntryName(i), m_entries[static_cast<size_t>(i)]);
    // A failed save is only reported on stderr; the list in memory is unchanged.
    if (!store.Sync())
        std::fprintf(stderr, "pivlar: the recent-file list could not be saved to %s: %s\n", store.FilePath().c_str(),
                     platform::FileErrorText(store.LastError()).c_str());
}

std::string CRecentFileList::GetMenuText(int index, int maxLength) const
{
    std::string path = (*this)[index];
    // Example: "/data/x/y/z/w/run.mca" (21 characters) with maxLength 10 gives head "/data" and
    // name "/run.mca", so "/data/.../run.mca" (17); the result can still be longer than maxLength.
    if (static_cast<int>(path.size()) > maxLength) {
        // Keep the start of the path and the file name: "/data/.../run.mca".
        const size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash);
        const size_t first = path.find('/', 1);
        // With no slash after the first character, or none before the file name, the head is empty
        // and the text starts with "/...".
        std::string head = first == std::string::npos || first >= slash ? std::string() : path.substr(0, first);
        std::string shortened = head + "/..." + name;
        if (static_cast<int>(shortened.size()) < static_cast<int>(path.size()))
            path = shortened;
    }
    std::string escaped;
    for (char c : path) {
        escaped += c;
        // A single '&' would make the next character the menu's access key; doubled, it shows as
        // itself.
        if (c == '&')
            escaped += '&';
    }
    return "&" + std::to_string(index + 1) + " " + escaped;
}
