#pragma once
// The mouse wheel over a value control (a combo box, a spin box, a slider)
// that the operator has not given the focus scrolls the page that holds
// it, as a wheel passing over a form should; it never turns the value.
// Once the operator has clicked into the control or tabbed to it, the wheel
// changes it as usual. The value controls take the focus by a click or the
// Tab key only, never by the wheel passing over them; a control that has
// the focus only because its window opened with it there, or because the
// program put it there, has not been chosen by the operator.
#include <QObject>

class QCoreApplication;

namespace ui {

class CWheelGuard : public QObject {
public:
    explicit CWheelGuard(QObject* parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// One guard for every window of the application (once; later calls do
// nothing).
void InstallWheelGuard(QCoreApplication& app);

} // namespace ui
