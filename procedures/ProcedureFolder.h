#pragma once
// The procedure files of one kind in a folder, newest first: what the
// "Create Procedure List" buttons put into a procedure list. Entries whose
// names end in the kind's extension (any case) are listed, folders too;
// names beginning with '.' are not.
#include "procedures/MruProcedureList.h"

#include <cstdint>
#include <string>
#include <vector>

class CProcedureFolder {
public:
    explicit CProcedureFolder(const CProcedureKind& kind) : m_kind(kind) {}

    // Appends the names (without folder) to list, newest first.
    void ListProcedures(const std::string& folder, std::vector<std::string>& list) const;
    // Appends the names ending in extension; 0, or the error number when the
    // folder cannot be listed (also reported on standard output).
    static int ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& list);
    // Newest modification time first (a selection sort: names of equal
    // time may change places).
    static void SortNewestFirst(const std::string& folder, std::vector<std::string>& list);
    // Seconds since 1970 (UTC); 0 when the file's status cannot be read.
    static std::int64_t FileModificationTime(const std::string& path);
    static std::string ToLower(const std::string& text);
    static std::string AddTrailingBackslash(const std::string& path);
    // The path up to its last '/' + the kind's default-folder suffix.
    std::string DefaultFolder(const std::string& path) const;

private:
    const CProcedureKind& m_kind;
};
