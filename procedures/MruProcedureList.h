#pragma once
// Procedure lists of the sample-changer (".dpc") and Gamma-W/Sodigam
// (".prc") dialogs. CProcedureKind holds what differs between the two;
// CMruProcedureList is the drop-down's list of procedure names, kept in one
// section of the dialog's INI file under the keys "000", "001", ... with
// the name chosen last first.
#include "core/INI.h"

#include <string>
#include <vector>

struct CProcedureKind {
    const char* iniFile;             // in the program data folder
    const char* section;             // the list's section
    const char* extension;           // of the procedure files, with its dot
    const char* defaultFolderSuffix; // appended to a folder without its '/'
};

extern const CProcedureKind kAscProcedures;    // "ASC_Pivlar.ini", ".dpc"
extern const CProcedureKind kGammaWProcedures; // "GammaW_Pivlar.ini", ".prc"

class CMruProcedureList : public CINI {
public:
    // An empty list with the has-entries flag clear, on the kind's INI file.
    explicit CMruProcedureList(const CProcedureKind& kind);

    // Whether the section holds at least one key.
    bool SectionExists();
    // The section's values in the order the file holds them (not by key);
    // false, entries unchanged, when the section holds no key.
    bool Load();
    // Replaces the section by the entries; nothing (false) while the flag
    // is clear. Stops at the first write that fails.
    bool Save();
    // Once the list has held entries: deletes the section and empties the
    // list. Before that: nothing.
    void Clear();
    int SetEntries(const std::vector<std::string>& entries);
    // Exact, case-sensitive; -1 when absent.
    int Find(const std::string& text) const;
    // Moves an entry found after the first one to the front, the others
    // keeping their order; an absent text is not added.
    void MoveToFront(const std::string& text);
    // Every entry followed by CR LF.
    std::string Joined() const;
    // The text after a line's first '=', "" without one.
    static std::string ValueOfLine(const std::string& line);

    // The INI file's full path, set as this object's file.
    std::string SetIniFileNextToProgram();
    // The program data folder (without its trailing '/') + suffix.
    static std::string ProgramFolderPlus(const std::string& suffix);

    const std::vector<std::string>& Entries() const { return m_entries; }
    bool HasHeldEntries() const { return m_bHasEntries; }
    const CProcedureKind& Kind() const { return m_kind; }

private:
    const CProcedureKind& m_kind;
    bool m_bHasEntries = false;
    std::vector<std::string> m_entries;
    std::string m_strIniPath;
};
