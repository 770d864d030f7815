#pragma once
// The recent-file list of the File menu: the newest file first, at most a
// fixed number of entries, kept in the settings store under section
// "Recent File List" as "File1", "File2", ... of the registry key in use.
#include <string>
#include <vector>

class CRecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";
    static constexpr const char* kEntryFormat = "File%d";

    explicit CRecentFileList(int size);

    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The entry at index (0 = newest), "" past the end.
    std::string operator[](int index) const;

    // Puts path first; an entry of the same path moves up instead of
    // appearing twice, and the oldest falls off a full list. An empty path
    // is ignored.
    void Add(const std::string& path);
    void Remove(int index);

    // Reads and writes the list in the settings store.
    void ReadList();
    void WriteList() const;

    // The entry's menu text: "&<n> " and the path, shortened in the middle
    // to at most maxLength characters, with '&' doubled.
    std::string GetMenuText(int index, int maxLength = 40) const;

private:
    int m_nSize;
    std::vector<std::string> m_entries;
};
