#pragma once
// Access to one INI file through the private-profile functions: no file stays
// open, so every call sees the file as it is on disk now. Also turns a
// section of device commands into the command text sent to the device.
//
// A file name without a folder part names a file in the program data
// folder (where the private-profile functions keep such files).
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The most characters a read of one value gives; the rest of a longer value
// is cut.
constexpr std::size_t kIniValueLength = 254;

// A value in the value;comment form: the text trimmed and split at its first
// ';' (a text that begins with ';' is all value, with no comment). False
// when nothing is left. The views are parts of text.
bool SplitValueAndComment(std::string_view text, std::string_view& value, std::string_view& comment);

class CINI {
public:
    using StringList = std::vector<std::string>;

    CINI();
    explicit CINI(const std::string& path);
    virtual ~CINI();

    void SetFileName(const std::string& path);
    const std::string& GetFileName() const { return m_strFileName; }
    // The return value of the last private-profile call (characters copied,
    // or a write's success flag).
    int GetLastResult() const { return m_nLastResult; }

    // The value of key in section ("" when missing), at most 254 characters.
    std::string GetString(const std::string& key, const std::string& section);
    BOOL WriteString(const std::string& value, const std::string& key, const std::string& section);
    BOOL DeleteKey(const std::string& key, const std::string& section);
    BOOL DeleteSection(const std::string& section);
    // TRUE when the section exists and holds at least one key.
    BOOL IsSection(const std::string& section);
    // Every section name; the list belongs to this object and is refilled
    // by the next call.
    const StringList& GetSectionNames();
    // The section's key=value lines in file order (comments and empty lines
    // left out); refilled by the next call.
    const StringList& GetSection(const std::string& section);

    // Splits the trimmed value of key at its first ';' into value and
    // comment. FALSE, leaving both untouched, when file or section is
    // empty, the section is missing or the value is empty.
    BOOL GetValueAndComment(const std::string& file, const std::string& section, const std::string& key,
                            std::string& value, std::string& comment);
    // Writes value + ";" + comment as the key's value.
    BOOL WriteValueAndComment(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& value, const std::string& comment);
    // Empties lines and fills it with the section's key=value lines; FALSE
    // when file or section is empty or the section is missing.
    BOOL ReadSectionLines(const std::string& file, const std::string& section, StringList& lines);
    // Deletes key when the section exists (TRUE also when the key was not
    // there); FALSE when file or section is empty or the section is missing.
    BOOL RemoveKey(const std::string& file, const std::string& section, const std::string& key);

    // Joins lines into one text; with normalise, keeps only device commands
    // (KEY=value;) and drops comments; with addLineEnds each kept line ends
    // in "\r\n".
    static std::string LinesToCommandString(const StringList& lines, BOOL addLineEnds, BOOL normalise);
    // A line holding one command with a four-letter key: the command up to
    // and including its first ';' (one appended when there is none); any
    // other line gives "".
    static std::string NormalizeCommandLine(const std::string& line);

private:
    StringList m_keyList;     // lines of the last section read
    StringList m_sectionList; // names of the last listing
    int m_nLastResult = 0;
    std::string m_strFileName;
};

// A CINI as a member, for code that wants one as a local.
class CIniHolder {
public:
    CIniHolder() = default;
    CINI ini;
};
