// The Pivlar program.
#include "platform/Startup.h"
#include "res/Resources.h"
#include "ui/QtPrompter.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::InitProcessLocale();
    res::InitResources();
    ui::InstallQtPrompter();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pivlar.png")));

    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Pivlar"));
    frame.setGeometry(100, 100, 500, 500);
    frame.show();
    return app.exec();
}
