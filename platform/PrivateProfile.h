#pragma once
// INI files with the private-profile semantics that configuration files,
// procedure files and recent-file lists were written for:
//  - section and key names compare case-insensitively and are trimmed;
//  - values are trimmed, and one pair of matching quotes is removed on read;
//  - the first matching section, and the first matching key in it, win;
//  - lines starting with ';' are comments: never listed, kept on write;
//  - every call reads the file anew (an edit by another writer is seen),
//    unless a snapshot of the file is in use (below);
//  - writes keep every other line as it was, append new keys at the end of
//    their section and new sections at the end of the file, create a missing
//    file, and go through a temporary file renamed over the target.
// Texts are bytes; the size arguments cut results the way fixed buffers of
// that many characters would.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// The value of key in section, or def when either is missing; at most
// size - 1 characters.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& def, std::size_t size, const std::string& file);

// The value as an integer: leading blanks, an optional sign, decimal digits
// (or "0x" hexadecimal); def when the key is missing, 0 when no digits.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file);

// The "key=value" lines of section (comments and blank lines left out),
// cut to fit a buffer of size characters of NUL-separated strings.
std::vector<std::string> GetPrivateProfileSection(const std::string& section, std::size_t size,
                                                  const std::string& file);

// The key names of section, cut the same way.
std::vector<std::string> GetPrivateProfileKeyNames(const std::string& section, std::size_t size,
                                                   const std::string& file);

// Calls visit(name, value) for every key line of section (the first
// section of that name) in file order: the name trimmed, the value as
// GetPrivateProfileString gives it but not cut. A key given twice is visited
// twice (a lookup finds the first). The views last for the call: a reader
// of many keys takes them in one pass instead of a lookup each.
using ProfileKeyVisitor = void (*)(void* context, std::string_view name, std::string_view value);
void VisitPrivateProfileKeys(const std::string& section, const std::string& file, ProfileKeyVisitor visit,
                             void* context);
template <class Visit>
void VisitPrivateProfileKeys(const std::string& section, const std::string& file, Visit&& visit)
{
    VisitPrivateProfileKeys(
        section, file,
        [](void* context, std::string_view name, std::string_view value) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(name, value);
        },
        &visit);
}

// Whether two section or key names are the same name: ASCII letters
// compare without case, as every lookup here compares them.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

// How many characters GetPrivateProfileKeyNames would fill in, NULs
// included, without making the list: 0 when the section has no key.
std::size_t GetPrivateProfileKeyNamesLength(const std::string& section, std::size_t size, const std::string& file);

// Every section name in file order, cut the same way.
std::vector<std::string> GetPrivateProfileSectionNames(std::size_t size, const std::string& file);

// Sets key to value, creating the key, the section and the file as needed.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);

// Removes key from section (true also when it was not there, as long as the
// file could be written or did not need to be).
bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file);

// One change of a batch: key set to value in section, or the key removed.
struct ProfileEdit {
    std::string section;
    std::string key;
    std::string value;
    bool erase = false;
};

// Applies the edits in order, each as WritePrivateProfileString or
// DeletePrivateProfileKey would, and replaces the file once: a reader never
// sees half of the batch. False when an edit names no section or key (then
// nothing is written) or the file cannot be written.
bool WritePrivateProfileEdits(std::span<const ProfileEdit> edits, const std::string& file);
inline bool WritePrivateProfileEdits(const std::vector<ProfileEdit>& edits, const std::string& file)
{
    return WritePrivateProfileEdits(std::span<const ProfileEdit>(edits), file);
}

// A batch of edits whose texts are kept from one use to the next, for a
// writer that saves the same keys again and again (a configuration, saved
// as often as the operator likes): filling it again reuses its strings
// instead of making them anew.
class ProfileEditList {
public:
    void Clear() { m_count = 0; }
    // A new last edit of key in section: the value empty, to be filled in.
    ProfileEdit& Add(std::string_view section, std::string_view key, bool erase = false)
    {
        if (m_count == m_edits.size())
            m_edits.emplace_back();
        ProfileEdit& e = m_edits[m_count++];
        e.section.assign(section);
        e.key.assign(key);
        e.value.clear();
        e.erase = erase;
        return e;
    }
    std::span<const ProfileEdit> Edits() const { return {m_edits.data(), m_count}; }

private:
    std::vector<ProfileEdit> m_edits;
    std::size_t m_count = 0;
};

// Removes section with every line in it.
bool DeletePrivateProfileSection(const std::string& section, const std::string& file);

// Replaces the content of section by lines ("key=value"), creating it as
// needed.
bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file);

// While one lives, the reads of file on this thread are served from one
// reading of it instead of reading it anew for every call: a long series of
// reads (a whole configuration, key by key) costs one read and sees one state
// of the file. A write of file through these functions still goes to the
// disk at once, and the reads after it see it.
class PrivateProfileSnapshot {
public:
    explicit PrivateProfileSnapshot(const std::string& file);
    ~PrivateProfileSnapshot();
    PrivateProfileSnapshot(const PrivateProfileSnapshot&) = delete;
    PrivateProfileSnapshot& operator=(const PrivateProfileSnapshot&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace platform
