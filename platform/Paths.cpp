/*
 * Works out the folders the program reads from and writes to, and makes them. PIVLAR_HOME
 * overrides the resource and data folders; otherwise data goes next to the executable when a probe
 * file can be created there, else under XDG_DATA_HOME or ~/.local/share. Folder settings resolve
 * against the spectra folder inside the data folder. The runtime folder for sockets is created
 * private and checked for its owner and type. Write probes create and remove a new file through
 * OpenNewFileBeside.
 */
#include "platform/Paths.h"

#include "platform/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string WithTrailingSlash(std::string dir)
{
    // An empty dir becomes "/".
    if (dir.empty() || dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string ProgramFolder()
{
    char buf[PATH_MAX + 1];
    // readlink does not append a NUL, so only the n bytes it returns are used; any failure gives
    // an empty folder.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

namespace {
std::string HomeOverride()
{
    const char* home = std::getenv("PIVLAR_HOME");
    if (home && *home)
        return WithTrailingSlash(home);
    return {};
}

// 0 when dir is a folder afterwards, else the reason's error number.
int MakeDirs(const std::string& dir, mode_t mode)
{
    // Makes each prefix that ends at a '/' after the first character, then the whole path: for
    // "a/b/c" it calls mkdir on "a/", "a/b/" and "a/b/c". A prefix that already exists is passed
    // over, and the final stat decides the result.
    if (dir.empty())
        return ENOENT;
    std::string partial;
    for (size_t i = 0; i < dir.size(); ++i) {
        partial.push_back(dir[i]);
        if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) {
            if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
                return errno;
        }
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return errno;
    // EEXIST is also returned for a file of that name, so a file where the folder should be gives
    // ENOTDIR here.
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // "  x y \n" becomes "x y"; an all-blank text becomes empty.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::string ResourceFolder()
{
    std::string home = HomeOverride();
    return home.empty() ? ProgramFolder() : home;
}

std::string DataFolder()
{
    std::string home = HomeOverride();
    if (!home.empty()) {
        (void)MakeDirs(home, 0755);
        return home;
    }
    std::string program = ProgramFolder();
    if (!program.empty() && FolderIsWritable(program))
        return program;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = "/tmp";
    std::string dir = WithTrailingSlash(base) + "Pivlar/";
    (void)MakeDirs(dir, 0755);
    return dir;
}

std::string SpectraFolder()
{
    return DataFolder() + "Spectra/";
}

std::string FolderSetting(const std::string& setting)
{
    const std::string folder = Trimmed(setting);
    // "", "  ", "." and "./" all mean the spectra folder; "old" becomes SpectraFolder() + "old/",
    // and "/srv/x" becomes "/srv/x/".
    if (folder.empty() || folder == "." || folder == "./")
        return SpectraFolder();
    if (folder[0] == '/')
        return WithTrailingSlash(folder);
    return WithTrailingSlash(SpectraFolder() + folder);
}

bool MakeFolder(const std::string& folder, std::string& error)
{
    const int err = MakeDirs(folder, 0755);
    if (err != 0)
        error = std::strerror(err);
    return err == 0;
}

std::string DialogFolder(const std::string& setting)
{
    const std::string folder = FolderSetting(setting);
    struct stat st {};
    // stat follows links, so a link to a folder counts as the folder.
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return folder;
    const std::string spectra = SpectraFolder();
    std::string ignored;
    (void)MakeFolder(spectra, ignored);
    return spectra;
}

std::string RuntimeFolder(std::string* problem)
{
    std::string dir;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt)
        dir = WithTrailingSlash(rt) + "pivlar/";
    else
        dir = "/tmp/pivlar-" + std::to_string(getuid()) + "/";
    // The same path without its trailing '/', for mkdir, lstat and the messages.
    const std::string bare = dir.substr(0, dir.size() - 1);
    auto refuse = [&](const std::string& why) {
        if (problem)
            *problem = why;
        return std::string();
    };
    auto failed = [&](const char* what) {
        const std::string reason = std::strerror(errno);
        return refuse("the folder " + bare + " cannot be " + what + " (" + reason + ")");
    };
    if (mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST)
        return failed("created");
    struct stat st {};
    // lstat does not follow a link, so a link planted at this name reports as a link and is
    // refused by the folder check below.
    if (lstat(bare.c_str(), &st) != 0)
        return failed("read");
    if (!S_ISDIR(st.st_mode))
        return refuse(bare + " is not a folder");
    // Somebody else may have made the shared fallback folder first; sockets
    // in it would be theirs to replace or to listen on.
    if (st.st_uid != getuid())
        return refuse("the folder " + bare + " belongs to another user");
    // Group and other permission bits are cleared when any are set; a folder that cannot be
    // changed is refused.
    if ((st.st_mode & 077) != 0 && chmod(bare.c_str(), 0700) != 0)
        return failed("made private");
    return dir;
}

FileProbe ProbeFileCreation(const std::string& path, std::size_t bytes)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return FileProbe::NotCreated;
    // The probe is made as a replace makes its new file: without a name, so
    // that a kill before it is closed leaves nothing; where it needs one,
    // the next probe clears it once this process is gone. Either way it can
    // neither follow a planted link nor clobber an existing file.
    std::string temp;
    // A bare name is prefixed with "./" so that the file is made in the working folder.
    const int fd = OpenNewFileBeside(slash == std::string::npos ? "./" + path : path, temp);
    if (fd < 0)
        return FileProbe::NotCreated;
    // bytes of 0 skips the allocation; posix_fallocate returns its error number rather than
    // setting errno, and only 0 counts as filled.
    const int rc = bytes > 0 ? posix_fallocate(fd, 0, static_cast<off_t>(bytes)) : 0;
    close(fd);
    if (!temp.empty())
        unlink(temp.c_str());
    return rc == 0 ? FileProbe::Created : FileProbe::CreatedButNotFilled;
}

bool FolderIsWritable(const std::string& folder)
{
    if (folder.empty())
        return false;
    // With 0 bytes the result is only Created or NotCreated.
    return ProbeFileCreation(WithTrailingSlash(folder) + "pivlar-probe", 0) == FileProbe::Created;
}

} // namespace platform
