#pragma once
// Where the program's files live.
//  - ProgramFolder: the folder of the running executable.
//  - ResourceFolder: where files kept "next to the executable" are read
//    (PIVLAR_HOME when set, else the program folder).
//  - DataFolder: where the program writes such files (PIVLAR_HOME when set,
//    else the program folder when writable, else $XDG_DATA_HOME/Pivlar/).
// Every folder returned ends in '/'.
#include <cstddef>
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

// Whether a file of `bytes` bytes can be made where path points: a file of
// a unique name beside path's name, in path's folder, is created
// exclusively, given that size and removed again; path itself is never
// touched. A path that ends in '/' names no file and cannot be created.
enum class FileProbe { NotCreated, CreatedButNotFilled, Created };
FileProbe ProbeFileCreation(const std::string& path, std::size_t bytes);

// "dir" + "/" unless it already ends in '/'.
std::string WithTrailingSlash(std::string dir);

} // namespace platform
