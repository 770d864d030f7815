// The Pivlar program.
#include "core/GlobalData.h"
#include "platform/Startup.h"
#include "res/Resources.h"
#include "ui/QtPrompter.h"
#include "ui/QtScreenMetrics.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::InitProcessLocale();
    res::InitResources();
    ui::InstallQtPrompter();
    ui::InstallQtScreenMetrics();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pivlar.png")));

    // The hub comes right after the application object and goes before it;
    // every window is gone before the hub.
    CGlobalData::HubScope hub;

    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Pivlar"));
    frame.setGeometry(100, 100, 500, 500);
    frame.show();
    return app.exec();
}
