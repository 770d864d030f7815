// Arbitrary bytes as the lines of a configuration section and as an INI file:
// the command normalisation and the value/comment split must stay in bounds
// and keep their promises.
#include "core/INI.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CINI::StringList lines;
    std::size_t pos = 0;
    while (pos <= bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    for (const std::string& line : lines) {
        const std::string cmd = CINI::NormalizeCommandLine(line);
        // A command is empty or KEY=...; with the '=' at index 4.
        if (!cmd.empty() && (cmd.size() < 6 || cmd[4] != '=' || cmd.back() != ';'))
            std::abort();
    }
    for (BOOL ends : {FALSE, TRUE})
        for (BOOL normalise : {FALSE, TRUE})
            (void)CINI::LinesToCommandString(lines, ends, normalise);

    const std::string& file = WriteFuzzScratch(data, size);
    CINI ini(file);
    const CINI::StringList sections = ini.GetSectionNames();
    for (const std::string& section : sections) {
        CINI::StringList keyLines;
        ini.ReadSectionLines(file, section, keyLines);
        for (const std::string& kv : keyLines) {
            std::string value, comment;
            ini.GetValueAndComment(file, section, kv.substr(0, kv.find('=')), value, comment);
        }
    }
    return 0;
}
