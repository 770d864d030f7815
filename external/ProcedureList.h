#pragma once
// What the run dialog needs of a procedure list: the most recently used
// procedure names kept in one section of its INI file, and the procedure
// files of a folder, newest first. The sample changer's procedures keep the
// same kind of list; the run dialog is given one for its ".prc" procedures.
#include <string>
#include <vector>

class IProcedureList {
public:
    virtual ~IProcedureList() = default;

    // The list's section exists in the file.
    virtual bool SectionExists() = 0;
    // Reads the entries in the order the section holds them.
    virtual void Load() = 0;
    virtual const std::vector<std::string>& Entries() const = 0;
    // The list holds entries (set by loading or setting them).
    virtual bool HasEntries() const = 0;
    // Moves name to the front when it is listed after it.
    virtual void MoveToFront(const std::string& name) = 0;
    virtual void SetEntries(const std::vector<std::string>& names) = 0;
    // Empties the list and deletes its section.
    virtual void Clear() = 0;
    virtual void Save() = 0;
    // The names of the procedure files in folder, newest first.
    virtual std::vector<std::string> ListProcedures(const std::string& folder) = 0;
};
