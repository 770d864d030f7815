/*
 * Reads and writes whole files as raw bytes; binary mode keeps line ends untranslated.
 */
#include "tests/support/TempDir.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // False when opening or writing failed.
    return static_cast<bool>(out);
}

} // namespace testsupport
