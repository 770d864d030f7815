/*
 * Launches, finds and raises the tube controller through its two bases. Starting goes through
 * CProcessUtil's ask, start and locate flow, and finding and raising go through the window
 * directory.
 */
#include "external/Selka.h"

#include "res/StringTable.h"
#include "res/resource.h"

const std::vector<std::string>& CSelka::Titles()
{
    // Order matters: FindFirst returns the window of the first title that is found.
    static const std::vector<std::string> titles = {"Select Selka2 Communications Port", "Selka2 Controller",
                                                    "Selka2 Advanced Features", "Velmor Selka Controller"};
    return titles;
}

CSelka::CSelka() = default;
CSelka::~CSelka() = default;

BOOL CSelka::StartController(BOOL newer)
{
    // newer picks Selka2.exe and the Selka2 product name for the location dialog's title.
    return LaunchWithLocation(res::LoadString(IDS_START_TUBE_CONTROLLER), newer ? kProgramV2 : kProgram,
                              std::string("Location for ") + (newer ? kProductV2 : kProduct));
}

CWindowDirectory::Window CSelka::FindController() const
{
    return m_windows.FindFirst(Titles());
}

BOOL CSelka::BringControllerToTop() const
{
    const CWindowDirectory::Window w = FindController();
    // FALSE both when no window is found and when raising it fails.
    return w && m_windows.Raise(w) ? TRUE : FALSE;
}
