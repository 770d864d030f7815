/*
 * Binds the profile object to a section of a store kept under a process-wide key. It loads and
 * saves every setting in the table through LoadSetting and SaveSetting, and carries the two pane
 * fonts along. Position settings need a screen size on both Load and Save. It comes from an
 * installed source or from the screen itself, so a different screen between the two rescales the
 * stored fractions. Save first refreshes the placement members from the installed placement
 * source. The file and folder checks stand apart from the store and report through message boxes.
 */
#include "core/SProfile.h"

#include "core/Format.h"
#include "core/SettingsTable.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/ProfileStore.h"
#include "platform/Prompter.h"
#include "platform/Screen.h"
#include "res/StringTable.h"
#include "res/resource.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Only the registry key is guarded by the mutex; the two sources are assigned and read without
// one.
std::mutex g_keyMutex;
std::string g_registryKey = CSProfile::kMakerKey;
std::function<bool(CWindowPlacement&)> g_placementSource;
std::function<void(int&, int&)> g_screenSource;

// A name the profile would never write to: LoadDefaults reads from it.
constexpr const char* kNeverWrittenProfile = "A_________B";

// An installed source wins over the screen query, so recorded metrics give the same positions on
// any screen.
void ScreenSize(int& width, int& height)
{
    if (g_screenSource) {
        g_screenSource(width, height);
    } else {
        const platform::ScreenMetrics m = platform::QueryScreenMetrics();
        width = m.width;
        height = m.height;
    }
}

bool HasWildcard(const std::string& path)
{
    return path.find_first_of("*?") != std::string::npos;
}

} // namespace

// The store is opened with the key current at construction; setting another key later does not
// move an existing profile.
CSProfile::CSProfile() : m_store(std::make_unique<platform::ProfileStore>(GetRegistryKey(), kApplicationName))
{
    m_strProfileName = m_store->GetString("Config", "Profile", kDefaultProfileName);
    // A stored name that cannot be a section (edited outside the program)
    // would make every value unreadable and unwritable.
    if (!platform::ProfileStore::IsValidSectionName(m_strProfileName))
        m_strProfileName = kDefaultProfileName;
}

CSProfile::~CSProfile() = default;

// With maker M, unit "12" gives "M_12", while "1a" or "" gives "M".
std::string CSProfile::MakeRegistryKey(const std::string& maker, const std::string& testUnit)
{
    if (testUnit.empty())
        return maker;
    for (unsigned char c : testUnit) {
        if (!std::isdigit(c))
            return maker;
    }
    return maker + "_" + testUnit;
}

void CSProfile::SetRegistryKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_registryKey = key;
}

std::string CSProfile::GetRegistryKey()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return g_registryKey;
}

void CSProfile::SetPlacementSource(std::function<bool(CWindowPlacement&)> source)
{
    g_placementSource = std::move(source);
}

void CSProfile::SetScreenSource(std::function<void(int& width, int& height)> source)
{
    g_screenSource = std::move(source);
}

void CSProfile::Load()
{
    // Every setting from one state of the file, checked once.
    const platform::ProfileStore::ReadBatch batch(*m_store);
    // Width and height are taken once and reused for every position setting.
    int w = 0, h = 0;
    ScreenSize(w, h);
    for (const SettingDesc& d : SettingsTable())
        LoadSetting(*this, d, w, h);
    infoFont.m_crBackground = CPaneFont::kDefaultColor;
    selectFont.m_crBackground = CPaneFont::kDefaultColor;
    infoFont.Load(*this);
    selectFont.Load(*this);
}

bool CSProfile::Save()
{
    m_strSaveError.clear();
    if (!platform::ProfileStore::IsValidSectionName(m_strProfileName)) {
        m_strSaveError = "the profile name \"" + m_strProfileName + "\" cannot name a settings section";
        return false;
    }
    // The placement is copied only when a source exists and reports success. Otherwise the members
    // saved are the ones loaded or set earlier.
    if (g_placementSource) {
        CWindowPlacement wp;
        if (g_placementSource(wp)) {
            placement_flags = wp.flags;
            placement_show = wp.showCmd;
            placement_left = wp.left;
            placement_top = wp.top;
            placement_right = wp.right;
            placement_bottom = wp.bottom;
        }
    }
    int w = 0, h = 0;
    ScreenSize(w, h);
    // ok reflects only the profile-name write. The results of the individual setting and font
    // writes are not checked.
    bool ok = m_store->WriteString("Config", "Profile", m_strProfileName);
    for (const SettingDesc& d : SettingsTable())
        SaveSetting(*this, d, w, h);
    infoFont.Save(*this);
    selectFont.Save(*this);
    // A failed Sync makes Save fail with the store's path and error text, even when every write
    // was accepted.
    if (!m_store->Sync()) {
        m_strSaveError = m_store->FilePath() + ": " + platform::FileErrorText(m_store->LastError());
        return false;
    }
    return ok;
}

void CSProfile::LoadDefaults()
{
    // Load reads a section that holds nothing, so every GetInt and GetString, fonts included,
    // returns its default. The name then becomes the default one, and since Load writes nothing
    // the store is unchanged.
    m_strProfileName = kNeverWrittenProfile;
    Load();
    m_strProfileName = kDefaultProfileName;
}

int CSProfile::GetInt(const std::string& name, int def) const
{
    return m_store->GetInt(m_strProfileName, name, def);
}

std::string CSProfile::GetString(const std::string& name, const std::string& def) const
{
    return m_store->GetString(m_strProfileName, name, def);
}

bool CSProfile::WriteInt(const std::string& name, int value)
{
    return m_store->WriteInt(m_strProfileName, name, value);
}

bool CSProfile::WriteString(const std::string& name, const std::string& value)
{
    return m_store->WriteString(m_strProfileName, name, value);
}

bool CSProfile::DeleteProfileKey(const std::string& profileName)
{
    if (!platform::ProfileStore::IsValidSectionName(profileName))
        return false;
    // Opens its own store rather than a profile's. It therefore works without a CSProfile and uses
    // the registry key current at the call.
    platform::ProfileStore store(GetRegistryKey(), kApplicationName);
    return store.DeleteSection(profileName) && store.Sync();
}

BOOL CSProfile::CheckDirectory(bool isLibrary, const std::string& folder)
{
    if (folder.empty())
        return FALSE;
    // The probe name is appended straight to folder, so folder must end with a separator. Without
    // one, the probe lands in the parent folder under a joined name.
    if (!CanCreateFile(folder + "ovik-temp.tmp")) {
        AfxMessageBox(AfxFormatString1(IDS_INVALID_PATHNAME, isLibrary ? "library" : "spectra"),
                      MB_TOPMOST | MB_ICONHAND);
        return FALSE;
    }
    return TRUE;
}

BOOL CSProfile::CheckFileExists(const std::string& path)
{
    bool found = false;
    if (!path.empty()) {
        // A pattern goes through glob, which needs at least one match. A plain path uses stat,
        // which also accepts a folder.
        if (HasWildcard(path)) {
            glob_t g{};
            // Only '*' and '?' are pattern characters here; a backslash is
            // an ordinary character of a name.
            found = glob(path.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g) == 0 && g.gl_pathc > 0;
            globfree(&g);
        } else {
            struct stat st {};
            found = stat(path.c_str(), &st) == 0;
        }
    }
    if (found)
        return TRUE;
    // An empty path gets its own message, without MB_TOPMOST.
    if (path.empty())
        AfxMessageBox(res::LoadString(IDS_NO_FILE_OR_PATH), MB_ICONHAND);
    else
        AfxMessageBox(AfxFormatString1(IDS_INVALID_FILENAME, path), MB_TOPMOST | MB_ICONHAND);
    return FALSE;
}

BOOL CSProfile::CanCreateFile(const std::string& path)
{
    // Any probe result other than NotCreated counts, including a file that was created but could
    // not take the bytes. TestFileWrite accepts only Created.
    return platform::ProbeFileCreation(path, 40000) != platform::FileProbe::NotCreated ? TRUE : FALSE;
}

BOOL CSProfile::TestFileWrite(const std::string& path)
{
    return platform::ProbeFileCreation(path, 40000) == platform::FileProbe::Created ? TRUE : FALSE;
}
