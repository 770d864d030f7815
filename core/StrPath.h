#pragma once
// Path strings: the program's folder, absolute and canonical forms, the
// trailing separator, and tests on paths. On this system the separator is
// '/', the only root is "/", and there are no drives or network-share names,
// so every absolute path shares the program's root. Stateless; any thread.
#include <string>

class CStrPath {
public:
    CStrPath() = default;
    virtual ~CStrPath() = default;

    // Folder of the running program with a trailing '/'; "" when unknown.
    std::string GetProgramFolder() const;
    // Root of that folder ("/"); "" when the folder is unknown.
    std::string GetProgramRoot() const;
    // The absolute form of path (relative to the current folder), with a
    // trailing '/'.
    std::string Qualify(const std::string& path) const;
    // path with "." and ".." parts removed, with a trailing '/'.
    std::string Canonicalize(const std::string& path) const;
    // The absolute, canonical form (relative to the current folder) with a
    // trailing '/'.
    std::string GetFullPath(const std::string& path) const;
    // The trimmed path with a trailing '/' (none added when there is one).
    std::string AddBackslash(const std::string& path) const;
    // "/" for an absolute path; a relative path unchanged.
    std::string StripToRoot(const std::string& path) const;

    bool IsRelative(const std::string& path) const;
    // The folder exists.
    bool IsDirectory(const std::string& path) const;
    bool IsRoot(const std::string& path) const;
    // Always false: there are no network-share names.
    bool IsUNC(const std::string& path) const;
    // Both paths are absolute (untrimmed).
    bool IsSameRoot(const std::string& path1, const std::string& path2) const;
    // path starts with prefix as whole components (untrimmed).
    bool IsPrefix(const std::string& prefix, const std::string& path) const;
    // A file or folder of that path exists.
    bool FileExists(const std::string& path) const;
    // The same, untrimmed.
    bool AttributesExist(const std::string& path) const;

    // A folder that exists: folder itself when it is an existing absolute
    // folder, its full path when it is an existing relative folder, else the
    // program folder.
    std::string ValidateFolder(const std::string& folder) const;
    // A diagnosis of path, one test per line.
    std::string Describe(const std::string& path, const std::string& other) const;
};
