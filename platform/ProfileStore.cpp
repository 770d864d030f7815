#include "platform/ProfileStore.h"

#include "platform/CodePage.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

bool ValidKey(const std::string& key)
{
    return !key.empty() && key.find('/') == std::string::npos && key.find('\\') == std::string::npos;
}

bool SameStamp(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

struct stat Absent()
{
    struct stat none {};
    return none;
}

// The file's bytes, "" for a file that is not there: 0 or the errno.
int ReadStoreFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int err = ReadFileContents(path, bytes);
    return err == ENOENT ? 0 : err;
}

} // namespace

ProfileStore::ProfileStore(const std::string& organisation, const std::string& application)
    : m_org(organisation), m_app(application)
{
    // Where QSettings keeps this store (tests and users move it with
    // QSettings::setPath); only the name is taken from it. QSettings reads
    // the files it names as it is made, and the open of a FIFO in the
    // store's place would wait for a writer: it is asked about a store of
    // names nobody uses, and the folder taken from that.
    const QString unused = QStringLiteral("/pivlar-settings-folder/none.ini");
    const QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pivlar-settings-folder"),
                          QStringLiteral("none"));
    QString folder = where.fileName();
    if (folder.endsWith(unused))
        folder.chop(unused.size());
    else
        folder = QFileInfo(QFileInfo(folder).absolutePath()).absolutePath();
    m_path = QFile::encodeName(folder + QLatin1Char('/') + FromCodePage(organisation) + QLatin1Char('/') +
                               FromCodePage(application) + QStringLiteral(".ini"))
                 .toStdString();
}

ProfileStore::~ProfileStore()
{
    if (m_changes.empty() || m_failedSinceChange)
        return;
    if (!Sync())
        std::fprintf(stderr, "pivlar: the settings could not be saved to %s: %s\n", m_path.c_str(),
                     FileErrorText(m_error).c_str());
}

bool ProfileStore::IsValidSectionName(const std::string& section)
{
    return ValidKey(section);
}

void ProfileStore::Refresh() const
{
    if (m_batches > 0) {
        if (m_checkedInBatch && m_read)
            return;
        m_checkedInBatch = true;
    }
    struct stat now {};
    const bool there = ::stat(m_path.c_str(), &now) == 0;
    if (m_read && (there ? SameStamp(now, m_stamp) : m_stamp.st_ino == 0))
        return;
    std::string bytes;
    // A file that cannot be read is taken as empty for reading; Sync then
    // refuses to write over it.
    if (ReadStoreFile(m_path, bytes) != 0)
        bytes.clear();
    m_view = ProfileIni::Parse(bytes);
    for (const Change& c : m_changes)
        Apply(m_view, c);
    m_stamp = there ? now : Absent();
    m_read = true;
}

void ProfileStore::Apply(ProfileIni& ini, const Change& c) const
{
    if (c.key.empty())
        ini.RemoveSection(c.section);
    else
        ini.Set(c.section, c.key, c.value);
}

int ProfileStore::GetInt(const std::string& section, const std::string& key, int def) const
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return def;
    Refresh();
    const std::string* v = m_view.Find(section, key);
    if (!v)
        return def;
    const char* p = v->c_str();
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
    Refresh();
    const std::string* v = m_view.Find(section, key);
    return v ? *v : def;
}

bool ProfileStore::Contains(const std::string& section, const std::string& key) const
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return false;
    Refresh();
    return m_view.Find(section, key) != nullptr;
}

bool ProfileStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool ProfileStore::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsValidSectionName(section) || !ValidKey(key))
        return false;
    // The view takes the change now when it is read already; otherwise the
    // first read lays every change over the file.
    m_changes.push_back({section, key, value});
    if (m_read)
        Apply(m_view, m_changes.back());
    m_failedSinceChange = false;
    return true;
}

bool ProfileStore::DeleteSection(const std::string& section)
{
    if (!IsValidSectionName(section))
        return false;
    m_changes.push_back({section, {}, {}});
    if (m_read)
        Apply(m_view, m_changes.back());
    m_failedSinceChange = false;
    return true;
}

bool ProfileStore::HasSection(const std::string& section) const
{
    if (!IsValidSectionName(section))
        return false;
    Refresh();
    return m_view.HasSection(section);
}

bool ProfileStore::Sync()
{
    if (m_changes.empty()) {
        m_error = 0;
        return true;
    }
    auto fail = [this](int error) {
        m_error = error;
        m_failedSinceChange = true;
        return false;
    };
    // What the file holds by now, with this store's changes laid over it:
    // another store's values written meanwhile stay.
    std::string current;
    if (const int err = ReadStoreFile(m_path, current))
        return fail(err);
    struct stat before {};
    const bool there = ::stat(m_path.c_str(), &before) == 0;
    ProfileIni merged = ProfileIni::Parse(current);
    for (const Change& c : m_changes)
        Apply(merged, c);
    const std::string bytes = merged.Serialize();
    if (there ? bytes != current : !bytes.empty()) {
        const QString folder = QFileInfo(QFile::decodeName(m_path.c_str())).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(errno ? errno : EACCES);
        if (const int err = ReplaceFileContents(m_path, bytes))
            return fail(err);
    }
    m_changes.clear();
    m_error = 0;
    m_failedSinceChange = false;
    m_view = std::move(merged);
    struct stat after {};
    m_stamp = ::stat(m_path.c_str(), &after) == 0 ? after : Absent();
    m_read = true;
    return true;
}

} // namespace platform
