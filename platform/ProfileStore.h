#pragma once
// The per-user settings store (the registry profile's stand-in): sections of
// named values under an organisation (the maker's key, possibly with a
// test-unit suffix) and an application name, kept in one INI file where
// QSettings would keep it (<config folder>/<organisation>/<application>.ini,
// QSettings::setPath moves it) and in the form QSettings reads and writes.
//
// The file is read and written here, not by QSettings, so that it follows
// the rule of every other file the program saves: it is replaced through a
// temporary file, keeps its mode, and a file its owner has write-protected
// is refused, not replaced. Changes wait in the store until Sync (or the
// store's end) and are then laid over what the file holds by that time, so
// that two stores of one file in turn keep each other's values.
#include "platform/ProfileIni.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

class ProfileStore {
public:
    ProfileStore(const std::string& organisation, const std::string& application);
    // Writes changes that were never synced; a failure then is said on
    // standard error, since nobody is left to be told.
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Integers read the way the profile functions read them: a missing value
    // gives def; a stored text that is not a number gives its leading digits
    // or 0.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    bool Contains(const std::string& section, const std::string& key) const;

    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Removes a whole section. Refuses (false) an empty name or one with a
    // path separator, which would otherwise reach the root or nested groups.
    bool DeleteSection(const std::string& section);
    bool HasSection(const std::string& section) const;

    // While one lives, the reads of the store take the file as the first of
    // them found it: a series of reads (a whole profile loaded) checks the
    // file's time stamp once instead of once a read. The store's own writes
    // are seen at once, another store's only after the batch.
    class ReadBatch {
    public:
        explicit ReadBatch(const ProfileStore& store) : m_store(store)
        {
            if (m_store.m_batches++ == 0)
                m_store.m_checkedInBatch = false;
        }
        ~ReadBatch() { --m_store.m_batches; }
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        const ProfileStore& m_store;
    };

    // Names usable as a section: not empty, no '/' or '\\'.
    static bool IsValidSectionName(const std::string& section);

    // Writes the changes made since the last Sync. False when the file could
    // not be read or replaced (LastError() says why; the changes stay and
    // are tried again by the next Sync). Nothing is written when the file
    // already holds what it would get.
    bool Sync();
    // The errno of the last failed Sync, 0 after a good one.
    int LastError() const { return m_error; }
    std::string FilePath() const { return m_path; }
    const std::string& Organisation() const { return m_org; }
    const std::string& Application() const { return m_app; }

private:
    struct Change {
        std::string section;
        std::string key; // empty: the whole section is removed
        std::string value;
    };

    // Takes in what the file holds now when it changed since it was read.
    void Refresh() const;
    void Apply(ProfileIni& ini, const Change& c) const;

    std::string m_org;
    std::string m_app;
    std::string m_path;
    std::vector<Change> m_changes;
    int m_error = 0;
    bool m_failedSinceChange = false;
    mutable ProfileIni m_view; // the file as read, with the changes laid over it
    mutable struct stat m_stamp {};
    mutable bool m_read = false;
    mutable int m_batches = 0;          // ReadBatch objects alive
    mutable bool m_checkedInBatch = false; // the file was checked since the outermost began
};

} // namespace platform
