#pragma once
// The controls of a dialog by their numeric ids, so that id-driven code
// (tables of controls, "show 2078", "the text of 2069") works on the widgets
// the dialog built. A registered widget also carries its id, which a control
// reads back (a link's string resource is the one with its control's id).
//
// Texts are the program's 8-bit texts; they are converted at the widget.
#include <QWidget>

#include <map>
#include <string>

namespace ui {

// The control id a widget was registered under; 0 when none.
int GetDlgCtrlID(const QWidget* widget);
void SetDlgCtrlID(QWidget* widget, int id);

class CControlMap {
public:
    // Registers widget under id (replacing an earlier one of that id).
    void Add(int id, QWidget* widget);
    QWidget* Get(int id) const;
    template <typename T>
    T* Get(int id) const
    {
        return qobject_cast<T*>(Get(id));
    }

    // The text of a label, button, line or text edit, or combo box (its
    // current text); empty for other kinds and unknown ids.
    std::string GetText(int id) const;
    void SetText(int id, const std::string& text);
    void Show(int id, bool show);
    void Enable(int id, bool enable);
    // Shown (as the dialog's own setting, whether or not the dialog is on
    // screen) and enabled.
    bool IsShown(int id) const;
    bool IsEnabled(int id) const;

private:
    std::map<int, QWidget*> m_controls;
};

} // namespace ui
