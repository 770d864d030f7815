/*
 * Trims the path of blanks and passes it as the start folder to the prompter's folder dialog,
 * along with the prompt, keeping the answer only when a folder is chosen.
 */
#include "ui/dialogs/FolderDlg.h"

#include "platform/Prompter.h"

CFolderDlg::CFolderDlg() = default;

CFolderDlg::~CFolderDlg() = default;

int CFolderDlg::DoModal(QWidget*)
{
    // Only spaces count as blanks: "  /data  " becomes "/data", and all spaces become empty.
    const auto first = m_strPath.find_first_not_of(' ');
    m_strPath = first == std::string::npos ? std::string() : m_strPath.substr(first, m_strPath.find_last_not_of(' ') - first + 1);
    std::string folder = m_strPath;
    const std::string prompt = m_strPrompt.empty() ? std::string(kDefaultPrompt) : m_strPrompt;
    // A cancelled dialog or an empty answer returns 0 and leaves the trimmed path.
    if (!platform::GetPrompter().FolderDialog(prompt, folder) || folder.empty())
        return 0;
    m_strPath = folder;
    return 1;
}
