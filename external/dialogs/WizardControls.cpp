/*
 * Helpers that connect the program's code-page strings with CR LF line ends to Qt widgets, and
 * that read or set controls found by id in a ui::CControlMap. Plain multi-line text boxes have
 * their line ends converted both ways; any other control uses the map's own text calls.
 */
#include "external/dialogs/WizardControls.h"

#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>

namespace wizard {

QPushButton* Button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // With auto-default off, a button that takes focus does not become the default, so Enter never
    // presses it.
    b->setAutoDefault(false);
    b->setDefault(false);
    KeepPlaceWhenHidden(b);
    return b;
}

QString ToWidgetText(const std::string& text)
{
    QString shown = platform::FromCodePage(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

std::string FromWidgetText(const QString& text)
{
    QString crlf = text;
    // Every CR LF is turned into LF first so the next step cannot double a CR: "a\r\nb\nc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return platform::ToCodePage(crlf);
}

void KeepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

std::string GetText(const ui::CControlMap& controls, int id)
{
    if (auto* edit = controls.Get<QPlainTextEdit>(id))
        return FromWidgetText(edit->toPlainText());
    return controls.GetText(id);
}

void SetText(ui::CControlMap& controls, int id, const std::string& text)
{
    if (auto* edit = controls.Get<QPlainTextEdit>(id))
        edit->setPlainText(ToWidgetText(text));
    else
        controls.SetText(id, text);
}

bool IsChecked(const ui::CControlMap& controls, int id)
{
    // An unknown id, or a control that is not a button, reads as unchecked.
    auto* b = controls.Get<QAbstractButton>(id);
    return b && b->isChecked();
}

void SetChecked(ui::CControlMap& controls, int id, bool on)
{
    if (auto* b = controls.Get<QAbstractButton>(id))
        b->setChecked(on);
}

} // namespace wizard
