#include "external/ProcessUtil.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Prompter.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <cerrno>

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

CProcessUtil::CProcessUtil() : m_locationPrompt(&AskProgramLocation) {}

CProcessUtil::~CProcessUtil() = default;

std::string CProcessUtil::ProgramFolder() const
{
    return m_programFolder.empty() ? platform::ResourceFolder() : m_programFolder;
}

std::string CProcessUtil::ResolveProgram(const std::string& commandLine, DWORD* error) const
{
    int err = 0;
    const std::string program = platform::FindProgram(commandLine, {ProgramFolder()}, &err);
    if (error)
        *error = static_cast<DWORD>(err);
    return program;
}

DWORD CProcessUtil::StartProgram(const std::string& commandLine)
{
    DWORD error = 0;
    const std::string program = ResolveProgram(commandLine, &error);
    if (program.empty())
        return error ? error : static_cast<DWORD>(ENOENT);
    platform::SpawnRequest request;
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

void CProcessUtil::ParseArguments(const std::string& text, std::vector<std::string>& list)
{
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            continue;
        copy.push_back(c == ';' ? ',' : c);
    }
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
    // Latin-1 carries every byte through unchanged; only blanks and quotes
    // matter to the split.
    const QStringList parts = QProcess::splitCommand(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& p : parts) {
        const QByteArray bytes = p.toLatin1();
        out.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return out;
}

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
    if (!m_locationPrompt || !m_locationPrompt(text, locationTitle, path) || path.empty())
        return FALSE;
    error = StartProgram(path);
    if (error != 0) {
        AfxMessageBox(FormatErrorMessage(error), MB_OK | MB_ICONHAND | MB_TOPMOST);
        return FALSE;
    }
    return TRUE;
}
