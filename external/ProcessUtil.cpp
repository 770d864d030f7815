/*
 * Starts outside programs, reports their errors and splits or joins argument text for the
 * launchers that derive from it. StartProgram resolves a command line to one program through
 * ResolveProgram, which searches ProgramFolder, then spawns it with no extra arguments; RunProgram
 * and LaunchWithLocation build on it. LaunchWithLocation asks the operator first and, only for a
 * not-found error, calls the stored location prompt. The constructor sets that prompt to
 * AskProgramLocation until SetLocationPrompt replaces it. ParseArguments, JoinArguments and
 * SplitCommandLine are static text helpers that share no state with the rest.
 */
#include "external/ProcessUtil.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Prompter.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

// Ignores message and shows an open-file dialog over all files with the given title; false when
// the dialog fails, is cancelled or yields no path, otherwise the first chosen path.
bool AskProgramLocation(const std::string& message, const std::string& title, std::string& path)
{
    (void)message;
    platform::FileDialogRequest request;
    request.save = false;
    request.title = title;
    request.filter = "All Files (*.*)|*.*||";
    request.overwritePrompt = false;
    std::vector<std::string> paths;
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

// Installs the open-file prompt as the default, so LaunchWithLocation can ask for a location
// without SetLocationPrompt ever being called.
CProcessUtil::CProcessUtil() : m_locationPrompt(&AskProgramLocation) {}

CProcessUtil::~CProcessUtil() = default;

std::string CProcessUtil::ProgramFolder() const
{
    // An empty m_programFolder means the resource folder is searched instead.
    return m_programFolder.empty() ? platform::ResourceFolder() : m_programFolder;
}

std::string CProcessUtil::ResolveProgram(const std::string& commandLine, DWORD* error) const
{
    int err = 0;
    // ProgramFolder is the only folder passed in; err receives the lookup's error when nothing is
    // found.
    const std::string program = platform::FindProgram(commandLine, {ProgramFolder()}, &err);
    // error may be null when the caller wants only the path.
    if (error)
        *error = static_cast<DWORD>(err);
    return program;
}

DWORD CProcessUtil::StartProgram(const std::string& commandLine)
{
    DWORD error = 0;
    const std::string program = ResolveProgram(commandLine, &error);
    // An empty path with no error code is still reported as ENOENT, so a failed lookup never
    // returns 0, which callers read as running.
    if (program.empty())
        return error ? error : static_cast<DWORD>(ENOENT);
    platform::SpawnRequest request;
    // The argument list holds only the resolved program, so no text of the command line is passed
    // on as an argument.
    request.argv = {program};
    return static_cast<DWORD>(platform::SpawnProgram(request));
}

BOOL CProcessUtil::RunProgram(const std::string& commandLine)
{
    return StartProgram(commandLine) == 0 ? TRUE : FALSE;
}

std::string CProcessUtil::FormatErrorMessage(DWORD code) const
{
    return platform::SystemErrorText(static_cast<int>(code));
}

bool CProcessUtil::IsNotFound(DWORD code)
{
    return platform::IsNotFoundError(static_cast<int>(code));
}

// Example: "a; b,,c" loses its blank and its ';' becomes ',', giving "a,b,,c" and the items a, b,
// "" and c; "a," gives a and "".
void CProcessUtil::ParseArguments(const std::string& text, std::vector<std::string>& list)
{
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            continue;
        copy.push_back(c == ';' ? ',' : c);
    }
    // The list is cleared before the empty check, so an empty or all-blank text leaves it empty.
    list.clear();
    if (copy.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = copy.find(',', start);
        if (comma == std::string::npos) {
            list.push_back(copy.substr(start));
            return;
        }
        list.push_back(copy.substr(start, comma - start));
        start = comma + 1;
    }
}

// Joins with ',' and adds no blanks: ["a", "", "b"] gives "a,,b", which ParseArguments splits back
// into the same three items; a list of one empty item gives "", which ParseArguments reads back as
// no item.
std::string CProcessUtil::JoinArguments(const std::vector<std::string>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ',';
        text += list[i];
    }
    return text;
}

std::vector<std::string> CProcessUtil::SplitCommandLine(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    bool inWord = false; // a quoted empty text is a word too
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                out.push_back(std::move(word));
            // Clearing after the move gives the next word a known empty start.
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\\') {
            // Escapes the next character; before a line break it joins the
            // lines; at the very end it stands for itself.
            if (i + 1 == n) {
                word += c;
                inWord = true;
            } else if (text[i + 1] != '\n') {
                word += text[i + 1];
                inWord = true;
            }
            // Skips the backslash and the character after it; at the very end i becomes n + 1,
            // which still ends the loop.
            i += 2;
        } else if (c == '\'') {
            // Everything up to the next single quote as it stands.
            const std::size_t close = text.find('\'', i + 1);
            // An unclosed single quote takes the rest of the text.
            const std::size_t stop = close == std::string::npos ? n : close;
            word.append(text, i + 1, stop - i - 1);
            inWord = true;
            i = close == std::string::npos ? n : close + 1;
        } else if (c == '"') {
            // A backslash keeps its meaning only before $ ` " \ and a line
            // break; nothing is expanded.
            inWord = true;
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < n && std::strchr("$`\"\\\n", text[i + 1])) {
                    if (text[i + 1] != '\n')
                        word += text[i + 1];
                    i += 2;
                } else {
                    // Any other backslash is kept, and the character after it is copied on the
                    // next pass.
                    word += text[i++];
                }
            }
            // Without a closing quote, i reaches n + 1 here, which ends the outer loop.
            ++i; // the closing quote, when there is one
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        out.push_back(std::move(word));
    return out;
}

// If the operator does not answer yes, nothing is started. A start error other than not-found is
// shown and ends the flow. A not-found error offers the location prompt with the error text, and
// the chosen path gets one more start, whose error of any kind is shown.
BOOL CProcessUtil::LaunchWithLocation(const std::string& question, const std::string& program,
                                      const std::string& locationTitle)
{
    // The current folder stays as it is throughout: nothing here changes it.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return FALSE;
    DWORD error = StartProgram(program);
    if (error == 0)
        return TRUE;
    const std::string text = FormatErrorMessage(error);
    if (!IsNotFound(error)) {
        AfxMessageBox(text, MB_OK | MB_ICONHAND | MB_TOPMOST);
        return FALSE;
    }
    std::string path;
    // A prompt set to an empty function, a cancel or an empty choice all end the flow without a
    // second start.
    if (!m_locationPrompt || !m_locationPrompt(text, locationTitle, path) || path.empty())
        return FALSE;
    error = StartProgram(path);
    if (error != 0) {
        AfxMessageBox(FormatErrorMessage(error), MB_OK | MB_ICONHAND | MB_TOPMOST);
        return FALSE;
    }
    return TRUE;
}
