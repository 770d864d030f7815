#pragma once
// Waiting for an outside program to end: a small modal window that says so
// while the program runs. Meanwhile every window of the program keeps
// painting and the program keeps handling its devices and timers, but no
// window takes the operator's input; the window cannot be closed - it goes
// when the outside program has ended. UI thread.
#include <QDialog>

#include <string>

namespace platform {
struct SpawnRequest;
}

class CProgramWaitDlg : public QDialog {
    Q_OBJECT
public:
    CProgramWaitDlg(QWidget* parent, const std::string& program);

    // Starts the program and returns when it has ended: 0, or the system's
    // error when it could not be started (no window is shown then).
    static int RunAndWait(QWidget* parent, const platform::SpawnRequest& request);

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};
