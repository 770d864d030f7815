#pragma once
// The push buttons of the procedures' windows: Enter presses one only when
// it is made the window's default.
#include <QPushButton>

namespace procdlg {

inline QPushButton* Button(const char* text, QWidget* parent = nullptr)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace procdlg
