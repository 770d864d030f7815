#pragma once
// Where the program's files live.
//  - ProgramFolder: the folder of the running executable.
//  - ResourceFolder: where files kept "next to the executable" are read
//    (PIVLAR_HOME when set, else the program folder).
//  - DataFolder: where the program writes such files (PIVLAR_HOME when set,
//    else the program folder when writable, else $XDG_DATA_HOME/Pivlar/).
// Every folder returned ends in '/'.
#include <string>

namespace platform {

std::string ProgramFolder();
std::string ResourceFolder();
std::string DataFolder();

// The per-user folder for the local message endpoint's sockets:
// $XDG_RUNTIME_DIR/pivlar/ or /tmp/pivlar-<uid>/, created with mode 0700 and
// checked to belong to this user. Empty when it cannot be made safe; then
// *problem, when given, says why in words for the user.
std::string RuntimeFolder(std::string* problem = nullptr);

// Whether a file can be created in folder: creates a uniquely named file
// exclusively (never following a link, never touching an existing file),
// then removes it.
bool FolderIsWritable(const std::string& folder);

// "dir" + "/" unless it already ends in '/'.
std::string WithTrailingSlash(std::string dir);

} // namespace platform
