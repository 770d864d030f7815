// The Pivlar program.
#include "app/start/OvikApp.h"
#include "hub/GlobalData.h"
#include "platform/Startup.h"
#include "res/Resources.h"
#include "spectrum/dialogs/QtTextClipboard.h"
#include "ui/dialogs/QtPrompter.h"
#include "ui/draw/QtScreenMetrics.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    platform::InitProcessLocale();
    res::InitResources();
    ui::InstallQtPrompter();
    ui::InstallQtScreenMetrics();
    QtTextClipboard clipboard;
    SetTextClipboard(&clipboard);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pivlar.png")));

    // The arguments left after Qt took its own, as the file system spells
    // them.
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments())
        args.push_back(QFile::encodeName(a).toStdString());

    // The hub comes right after the Qt application and goes before it; the
    // application object lives inside the hub's lifetime, and its main
    // window is gone before the application object.
    CGlobalData::HubScope hub;
    COvikApp theApp;
    if (!theApp.InitInstance(args)) {
        theApp.ExitInstance();
        return 1;
    }
    return theApp.Run();
}
