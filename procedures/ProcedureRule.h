#pragma once
// The rule the operator's commands follow while a procedure runs: F3 (and
// an outside program's Start/Stop, the sample changer's Stop) ends it; the
// connection dialog opens once it has ended; a save is carried out between
// its steps; another procedure, Delete Data and the configuration sends are
// refused with a word that names the procedure and how to end it.
#include "procedures/ProcedureHost.h"

#include <string>

// What a command is to the procedure under way.
enum class ERuledCommand {
    Procedure, // another procedure, refused by every one
    Device,    // Delete Data, a configuration send
};

// "<command> was not carried out: the threshold tuning is running. End it
// first with F3."
std::string RefusalText(const std::string& command, const IRunningProcedure& running);
// Whether the procedure under way refuses a command of that kind.
bool Refuses(const CRunningProcedures& procedures, ERuledCommand kind);
// True, with the operator told why, when the procedure under way refuses it.
bool RefusedWhileAProcedureRuns(const CRunningProcedures& procedures, const std::string& command,
                                ERuledCommand kind);
// The sentence that begins with a procedure's name.
std::string Capitalised(const std::string& text);
