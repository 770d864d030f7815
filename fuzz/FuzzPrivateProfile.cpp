// Arbitrary bytes as an INI file: every read and write must stay in bounds.
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string file = [] {
        char tmpl[] = "/tmp/pivlar-fuzz-ini-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (const std::string& s : platform::GetPrivateProfileSectionNames(4096, file)) {
        for (const std::string& line : platform::GetPrivateProfileSection(s, 4096, file))
            (void)line;
        platform::GetPrivateProfileString(s, "key", "", 255, file);
        platform::GetPrivateProfileInt(s, "key", 0, file);
    }
    platform::WritePrivateProfileString("Fuzz", "key", "value", file);
    platform::DeletePrivateProfileKey("Fuzz", "key", file);
    return 0;
}
