// The other side of the start-up benchmark: a bare Qt main window (a menu
// bar, a tool bar and a status bar, nothing in them), shown, then taking a
// window name on the local message endpoint as Pivlar's main window does
// right after it is shown. Named on the command line.
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.addToolBar(QStringLiteral("Tools"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(1024, 768);
    window.show();
    platform::MsgTarget target;
    platform::LocalEndpoint endpoint(argv[1], &target, nullptr);
    if (endpoint.Listen() != platform::LocalEndpoint::ListenResult::Listening)
        return 1;
    return app.exec();
}
