#include "platform/ProfileStore.h"

#include "platform/CodePage.h"

#include <QSettings>

#include <cctype>
#include <cstdint>

namespace platform {

namespace {
QString KeyOf(const std::string& section, const std::string& key)
{
    return FromCodePage(section) + QLatin1Char('/') + FromCodePage(key);
}

bool ValidKey(const std::string& key)
{
    return !key.empty() && key.find('/') == std::string::npos && key.find('\\') == std::string::npos;
}
} // namespace

ProfileStore::ProfileStore(const std::string& organisation, const std::string& application)
    : m_org(organisation), m_app(application),
      m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, FromCodePage(organisation),
                                             FromCodePage(application)))
{
}

ProfileStore::~ProfileStore() = default;

bool ProfileStore::IsValidSectionName(const std::string& section)
{
    return ValidKey(section);
}

int ProfileStore::GetInt(const std::string& section, const std::string& key, int def) const
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return def;
    QVariant v = m_settings->value(KeyOf(section, key));
    if (!v.isValid())
        return def;
    std::string text = ToCodePage(v.toString());
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    std::uint32_t acc = 0;
    while (*p >= '0' && *p <= '9')
        acc = acc * 10u + static_cast<std::uint32_t>(*p++ - '0');
    if (negative)
        acc = 0u - acc;
    return static_cast<int>(acc);
}

std::string ProfileStore::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return def;
    QVariant v = m_settings->value(KeyOf(section, key));
    if (!v.isValid())
        return def;
    return ToCodePage(v.toString());
}

bool ProfileStore::Contains(const std::string& section, const std::string& key) const
{
    return IsValidSectionName(section) && ValidKey(key) && m_settings->contains(KeyOf(section, key));
}

bool ProfileStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool ProfileStore::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return false;
    m_settings->setValue(KeyOf(section, key), FromCodePage(value));
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::DeleteSection(const std::string& section)
{
    if (!IsValidSectionName(section))
        return false;
    m_settings->remove(FromCodePage(section));
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::HasSection(const std::string& section) const
{
    if (!IsValidSectionName(section))
        return false;
    return m_settings->childGroups().contains(FromCodePage(section));
}

bool ProfileStore::Sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

std::string ProfileStore::FilePath() const
{
    return m_settings->fileName().toStdString();
}

} // namespace platform
