#pragma once
// The version information of a program file: product and file names and
// versions, the maker, the copyright. The running program's comes from the
// build (the project's version and texts, cmake/Version.h.in); other files
// carry none on this system, so every entry of theirs reads as empty.
//
// Entries are addressed as a version resource addresses them:
// "\StringFileInfo\<translation>\<name>", the translation being language and
// code page as "%04x%04x".
#include <map>
#include <memory>
#include <string>

class CVersionInfo {
public:
    // The running program.
    CVersionInfo();
    // The file at path; an empty path, or the running program's own file,
    // means the running program.
    explicit CVersionInfo(const std::string& path);
    virtual ~CVersionInfo();
    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    std::string ProductName() const;
    std::string ProductVersion() const;
    std::string CompanyName() const;
    std::string LegalCopyright() const;
    std::string Comments() const;
    std::string FileDescription() const;
    std::string FileVersion() const;
    std::string InternalName() const;
    std::string LegalTrademarks() const;
    std::string PrivateBuild() const;
    std::string SpecialBuild() const;

    // Whether the file has version information at all.
    bool HasVersionInfo() const { return m_pBlock != nullptr; }
    // "%04x%04x" of the first translation; empty without version information.
    const std::string& TranslationKey() const { return m_strTranslation; }

    // When this program was built: when its file was linked, in local time,
    // written as compilers write the date and time ("Sep 26 2023",
    // "12:50:54"; a day below 10 is padded with a blank). Empty when the
    // file cannot be read.
    static std::string BuildDate();
    static std::string BuildTime();

private:
    void LoadOwnVersion();
    // The entry of that name under the translation; empty when missing.
    std::string Value(const char* entry) const;

    // The version block: sub-block paths and their texts. Null when the file
    // has none.
    std::unique_ptr<std::map<std::string, std::string>> m_pBlock;
    std::string m_strTranslation;
};
