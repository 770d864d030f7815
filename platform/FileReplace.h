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
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// 0 on success, else the errno of the step that failed. A symbolic link is
// followed, so the file it names is replaced and the link stays. The new
// file keeps the permission bits of the one it replaces. A file the user may
// not write is refused with EACCES even where the folder would allow the
// rename; so is a file without any write permission bit, whoever asks.
int ReplaceFileContents(const std::string& path, const std::string& bytes);

// Whether the existing file at path may be replaced: 0, or EACCES (or the
// errno of the check) by the rule above. A missing file may be created: 0.
int CheckReplaceAllowed(const std::string& path);

// The whole file into bytes, or its first limit bytes when it is longer: 0,
// or the errno of the failed open or read (EIO when the system gives none).
int ReadFileContents(const std::string& path, std::string& bytes, std::size_t limit = SIZE_MAX);

// Removes the temporaries that replacing target left when the processes
// doing it were killed; temporaries of processes that still run are kept.
// Returns how many were removed.
int RemoveStaleReplaceTemporaries(const std::string& target);

} // namespace platform
