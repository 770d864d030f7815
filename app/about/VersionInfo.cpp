/*
 * Provides version information for the running program only, as a map filled from build macros.
 * Entries are keyed the way a version resource addresses them. For any other file the map stays
 * null, so every getter returns empty text. The build date and time come from the executable's
 * modification time, read through /proc/self/exe and shown in local time.
 */
#include "app/about/VersionInfo.h"

#include "Version.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

// US English in the program's code page (1252).
constexpr unsigned kLanguage = 0x0409;
constexpr unsigned kCodePage = 0x04e4;

// With the program's translation, ProductName becomes "\StringFileInfo\040904e4\ProductName".
std::string SubBlock(const std::string& translation, const char* entry)
{
    return "\\StringFileInfo\\" + translation + "\\" + entry;
}

bool IsRunningProgram(const std::string& path)
{
    // An empty path counts as the running program.
    if (path.empty())
        return true;
    std::error_code ec;
    // Both paths are resolved to real files, so links and relative paths compare equal. If the
    // program's own path cannot be resolved, no file matches, and the same holds when the other
    // path cannot be resolved.
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        return false;
    const std::filesystem::path other = std::filesystem::canonical(path, ec);
    return !ec && other == self;
}

// The program is built when it is linked, and the linker writes its file.
// Taking the time from there, not from the compiler, keeps it right after
// any change and lets a build with nothing changed leave every object as it
// is.
bool LinkTime(std::tm& out)
{
    struct stat st {};
    // On failure BuildDate and BuildTime return empty text.
    if (::stat("/proc/self/exe", &st) != 0)
        return false;
    return ::localtime_r(&st.st_mtime, &out) != nullptr;
}

} // namespace

CVersionInfo::CVersionInfo()
{
    LoadOwnVersion();
}

CVersionInfo::CVersionInfo(const std::string& path)
{
    // Otherwise the block stays null and the translation key stays empty.
    if (IsRunningProgram(path))
        LoadOwnVersion();
}

CVersionInfo::~CVersionInfo() = default;

void CVersionInfo::LoadOwnVersion()
{
    char key[16];
    // The two values format as "040904e4", well within the 16-byte buffer.
    std::snprintf(key, sizeof key, "%04x%04x", kLanguage, kCodePage);
    m_strTranslation = key;
    m_pBlock = std::make_unique<std::map<std::string, std::string>>();
    const struct {
        const char* entry;
        const char* value;
    } kEntries[] = {
        {"ProductName", PIVLAR_PRODUCT_NAME},
        {"ProductVersion", PIVLAR_VERSION_STRING},
        {"CompanyName", PIVLAR_COMPANY_NAME},
        {"LegalCopyright", PIVLAR_COPYRIGHT},
        {"FileDescription", PIVLAR_FILE_DESCRIPTION},
        {"FileVersion", PIVLAR_VERSION_STRING},
        {"InternalName", PIVLAR_INTERNAL_NAME},
    };
    // Only these seven entries exist; Comments, LegalTrademarks, PrivateBuild and SpecialBuild
    // read as empty through Value.
    for (const auto& e : kEntries)
        (*m_pBlock)[SubBlock(m_strTranslation, e.entry)] = e.value;
}

std::string CVersionInfo::Value(const char* entry) const
{
    // A file without a block reads empty for every entry.
    if (!m_pBlock)
        return {};
    const auto it = m_pBlock->find(SubBlock(m_strTranslation, entry));
    return it == m_pBlock->end() ? std::string() : it->second;
}

std::string CVersionInfo::ProductName() const { return Value("ProductName"); }
std::string CVersionInfo::ProductVersion() const { return Value("ProductVersion"); }
std::string CVersionInfo::CompanyName() const { return Value("CompanyName"); }
std::string CVersionInfo::LegalCopyright() const { return Value("LegalCopyright"); }
std::string CVersionInfo::Comments() const { return Value("Comments"); }
std::string CVersionInfo::FileDescription() const { return Value("FileDescription"); }
std::string CVersionInfo::FileVersion() const { return Value("FileVersion"); }
std::string CVersionInfo::InternalName() const { return Value("InternalName"); }
std::string CVersionInfo::LegalTrademarks() const { return Value("LegalTrademarks"); }
std::string CVersionInfo::PrivateBuild() const { return Value("PrivateBuild"); }
std::string CVersionInfo::SpecialBuild() const { return Value("SpecialBuild"); }

std::string CVersionInfo::BuildDate()
{
    std::tm t{};
    if (!LinkTime(t))
        return {};
    // The month in English whatever the locale, as compilers write it.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    // tm_mon runs from 0 to 11 and indexes the month names, and tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s %2d %d", kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string CVersionInfo::BuildTime()
{
    std::tm t{};
    if (!LinkTime(t))
        return {};
    char text[16];
    // Each field is zero-padded to two digits.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}
