#include "external/OutsidePrograms.h"

#include "external/FPCmdInterface.h"
#include "external/Selka.h"
#include "external/WindowDirectory.h"

void ShowAnalysisProgram(CFPCmdInterface& fp, const CWindowDirectory& windows)
{
    if (CWindowDirectory::Window w = windows.Find(CFPCmdInterface::kWindowTitle)) {
        windows.Raise(w);
        return;
    }
    if (!fp.LaunchAnalysisProgram())
        return;
    // A program just started may not have opened its window yet; then
    // there is nothing to raise.
    if (CWindowDirectory::Window w = windows.Find(CFPCmdInterface::kWindowTitle))
        windows.Raise(w);
}

void ShowTubeController(CSelka& controller, BOOL newer)
{
    if (controller.BringControllerToTop())
        return;
    if (controller.StartController(newer))
        controller.BringControllerToTop();
}
