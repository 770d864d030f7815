/*
 * Turns a help id into the path of an HTML page under the resource folder and opens it, through
 * the opener set for tests when there is one, else the desktop's URL handler.
 */
#include "ui/help/HelpTopic.h"

#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

std::string HelpPagePath(int helpId)
{
    // Any id of -1 or below, say -5, gives index; 0 gives 0.html.
    const std::string page = helpId <= -1 ? std::string("index") : std::to_string(helpId);
    return platform::ResourceFolder() + "help/" + page + ".html";
}

bool OpenHelpTopic(int helpId)
{
    const QString page = QString::fromStdString(HelpPagePath(helpId));
    if (!QFileInfo(page).isFile())
        return false;
    const QUrl url = QUrl::fromLocalFile(page);
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}

void OpenHelpTopicOrSay(int helpId)
{
    if (!OpenHelpTopic(helpId))
        AfxMessageBox(kHelpNotInstalled, MB_OK | MB_ICONINFORMATION);
}

void SetHelpOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}
