#pragma once
// A temporary folder removed with everything in it when the test ends.
#include <QTemporaryDir>

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir() { m_dir.setAutoRemove(true); }
    // The folder, ending in '/'.
    std::string Path() const { return m_dir.path().toStdString() + "/"; }
    std::string File(const std::string& name) const { return Path() + name; }

private:
    QTemporaryDir m_dir;
};

// Whole-file helpers for fixtures.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

} // namespace testsupport
