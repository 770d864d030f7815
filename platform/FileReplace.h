#pragma once
// Replacing a file's contents without ever destroying the old file first:
// the bytes go to a new file beside the target, are flushed to the disk and
// then renamed over the target. A failure at any step (a full disk, a file
// size limit, a missing folder) leaves the old file as it was.
#include <string>

namespace platform {

// 0 on success, else the errno of the step that failed. A symbolic link is
// followed, so the file it names is replaced and the link stays. The new
// file keeps the mode of the one it replaces.
int ReplaceFileContents(const std::string& path, const std::string& bytes);

} // namespace platform
