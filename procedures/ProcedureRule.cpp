#include "procedures/ProcedureRule.h"

#include "platform/Prompter.h"

#include <cctype>

std::string Capitalised(const std::string& text)
{
    std::string out = text;
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string RefusalText(const std::string& command, const IRunningProcedure& running)
{
    return command + " was not carried out: " + running.ProcedureName() + " is running.\nEnd it first with " +
           running.HowToEnd() + ".";
}

bool RefusedWhileAProcedureRuns(const CProcedureAcquisitions& procedures, const std::string& command)
{
    const IRunningProcedure* running = procedures.Running();
    if (!running)
        return false;
    AfxMessageBox(RefusalText(command, *running), MB_ICONEXCLAMATION);
    return true;
}
