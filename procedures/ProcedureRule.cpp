/*
 * Decides whether a command may go while a procedure runs, and otherwise tells the operator which
 * procedure is running and how to end it. Another procedure is always refused; a device command is
 * refused unless the running procedure lets device commands through.
 */
#include "procedures/ProcedureRule.h"

#include "platform/Prompter.h"

#include <cctype>

std::string Capitalised(const std::string& text)
{
    std::string out = text;
    // Cast to unsigned char because toupper on a negative char value is undefined.
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string RefusalText(const std::string& command, const IRunningProcedure& running)
{
    return command + " was not carried out: " + running.ProcedureName() + " is running.\nEnd it first with " +
           running.HowToEnd() + ".";
}

bool Refuses(const CRunningProcedures& procedures, ERuledCommand kind)
{
    const IRunningProcedure* running = procedures.Running();
    // With no procedure running, nothing is refused.
    return running && (kind == ERuledCommand::Procedure || !running->LetsDeviceCommandsThrough());
}

bool RefusedWhileAProcedureRuns(const CRunningProcedures& procedures, const std::string& command,
                                ERuledCommand kind)
{
    if (!Refuses(procedures, kind))
        return false;
    const IRunningProcedure* running = procedures.Running();
    AfxMessageBox(RefusalText(command, *running), MB_ICONEXCLAMATION);
    return true;
}
