#pragma once
// Replacing a file's contents without ever destroying the old file first:
// the bytes go to a new file beside the target, are flushed to the disk and
// then renamed over the target. A failure at any step (a full disk, a file
// size limit, a missing folder) leaves the old file as it was.
//
// A process killed while it replaces leaves nothing half-written behind: the
// new file has no name until it is whole (where the file system allows such
// files); otherwise, and for the instant between naming the whole file and
// the rename, it is named "<target>.~<pid>_<n>", and such names of processes
// that no longer run are removed by the next replace of the same target.
// The folder is synced after the rename, so a replaced file outlives a
// power cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The error of a read or replace refused because the path names something
// other than a regular file or a folder (a FIFO, a socket, a device), which
// no errno says. Not an errno: FileErrorText gives its text.
constexpr int kNotRegularFile = 0x10000;

// The text of an error these functions return: the system's for an errno.
std::string FileErrorText(int error);

// 0 on success, else the errno of the step that failed. A symbolic link is
// followed, so the file it names is replaced and the link stays. The new
// file keeps the permission bits, the owner and the group of the one it
// replaces (owner and group as far as the process may give them). A file
// the user may not write is refused with EACCES even where the folder would
// allow the rename; so is a file without any write permission bit, whoever
// asks; something that is no regular file is refused with kNotRegularFile.
int ReplaceFileContents(const std::string& path, std::string_view bytes);

// What tells the file a replace made from any other: while a stat of the
// path finds the same device, inode, size and modification time, the path
// still holds the bytes that replace wrote (every replace makes a new inode;
// only a writer that changes that inode in place within one tick of the
// clock, to the same size, could go unseen), and with the same owner and
// mode it can still be read as it could then.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;

    bool operator==(const FileStamp&) const = default;
};

// ReplaceFileContents that also gives the stamp of the file it made.
int ReplaceFileContents(const std::string& path, std::string_view bytes, FileStamp& written);

// The stamp of the file path names now; false when it cannot be read.
bool StampOfFile(const std::string& path, FileStamp& stamp);

// Whether the existing file at path may be replaced: 0, or EACCES (or the
// errno of the check) by the rule above. A missing file may be created: 0.
int CheckReplaceAllowed(const std::string& path);

// The whole file into bytes, or its first limit bytes when it is longer: 0,
// or the errno of the failed open or read (EIO when the system gives none).
// Only a regular file is read: a folder gives EISDIR, anything else (a FIFO
// would block the reader until somebody writes to it, a device may never
// end) kNotRegularFile, without waiting.
int ReadFileContents(const std::string& path, std::string& bytes, std::size_t limit = SIZE_MAX);

// The whole file when it holds at most maxBytes; otherwise EFBIG, found
// before anything is read (or when the file grows past it while it is
// read), and bytes stays empty. Other results as ReadFileContents.
int ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes);

// Opens a new file for writing in the folder of target, for a write that
// may be cut short: a file without a name where the file system allows such
// files (temp is then empty), else a file named as a replace's temporary
// ("<target>.~<pid>_<n>", in temp), which the next replace or probe of the
// same target clears once this process is gone. The descriptor, or -1 with
// errno set.
int OpenNewFileBeside(const std::string& target, std::string& temp);

// Removes the temporaries that replacing target left when the processes
// doing it were killed; temporaries of processes that still run are kept.
// Returns how many were removed.
int RemoveStaleReplaceTemporaries(const std::string& target);

} // namespace platform
