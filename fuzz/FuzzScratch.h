#pragma once
// A scratch file for fuzz targets whose parser reads from a file: one per
// process, rewritten with each input. It lives in a private folder under
// $TMPDIR (else /tmp) that is removed, with whatever the parser wrote beside
// the file, when the process ends normally (libFuzzer ends with exit()).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class FuzzScratchFolder {
public:
    FuzzScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pivlar-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("pivlar fuzz: no scratch folder");
            std::abort();
        }
        m_folder = pattern;
    }
    ~FuzzScratchFolder()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    FuzzScratchFolder(const FuzzScratchFolder&) = delete;
    FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;

    std::string File(const char* name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
};

inline const std::string& FuzzScratchFile()
{
    static const FuzzScratchFolder folder;
    static const std::string file = folder.File("input");
    return file;
}

// Writes the input to the scratch file and returns its path.
inline const std::string& WriteFuzzScratch(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = FuzzScratchFile();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return file;
}
