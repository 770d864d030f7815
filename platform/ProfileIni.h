#pragma once
// The settings store's file: INI text in the form QSettings reads and
// writes, so that a file written by either is read alike by both.
//  - UTF-8 text; "[section]" headers, "key=value" lines; lines starting
//    with ';' or '#' are comments, and ';' outside quotes ends a value;
//  - section and key names: letters, digits, '_', '-' and '.' as they are,
//    any other character as %XX (or %UXXXX beyond Latin-1), '/' as '\';
//    keys outside every section belong to "[General]", and a section that
//    is really named "General" is written "[%General]";
//  - values: C escapes (\n, \t, \", \\, \xHH..., octal), double quotes
//    around a value that holds ';', ',' or '=' or starts or ends with a
//    blank, a leading '@' doubled, a backslash at a line's end continuing it;
//  - a key given twice: the later one counts; a section given twice: one.
// Names and values are program text (the 8-bit code page). Lines this form
// does not know are dropped, as QSettings drops them. Values that are not
// plain text to QSettings ("@Variant(...)" and the like) are kept as they
// stand but read as missing; an unquoted ',' (a list to QSettings, which
// never writes one for text) is read as part of the text.
#include <map>
#include <string>
#include <vector>

namespace platform {

class ProfileIni {
public:
    static ProfileIni Parse(const std::string& bytes);
    std::string Serialize() const;

    // The value of key in section, or nullptr when there is none (or it is
    // not text).
    const std::string* Find(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the section with all its keys; false when it had none.
    bool RemoveSection(const std::string& section);
    // Whether the section holds at least one key.
    bool HasSection(const std::string& section) const;
    // The written forms of one name and one value (exposed for tests).
    static std::string EncodeName(const std::string& name);
    static std::string EncodeValue(const std::string& value);

private:
    struct Entry {
        std::string key;
        std::string rawKey;
        std::string rawValue;
        std::string value;
        bool isText = true;
    };
    struct Section {
        std::string name; // "" for the keys outside every section
        std::string rawName;
        std::vector<Entry> entries;
        std::map<std::string, std::size_t> index; // key -> entry
    };

    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    Section& AddSection(const std::string& name, const std::string& rawName);
    static void Put(Section& s, Entry e);

    std::vector<Section> m_sections;
};

} // namespace platform
