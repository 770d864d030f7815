// Arbitrary bytes as an INI file: every read and write must stay in bounds.
#include "fuzz/FuzzScratch.h"
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The scratch file is rewritten with each input, so every read below sees exactly this input's
    // bytes as a file.
    const std::string& file = WriteFuzzScratch(data, size);
    // Each section name the bytes yield drives a section read and a key lookup, so names built
    // from malformed headers reach the lookups too.
    for (const std::string& s : platform::GetPrivateProfileSectionNames(4096, file)) {
        for (const std::string& line : platform::GetPrivateProfileSection(s, 4096, file))
            (void)line;
        platform::GetPrivateProfileString(s, "key", "", 255, file);
        platform::GetPrivateProfileInt(s, "key", 0, file);
    }
    // The write and the delete run on the fuzzed file after the reads, so they must cope with any
    // malformed content it holds.
    platform::WritePrivateProfileString("Fuzz", "key", "value", file);
    platform::DeletePrivateProfileKey("Fuzz", "key", file);
    return 0;
}
