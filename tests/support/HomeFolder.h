#pragma once
// A temporary folder that is the program's data folder (PIVLAR_HOME) while it
// lives; the variable is given back as it was, unset when it was unset.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class HomeFolder : public TempDir {
public:
    HomeFolder()
    {
        if (const char* old = std::getenv("PIVLAR_HOME"))
            m_saved = old;
        setenv("PIVLAR_HOME", Path().c_str(), 1);
    }
    ~HomeFolder()
    {
        if (m_saved)
            setenv("PIVLAR_HOME", m_saved->c_str(), 1);
        else
            unsetenv("PIVLAR_HOME");
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    std::optional<std::string> m_saved;
};

} // namespace testsupport
