#pragma once
// The process utilities that the analysis-program interface, the tube
// controller's launcher and the Gamma-W/Sodigam launcher each carry: start a
// program, report the system's error, and split and join the comma lists of
// the analysis program. One implementation, the base of all three.
//
// A "command line" here names one program: a path (a path with blanks is
// still one program) or a bare name, which is looked for in the program
// folder first and then on PATH. Programs are started with an argument list
// and never through a shell; every started program is reaped when it ends.
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// The location dialog: asks the operator where a program is, showing message
// under title. False when cancelled; path receives the choice.
using LocationPrompt = std::function<bool(const std::string& message, const std::string& title, std::string& path)>;

// The location dialog as it stands until the file-browse dialog exists: the
// open-file dialog with the title (the message is not shown).
bool AskProgramLocation(const std::string& message, const std::string& title, std::string& path);

class CProcessUtil {
public:
    CProcessUtil();
    virtual ~CProcessUtil();

    // Starts the program of commandLine; TRUE when it runs.
    BOOL RunProgram(const std::string& commandLine);
    // Starts it; 0 when it runs, else the system's error code (see
    // IsNotFound for the codes that mean it was not found).
    DWORD StartProgram(const std::string& commandLine);
    // The system's text for an error code.
    std::string FormatErrorMessage(DWORD code) const;
    // The program or a folder of its path does not exist.
    static bool IsNotFound(DWORD code);

    // Blanks are removed, ';' counts as ',', and the text is split at each
    // ',' (empty items count; an empty text gives no item).
    static void ParseArguments(const std::string& text, std::vector<std::string>& list);
    static std::string JoinArguments(const std::vector<std::string>& list);
    // Extra arguments typed for a program, split into words as a POSIX shell
    // splits them (blanks separate; single quotes keep everything; double
    // quotes keep everything but a backslash before $ ` " \ or a line break;
    // a backslash outside quotes keeps the next character) - but nothing is
    // expanded or run, and no shell sees them. A quote left open runs to the
    // end of the text.
    static std::vector<std::string> SplitCommandLine(const std::string& text);

    // Where a bare program name is looked for first (the folder the program
    // lies in for the presence check at start-up, unless set).
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    std::string ProgramFolder() const;
    // The program a command line names ("" when none is found; *error then
    // says why).
    std::string ResolveProgram(const std::string& commandLine, DWORD* error) const;

    void SetLocationPrompt(LocationPrompt prompt) { m_locationPrompt = std::move(prompt); }

    // The text of the last command error (of the analysis-program
    // interface; the launchers keep it empty).
    std::string m_strLastError;

protected:
    // The flow shared by both launchers: ask (question), start program, and
    // when it is not found let the operator locate it (locationTitle) and
    // start that. TRUE when a program was started.
    BOOL LaunchWithLocation(const std::string& question, const std::string& program,
                            const std::string& locationTitle);

private:
    std::string m_programFolder;
    LocationPrompt m_locationPrompt;
};
