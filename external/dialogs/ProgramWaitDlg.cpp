/*
 * Starts an outside program and, if it is still running, shows a title-only modal window naming
 * it, which a 50 ms timer accepts once the child has exited; closeEvent and reject ignore close
 * requests.
 */
#include "external/dialogs/ProgramWaitDlg.h"

#include "platform/CodePage.h"
#include "platform/Process.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int kPollMs = 50;
}

CProgramWaitDlg::CProgramWaitDlg(QWidget* parent, const std::string& program) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Waiting"));
    // No close box: the window belongs to the outside program's run.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // With no '/' rfind gives npos, and npos + 1 wraps to 0, so the whole string is shown.
    std::string name = program.substr(program.rfind('/') + 1);
    auto* text = new QLabel(QStringLiteral("Waiting for %1 to finish...").arg(platform::FromCodePage(name)), this);
    text->setObjectName(QStringLiteral("waitText"));
    layout->addWidget(text);
    layout->setContentsMargins(24, 18, 24, 18);
}

void CProgramWaitDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

int CProgramWaitDlg::RunAndWait(QWidget* parent, const platform::SpawnRequest& request)
{
    std::shared_ptr<platform::ChildProcess> child;
    const int error = platform::SpawnProgram(request, &child);
    if (error != 0)
        return error;
    if (child->HasExited())
        return 0;
    CProgramWaitDlg dlg(parent, request.argv.front());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
        if (child->HasExited())
            dlg.accept();
    });
    poll.start(kPollMs);
    dlg.exec();
    // Start errors return early above; after the wait the result is always 0.
    return 0;
}
