#pragma once
// Small pieces the production windows share: push buttons that Enter never
// presses, and the program's CR LF texts in multi-line boxes.
#include "ui/layout/ControlMap.h"

#include <QString>

#include <string>

class QPushButton;
class QWidget;

namespace wizard {

// A button that is never the dialog's default one.
QPushButton* Button(const QString& text, QWidget* parent = nullptr);
// A CR LF text for a widget, and a widget's text back as CR LF.
QString ToWidgetText(const std::string& text);
std::string FromWidgetText(const QString& text);
// A control's place is kept while it is hidden, as in a dialog template.
void KeepPlaceWhenHidden(QWidget* widget);

// The text of control id (multi-line boxes as CR LF text), and setting it.
std::string GetText(const ui::CControlMap& controls, int id);
void SetText(ui::CControlMap& controls, int id, const std::string& text);
// The check state of a check box or radio button.
bool IsChecked(const ui::CControlMap& controls, int id);
void SetChecked(ui::CControlMap& controls, int id, bool on);

} // namespace wizard
