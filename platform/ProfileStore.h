#pragma once
// The per-user settings store (the registry profile's stand-in): sections of
// named values under an organisation (the maker's key, possibly with a
// test-unit suffix) and an application name. Backed by an INI-format
// QSettings file under the user's configuration folder.
#include <memory>
#include <string>

class QSettings;

namespace platform {

class ProfileStore {
public:
    ProfileStore(const std::string& organisation, const std::string& application);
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

    // Names usable as a section: not empty, no '/' or '\\'.
    static bool IsValidSectionName(const std::string& section);

    bool Sync();
    std::string FilePath() const;
    const std::string& Organisation() const { return m_org; }
    const std::string& Application() const { return m_app; }

private:
    std::string m_org;
    std::string m_app;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
