#pragma once
// The Gamma-W/Sodigam run dialog's procedure list: the ".prc" procedures
// chosen last, kept in the section "GammaW MRU Procedures" of the dialog's
// own settings file, and the procedure files of a folder, newest first -
// the same list and listing the sample changer keeps for its procedures.
#include "external/ProcedureList.h"
#include "procedures/MruProcedureList.h"
#include "procedures/ProcedureFolder.h"

#include <string>
#include <vector>

class CGammaWProcedureList : public IProcedureList {
public:
    // On the run dialog's settings file.
    CGammaWProcedureList();
    // On another file (tests).
    explicit CGammaWProcedureList(const std::string& iniPath);

    bool SectionExists() override;
    void Load() override;
    const std::vector<std::string>& Entries() const override;
    bool HasEntries() const override;
    void MoveToFront(const std::string& name) override;
    void SetEntries(const std::vector<std::string>& names) override;
    void Clear() override;
    void Save() override;
    std::vector<std::string> ListProcedures(const std::string& folder) override;

private:
    CMruProcedureList m_list{kGammaWProcedures};
    CProcedureFolder m_folder{kGammaWProcedures};
};
