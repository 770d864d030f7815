/*
 * Forwards every list call to a recent-procedures list bound to one settings file, and the folder
 * listing to a folder scanner; both are keyed by the same procedures constant.
 */
#include "app/runs/GammaWProcedureList.h"

#include "external/GammaW.h"

// Delegates to the other constructor with the run dialog's own settings path.
CGammaWProcedureList::CGammaWProcedureList() : CGammaWProcedureList(CGammaWSettings::IniPath()) {}

CGammaWProcedureList::CGammaWProcedureList(const std::string& iniPath)
{
    // The list lives in the file the dialog keeps its settings in, wherever
    // that is.
    m_list.SetFileName(iniPath);
}

bool CGammaWProcedureList::SectionExists()
{
    return m_list.SectionExists();
}

void CGammaWProcedureList::Load()
{
    m_list.Load();
}

const std::vector<std::string>& CGammaWProcedureList::Entries() const
{
    return m_list.Entries();
}

bool CGammaWProcedureList::HasEntries() const
{
    return m_list.HasHeldEntries();
}

void CGammaWProcedureList::MoveToFront(const std::string& name)
{
    m_list.MoveToFront(name);
}

void CGammaWProcedureList::SetEntries(const std::vector<std::string>& names)
{
    m_list.SetEntries(names);
}

void CGammaWProcedureList::Clear()
{
    m_list.Clear();
}

void CGammaWProcedureList::Save()
{
    m_list.Save();
}

// A fresh vector is filled on each call, so an earlier result is never appended to.
std::vector<std::string> CGammaWProcedureList::ListProcedures(const std::string& folder)
{
    std::vector<std::string> names;
    m_folder.ListProcedures(folder, names);
    return names;
}
