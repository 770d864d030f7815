/*
 * Turns path strings into absolute, canonical and trailing-'/' forms, and tests them against the
 * file system. Most methods trim white space first and then work on the text: GetFullPath joins a
 * relative path to the current folder, Lexical folds its "." and ".." parts, and WithTrailingSlash
 * ends it. ValidateFolder combines the tests to pick a folder that exists, falling back to the
 * program folder. Nothing is cached, so the current folder and the file system are read on each
 * call.
 */
#include "core/StrPath.h"

#include "core/StringUtil.h"
#include "platform/Paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string Trim(const std::string& s) { return TrimWhite(s); }

std::string CurrentFolder()
{
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from 4096 until
    // the call fits. The last size tried is 2 MiB; after that the empty result means the folder is
    // unknown.
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

// Removes "." and empty parts and resolves ".." lexically; ".." above the
// root of an absolute path stays at the root.
std::string Lexical(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The <= also visits the part after the last '/', so "a/" yields "a" and then an empty part,
    // and a path without '/' yields itself once.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // ".." drops the previous real part. With nothing to drop, it is kept for a relative
            // path ("../../a" stays) and discarded for an absolute one ("/../x" becomes "/x"). For
            // example, "a/./b/../c" gives "a/c".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += '/';
        out += parts[k];
    }
    return out;
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd = CurrentFolder();
    // Without a known current folder, the path is returned still relative.
    if (cwd.empty())
        return path;
    return platform::WithTrailingSlash(cwd) + path;
}

} // namespace

std::string CStrPath::GetProgramFolder() const
{
    return platform::ProgramFolder();
}

std::string CStrPath::GetProgramRoot() const
{
    std::string folder = GetProgramFolder();
    return folder.empty() ? std::string() : StripToRoot(folder);
}

std::string CStrPath::Qualify(const std::string& path) const
{
    // There is no search path to consult for a folder: qualifying is making
    // it absolute and canonical.
    return GetFullPath(path);
}

std::string CStrPath::Canonicalize(const std::string& path) const
{
    std::string p = Trim(path);
    if (p.empty())
        return {};
    std::string c = Lexical(p);
    // Lexical gives "" for input such as "." or "a/..", and that is returned as is rather than
    // passed to WithTrailingSlash.
    return c.empty() ? std::string() : platform::WithTrailingSlash(c);
}

std::string CStrPath::GetFullPath(const std::string& path) const
{
    std::string p = Trim(path);
    if (p.empty())
        return {};
    // With current folder /home/u, "x/../y" becomes /home/u/x/../y, then /home/u/y, then
    // /home/u/y/.
    return platform::WithTrailingSlash(Lexical(Absolute(p)));
}

std::string CStrPath::AddBackslash(const std::string& path) const
{
    return platform::WithTrailingSlash(Trim(path));
}

std::string CStrPath::StripToRoot(const std::string& path) const
{
    std::string p = Trim(path);
    return (!p.empty() && p[0] == '/') ? std::string("/") : p;
}

bool CStrPath::IsRelative(const std::string& path) const
{
    std::string p = Trim(path);
    return p.empty() || p[0] != '/';
}

bool CStrPath::IsDirectory(const std::string& path) const
{
    std::string p = Trim(path);
    struct stat st {};
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CStrPath::IsRoot(const std::string& path) const
{
    std::string p = Trim(path);
    return !p.empty() && p.find_first_not_of('/') == std::string::npos;
}

bool CStrPath::IsUNC(const std::string&) const
{
    return false;
}

bool CStrPath::IsSameRoot(const std::string& path1, const std::string& path2) const
{
    return !path1.empty() && path1[0] == '/' && !path2.empty() && path2[0] == '/';
}

bool CStrPath::IsPrefix(const std::string& prefix, const std::string& path) const
{
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The prefix must end at a component boundary.
    return prefix.back() == '/' || path.size() == prefix.size() || path[prefix.size()] == '/';
}

bool CStrPath::FileExists(const std::string& path) const
{
    return AttributesExist(Trim(path));
}

bool CStrPath::AttributesExist(const std::string& path) const
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string CStrPath::ValidateFolder(const std::string& folder) const
{
    const std::string f = Trim(folder);
    const bool relative = IsRelative(f);
    // Every test is taken before any branch. With program root "/", any absolute path is both
    // same-root and prefixed, so an existing absolute folder comes back unchanged. When the
    // program folder is unknown, the root is "", IsPrefix fails, and such a folder goes through
    // GetFullPath instead.
    const bool directory = IsDirectory(f);
    const bool exists = FileExists(f);
    const std::string root = GetProgramRoot();
    const std::string program = GetProgramFolder();
    const bool sameRoot = IsSameRoot(root, f);
    const bool prefix = IsPrefix(root, f);

    if (!exists)
        return program;
    if (!relative && directory && sameRoot && prefix)
        return f;
    if (directory) {
        std::string full = GetFullPath(f);
        // The full path is checked again because it is built from the current folder. An existing
        // file that is not a folder gets the program folder.
        return FileExists(full) ? full : program;
    }
    return program;
}

std::string CStrPath::Describe(const std::string& path, const std::string& other) const
{
    // The path is tested as given: IsSameRoot and IsPrefix do not trim it, the other tests do.
    std::string t = path + "\n";
    t += IsRelative(path) ? "Path is Relative\n" : "Path is NOT Relative\n";
    t += IsDirectory(path) ? "Path is Directory\n" : "Path is NOT Directory\n";
    t += IsRoot(path) ? "Path is ROOT\n" : "Path is NOT ROOT\n";
    t += IsUNC(path) ? "Path is UNC\n" : "Path is NOT UNC\n";
    const std::string root = GetProgramRoot();
    t += (IsSameRoot(path, root) ? "Path is same root as (" : "Path is NOT same root as (") + root + ")\n";
    t += (IsPrefix(other, path) ? "Path is prefix (" : "Path is NOT prefix (") + other + ")\n";
    t += FileExists(path) ? "Path Exists (Shell API)\n" : "Path DOES NOT Exist (Shell API)\n";
    t += AttributesExist(path) ? "Path Exists (Get ATTRIB)\n" : "Path DOES NOT Exist (Get ATTRIB)\n";
    return t;
}
