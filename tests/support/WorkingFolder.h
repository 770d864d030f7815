#pragma once
// The process's working folder moved to a folder of the test's own while the
// object lives, as when the program is started from somewhere else; and
// whether anything was left in it.
#include <QDir>
#include <QString>

#include <string>

namespace testsupport {

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_folder(QString::fromStdString(folder)), m_saved(QDir::currentPath())
    {
        m_entered = QDir::setCurrent(m_folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_saved); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool Entered() const { return m_entered; }
    // The names of what the folder holds now, hidden ones too.
    QStringList Contents() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

private:
    QString m_folder;
    QString m_saved;
    bool m_entered = false;
};

} // namespace testsupport
