#pragma once
// A scratch file for fuzz targets whose parser reads from a file: one per
// process, rewritten with each input. It lives in a private folder under
// $TMPDIR (else /dev/shm, else /tmp) that is removed, with whatever the
// parser wrote beside the file, when the process ends normally (libFuzzer
// ends with exit()). Saves flush their files to the disk; in a folder kept
// in memory that costs nothing, so that it does not set the pace of a
// target that saves what it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

class FuzzScratchFolder {
public:
    FuzzScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/pivlar-fuzz-XXXXXX";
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
    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
};

inline const FuzzScratchFolder& FuzzScratch()
{
    static const FuzzScratchFolder folder;
    return folder;
}

inline const std::string& FuzzScratchFile()
{
    static const std::string file = FuzzScratch().File("input");
    return file;
}

// Writes the input to file (with plain system calls: a stdio buffer per
// input would cost more than the write).
inline void WriteFuzzFile(const std::string& file, const std::uint8_t* data, std::size_t size)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            break;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
}

// Writes the input to the scratch file and returns its path.
inline const std::string& WriteFuzzScratch(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = FuzzScratchFile();
    WriteFuzzFile(file, data, size);
    return file;
}
