/*
 * Keeps a dialog's widgets by numeric id and reads, writes, shows and enables them by that id. Add
 * records the widget in a map and also stamps the id on the widget as a dynamic property, which
 * GetDlgCtrlID reads back, so a widget's id is known without the map. The text accessors dispatch
 * on the widget's class and convert between the program's 8-bit code page and QString at the
 * widget.
 */
#include "ui/layout/ControlMap.h"

#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

namespace ui {

namespace {
constexpr const char* kIdProperty = "pivlarCtrlId";
} // namespace

int GetDlgCtrlID(const QWidget* widget)
{
    // A widget without the property gives an invalid QVariant, whose toInt is 0, as does a null
    // widget.
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

void SetDlgCtrlID(QWidget* widget, int id)
{
    if (widget)
        widget->setProperty(kIdProperty, id);
}

void CControlMap::Add(int id, QWidget* widget)
{
    m_controls[id] = widget;
    SetDlgCtrlID(widget, id);
}

QWidget* CControlMap::Get(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::string CControlMap::GetText(int id) const
{
    QWidget* w = Get(id);
    QString text;
    // An unknown id gives a null widget, which every qobject_cast turns into null, so text stays
    // empty; so does a widget of any other class.
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        text = line->text();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        text = edit->toPlainText();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        text = combo->currentText();
    return platform::ToCodePage(text);
}

void CControlMap::SetText(int id, const std::string& text)
{
    QWidget* w = Get(id);
    const QString value = platform::FromCodePage(text);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(value);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(value);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        edit->setPlainText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentText(value);
}

void CControlMap::Show(int id, bool show)
{
    if (QWidget* w = Get(id))
        w->setVisible(show);
}

void CControlMap::Enable(int id, bool enable)
{
    if (QWidget* w = Get(id))
        w->setEnabled(enable);
}

bool CControlMap::IsShown(int id) const
{
    const QWidget* w = Get(id);
    return w && !w->isHidden();
}

bool CControlMap::IsEnabled(int id) const
{
    const QWidget* w = Get(id);
    return w && w->isEnabled();
}

} // namespace ui
