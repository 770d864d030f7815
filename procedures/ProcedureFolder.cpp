/*
 * Lists the entries of a folder whose names end in the procedure kind's extension, ignoring case
 * and skipping names that begin with '.', and appends them to the caller's list with the newest
 * modification time first. ListFiles reads the directory with opendir/readdir. SortNewestFirst
 * reads each stat time once into a vector that runs alongside the names and selection-sorts the
 * two together. DefaultFolder builds a folder from the part of a path before its last '/'.
 */
#include "procedures/ProcedureFolder.h"

#include "core/Format.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

void CProcedureFolder::ListProcedures(const std::string& folder, std::vector<std::string>& list) const
{
    std::vector<std::string> found;
    // Collected apart so the sort reorders only the new names and leaves whatever list already
    // held in place.
    ListFiles(folder, m_kind.extension, found);
    SortNewestFirst(folder, found);
    list.insert(list.end(), found.begin(), found.end());
}

int CProcedureFolder::ListFiles(const std::string& folder, const std::string& extension,
                                std::vector<std::string>& list)
{
    const std::string ext = ToLower(extension);
    // An empty folder means the current directory.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        // Taken before printf, which may itself change errno.
        const int error = errno;
        std::printf("Error(%d) opening %s\n", error, folder.c_str());
        std::fflush(stdout);
        return error;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string lower = ToLower(name);
        // Matched as a suffix only: for "a.ABC" and extension ".abc" the last match is at 1, and 1
        // + 4 == 5 is the name's length. An empty extension matches nothing.
        const std::size_t at = lower.rfind(ext);
        if (!ext.empty() && at != std::string::npos && at + ext.size() == lower.size())
            list.push_back(name);
    }
    closedir(dir);
    return 0;
}

void CProcedureFolder::SortNewestFirst(const std::string& folder, std::vector<std::string>& list)
{
    // An empty folder gives an empty prefix, so names are stat'ed relative to the current
    // directory, just as ListFiles listed them.
    const std::string prefix = AddTrailingBackslash(folder);
    const std::size_t n = list.size();
    // Each file's time is read once, not at every comparison.
    std::vector<std::int64_t> times;
    times.reserve(n);
    for (const std::string& name : list)
        times.push_back(FileModificationTime(prefix + name));
    // Each pass moves the largest remaining time to i, and the time is swapped with its name so
    // the two vectors stay paired.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < n; ++j)
            if (times[best] < times[j])
                best = j;
        if (best != i) {
            std::swap(list[i], list[best]);
            std::swap(times[i], times[best]);
        }
    }
}

std::int64_t CProcedureFolder::FileModificationTime(const std::string& path)
{
    struct stat st {};
    // A file whose status cannot be read counts as time 0, so it sorts last.
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_mtime);
}

std::string CProcedureFolder::ToLower(const std::string& text)
{
    return CStringFormatter::ToLower(text);
}

std::string CProcedureFolder::AddTrailingBackslash(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::string CProcedureFolder::DefaultFolder(const std::string& path) const
{
    // "a/b/c.x" gives "a/b" followed by the suffix; with no '/' the result is the suffix alone.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return folder + m_kind.defaultFolderSuffix;
}
