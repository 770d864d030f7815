#pragma once
// The main window's commands for the outside programs that need no window
// of their own: Analyze/Fundamental Parameters raises the analysis
// program's window, or starts the program and raises its window once it
// has one; Analyze/Selka Controller does the same for the tube controller.
// Each is offered only while its program lies in the program folder (the
// application's presence flags). UI thread.
#include "platform/WinTypes.h"

class CFPCmdInterface;
class CSelka;
class CWindowDirectory;

// Raises the analysis program's window; without one, starts the program
// and, when that worked, raises its window if it is there by then.
void ShowAnalysisProgram(CFPCmdInterface& fp, const CWindowDirectory& windows);
// The same for the tube controller, newer choosing its second generation.
void ShowTubeController(CSelka& controller, BOOL newer);
