#pragma once
// COLORREF values (0x00BBGGRR) and Qt colours.
#include "platform/WinTypes.h"
#include "ui/draw/SysColors.h"

#include <QColor>

namespace ui {

inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline COLORREF ToColorRef(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// A system colour by its index, as a COLORREF.
inline COLORREF GetSysColorRef(int index)
{
    return ToColorRef(GetSysColor(index));
}

} // namespace ui
