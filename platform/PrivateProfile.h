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
#include <string>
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
bool WritePrivateProfileEdits(const std::vector<ProfileEdit>& edits, const std::string& file);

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
