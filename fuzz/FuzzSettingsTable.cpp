// Arbitrary bytes as the settings store's file, read into a profile through
// the settings table, saved and read again: reads stay in bounds, flags read
// as 0 or 1, the save succeeds, and what was read comes back from the saved
// file as it was (doubles as their stored text, positions within a pixel).
#include "core/SProfile.h"
#include "core/SettingsTable.h"
#include "fuzz/FuzzScratch.h"

#include <QDir>
#include <QSettings>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

std::string DoubleText(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Whether a value of the table reads the same in both profiles.
bool SameValue(const CSProfile& a, const CSProfile& b, const SettingDesc& d)
{
    switch (d.kind) {
    case SettingKind::Int:
        return a.*d.intMember == b.*d.intMember;
    case SettingKind::Flag:
    case SettingKind::LowByte:
        return a.*d.byteMember == b.*d.byteMember;
    case SettingKind::Double:
        return DoubleText(a.*d.doubleMember) == DoubleText(b.*d.doubleMember);
    case SettingKind::Text:
        return a.*d.textMember == b.*d.textMember;
    case SettingKind::PositionW:
    case SettingKind::PositionH: {
        // The stored form wraps at 32 bits: a position some hundred thousand
        // pixels away from every screen need not come back.
        const long long was = a.*d.intMember;
        const long long diff = was - b.*d.intMember;
        return was > 100000 || was < -100000 || (diff >= -1 && diff <= 1);
    }
    }
    return false;
}

bool SameFont(const CPaneFont& a, const CPaneFont& b)
{
    return a.m_lf.lfHeight == b.m_lf.lfHeight && a.m_lf.lfWidth == b.m_lf.lfWidth &&
           a.m_lf.lfWeight == b.m_lf.lfWeight && a.m_lf.lfCharSet == b.m_lf.lfCharSet &&
           std::string(a.m_lf.lfFaceName) == std::string(b.m_lf.lfFaceName) && a.m_crBackground == b.m_crBackground;
}

const std::string& SettingsFile()
{
    static const std::string file = [] {
        const std::string& folder = FuzzScratch().Path();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
        CSProfile::SetRegistryKey("Fuzz");
        CSProfile::SetScreenSource([](int& w, int& h) {
            w = kScreenWidth;
            h = kScreenHeight;
        });
        QDir().mkpath(QString::fromStdString(folder + "/Fuzz"));
        return folder + "/Fuzz/" + CSProfile::kApplicationName + ".ini";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = SettingsFile();
    WriteFuzzFile(file, data, size);
    CSProfile read;
    read.Load();
    for (const SettingDesc& d : SettingsTable()) {
        if (d.kind == SettingKind::Flag && read.*d.byteMember > 1)
            std::abort();
    }
    if (!read.Save())
        std::abort();

    CSProfile again;
    again.Load();
    if (again.m_strProfileName != read.m_strProfileName)
        std::abort();
    for (const SettingDesc& d : SettingsTable()) {
        if (d.styleSlot < 0 && !SameValue(read, again, d))
            std::abort();
    }
    if (!SameFont(read.infoFont, again.infoFont) || !SameFont(read.selectFont, again.selectFont))
        std::abort();
    return 0;
}
