#pragma once
// A scratch file for fuzz targets whose parser reads from a file: one per
// process, rewritten with each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const std::string& FuzzScratchFile()
{
    static const std::string file = [] {
        char tmpl[] = "/tmp/pivlar-fuzz-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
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
