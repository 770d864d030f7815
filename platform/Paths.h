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

// Whether a file of `bytes` bytes can be made where path points: a new file
// in path's folder, made as a replace of path makes its new file (without a
// name, or with a temporary's name that the next probe clears should this
// process be killed before it removes it), is given that size and removed
// again; path itself is never touched. A path that ends in '/' names no
// file and cannot be created. NotCreated leaves the reason in errno.
enum class FileProbe { NotCreated, CreatedButNotFilled, Created };
FileProbe ProbeFileCreation(const std::string& path, std::size_t bytes);

// "dir" + "/" unless it already ends in '/'.
std::string WithTrailingSlash(std::string dir);

// The spectra folder: "Spectra/" in the data folder. Only named here;
// MakeFolder or DialogFolder make it.
std::string SpectraFolder();
// A folder setting as the program uses it, with its trailing '/': blank
// means the spectra folder, a relative folder lies inside the spectra
// folder, an absolute one stays as it is. Never the process's working
// folder, which is wherever the program happened to be started.
std::string FolderSetting(const std::string& setting);
// Makes folder and every missing folder above it; false, with the system's
// reason in error, when it is not a folder afterwards.
bool MakeFolder(const std::string& folder, std::string& error);
// Where a file dialog starts for a folder setting: that folder when it is
// there, else the spectra folder, made when missing.
std::string DialogFolder(const std::string& setting);

} // namespace platform
