// Loaded into the program by the acquisition benchmark (LD_PRELOAD), it
// does what an operator does in the connection dialog that the program
// opens at start-up: presses "Find TQ4 IP", and a moment later "Connect".
// It touches nothing else, and stops watching once it has connected.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QApplication>

namespace {

QAbstractButton* Button(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

void Operate()
{
    auto* timer = new QTimer(qApp);
    auto* since = new QElapsedTimer();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [timer, since] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->windowTitle() != QStringLiteral("Select DPP Communications Port"))
                continue;
            if (!since->isValid()) {
                if (QAbstractButton* find = Button(dialog, QStringLiteral("Find TQ4 IP"))) {
                    find->click();
                    since->start();
                }
            } else if (since->elapsed() > 1500) {
                if (QAbstractButton* connect = Button(dialog, QStringLiteral("Connect"))) {
                    timer->stop();
                    connect->click();
                }
            }
            return;
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Operate)
