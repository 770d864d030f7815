#include "platform/FileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The file a path names: symbolic links are followed, so that a link stays
// and the file it names is replaced, or made when the link names a file
// that is not there yet. When the file exists, found is set and st is what
// it is. A chain of links that does not end (ELOOP) gives an empty name.
std::string ResolveTarget(const std::string& path, struct stat& st, bool& found)
{
    found = false;
    std::string current = path;
    // As many links as the system follows in one path.
    for (int hop = 0; hop <= 40; ++hop) {
        if (::lstat(current.c_str(), &st) != 0)
            return current;
        if (!S_ISLNK(st.st_mode)) {
            found = true;
            return current;
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text)
            return current;
        std::string next(text, static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                next = current.substr(0, slash + 1) + next;
        }
        current = std::move(next);
    }
    return {};
}

std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    bool found = false;
    return ResolveTarget(path, st, found);
}

void SplitPath(const std::string& target, std::string& folder, std::string& name)
{
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = target;
    } else {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        name = target.substr(slash + 1);
    }
}

std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> serial{0};
    return target + ".~" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
}

// The process id of a temporary's name for target's file name, or 0 when the
// name is not one of them: prefix (name + ".~") <pid>_<n>, digits only.
pid_t TemporaryOwner(std::string_view entry, std::string_view prefix)
{
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::size_t i = prefix.size();
    long long pid = 0;
    const std::size_t pidStart = i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && i - pidStart < 10)
        pid = pid * 10 + (entry[i++] - '0');
    if (i == pidStart || i >= entry.size() || entry[i] != '_' || pid <= 0 || pid > INT_MAX)
        return 0;
    const std::size_t serialStart = ++i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9')
        ++i;
    if (i == serialStart || i != entry.size())
        return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int WriteAllBytes(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Gives an unnamed file the temporary name: 0 or the errno.
int NameUnnamedFile(int fd, const std::string& target, std::string& temp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        int err = errno;
        if (err == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // Without /proc only a privileged process can name the file.
            if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)
                return 0;
            err = errno;
        }
        if (err != EEXIST) {
            temp.clear();
            return err;
        }
    }
    temp.clear();
    return EEXIST;
}

} // namespace

namespace {

// CheckReplaceAllowed for a target already resolved; st is what it is, when
// it exists (known: st holds that already).
int CheckResolvedTarget(const std::string& target, struct stat& st, bool& exists, bool known = false)
{
    exists = false;
    if (target.empty())
        return ELOOP;
    exists = known || ::stat(target.c_str(), &st) == 0;
    if (!exists)
        return 0;
    // A rename would put a plain file where a device, FIFO or socket was (a
    // folder refuses the rename itself).
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return kNotRegularFile;
    // The rename needs only the folder's permission; without this check a
    // read-only file would be replaced behind its owner's back. A file nobody
    // may write counts as read-only even for root, who passes every access
    // check.
    if ((st.st_mode & 0222) == 0)
        return EACCES;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

// RemoveStaleReplaceTemporaries for a target already resolved and split.
int RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return 0;
    // The entries are read into a buffer of our own: a directory stream
    // allocates a large one at every replace.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    const pid_t self = ::getpid();
    const std::string prefix = name + ".~";
    alignas(struct dirent64) char entries[8192];
    ssize_t got = 0;
    while ((got = ::getdents64(dir, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
            at += e->d_reclen;
            const pid_t owner = TemporaryOwner(e->d_name, prefix);
            if (owner == 0 || owner == self || !ProcessGone(owner))
                continue;
            struct stat st {};
            if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                ::unlinkat(dir, e->d_name, 0) == 0)
                ++removed;
        }
    }
    ::close(dir);
    return removed;
}

} // namespace

int CheckReplaceAllowed(const std::string& path)
{
    struct stat st {};
    bool exists = false;
    return CheckResolvedTarget(ResolveTarget(path), st, exists);
}

int RemoveStaleReplaceTemporaries(const std::string& target)
{
    std::string folder, name;
    SplitPath(ResolveTarget(target), folder, name);
    return RemoveStaleTemporaries(folder, name);
}

namespace {

FileStamp StampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.mode = static_cast<std::uint32_t>(st.st_mode);
    stamp.owner = static_cast<std::uint32_t>(st.st_uid);
    stamp.group = static_cast<std::uint32_t>(st.st_gid);
    return stamp;
}

} // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = StampOf(st);
    return true;
}

int ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    FileStamp ignored;
    return ReplaceFileContents(path, bytes, ignored);
}

int OpenNewFileBeside(const std::string& target, std::string& temp)
{
    temp.clear();
    std::string folder, name;
    SplitPath(target, folder, name);
    RemoveStaleTemporaries(folder, name);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(target);
        const int named = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (named >= 0)
            return named;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return -1;
}

namespace {

// Gives the new file what the replaced one had: its owner and group where
// the process may give them (a user who is not the owner keeps the group at
// least when a member of it), and its permission bits. Set-id bits are not
// carried over, as a write to the old file would have cleared them.
void TakeOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 0777);
}

// Makes the folder's new entry durable: without it a power cut soon after
// the rename may bring back the old file, or none. File systems that cannot
// sync a folder (EINVAL) keep their entries by their own means; a folder the
// user may write into but not read cannot be opened to be synced.
int SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int err = ::fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dir);
    return err;
}

} // namespace

int ReplaceFileContents(const std::string& path, std::string_view bytes, FileStamp& written)
{
    written = FileStamp();
    struct stat old {};
    bool known = false;
    const std::string target = ResolveTarget(path, old, known);
    bool existed = false;
    if (const int refused = CheckResolvedTarget(target, old, existed, known))
        return refused;

    // The new file has no name while it is written, so a kill leaves
    // nothing; file systems without such files get a named one.
    std::string temp;
    const int fd = OpenNewFileBeside(target, temp);
    if (fd < 0)
        return errno ? errno : EIO;

    if (existed)
        TakeOwnerAndMode(fd, old);
    int err = WriteAllBytes(fd, bytes);
    if (!err && ::fdatasync(fd) != 0)
        err = errno;
    // Naming and renaming the file leave its size and modification time.
    struct stat made {};
    if (!err && ::fstat(fd, &made) == 0)
        written = StampOf(made);
    if (!err && temp.empty())
        err = NameUnnamedFile(fd, target, temp);
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err && !temp.empty())
        ::unlink(temp.c_str());
    if (!err) {
        std::string folder, name;
        SplitPath(target, folder, name);
        err = SyncFolder(folder);
    }
    if (err)
        written = FileStamp();
    return err;
}

std::string FileErrorText(int error)
{
    if (error == kNotRegularFile)
        return "Not a regular file";
    return std::strerror(error);
}

namespace {

// Opens path for reading without waiting on it: 0 with fd and st, or the
// error (kNotRegularFile for what is neither a file nor a folder).
int OpenRegularFile(const std::string& path, int& fd, struct stat& st)
{
    // O_NONBLOCK: a FIFO's open would wait for a writer; O_NOCTTY: a
    // terminal must not become the program's.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno ? errno : EIO;
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno ? errno : EIO;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = kNotRegularFile;
    if (err) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

// Reads from fd into bytes until the end of the file or limit bytes.
int ReadOpenFile(int fd, const struct stat& st, std::string& bytes, std::size_t limit)
{
    // Read straight into the result, sized by the file, with one more read
    // to see its end (a file may grow while it is read).
    std::size_t want = 4096;
    if (st.st_size > 0)
        want = static_cast<std::size_t>(st.st_size) + 1;
    want = std::min(want, limit);
    int err = 0;
    std::size_t got = 0;
    while (got < limit) {
        if (bytes.size() < got + 1)
            bytes.resize(std::min(std::max(want, 2 * bytes.size()), limit));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno ? errno : EIO;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(err ? 0 : got);
    return err;
}

// Reads path, a regular file, into bytes: its first limit bytes, or, with
// refuseLarger, the whole file when it holds at most limit bytes and EFBIG
// (nothing kept) when it holds more.
int ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit, bool refuseLarger)
{
    bytes.clear();
    int fd = -1;
    struct stat st {};
    if (const int err = OpenRegularFile(path, fd, st))
        return err;
    int err = 0;
    if (refuseLarger && static_cast<std::uint64_t>(st.st_size) > limit)
        err = EFBIG;
    // One byte past the bound tells a file that grew past it meanwhile.
    else if ((err = ReadOpenFile(fd, st, bytes, refuseLarger && limit < SIZE_MAX ? limit + 1 : limit)) == 0 &&
             bytes.size() > limit)
        err = EFBIG;
    ::close(fd);
    if (err) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return err;
}

} // namespace

int ReadFileContents(const std::string& path, std::string& bytes, std::size_t limit)
{
    return ReadRegularFile(path, bytes, limit, false);
}

int ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes)
{
    return ReadRegularFile(path, bytes, maxBytes, true);
}

} // namespace platform
