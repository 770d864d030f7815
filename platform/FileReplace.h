#pragma once
// Replacing a file's contents without ever destroying the old file first:
// the bytes go to a new file beside the target, are flushed to the disk and
// then renamed over the target. A failure at any step (a full disk, a file
// size limit, a missing folder) leaves the old file as it was.
#include <string>

namespace platform {

// 0 on success, else the errno of the step that failed. A symbolic link is
// followed, so the file it names is replaced and the link stays. The new
// file keeps the permission bits of the one it replaces. A file the user may
// not write is refused with EACCES even where the folder would allow the
// rename; so is a file without any write permission bit, whoever asks.
int ReplaceFileContents(const std::string& path, const std::string& bytes);

// The whole file into bytes: 0, or the errno of the failed open or read
// (EIO when the system gives none).
int ReadFileContents(const std::string& path, std::string& bytes);

} // namespace platform
