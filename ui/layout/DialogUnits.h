#pragma once
// Dialog units: the layout measure of dialog templates. One horizontal unit
// is a quarter of the font's average character width, one vertical unit an
// eighth of its height.
#include <QFont>
#include <QRect>

namespace ui {

// The average character width and the height of font, in pixels.
QSize DialogBaseUnits(const QFont& font);
// A rectangle in dialog units of font, in pixels.
QRect MapDialogRect(const QFont& font, const QRect& units);
// The font of the program's dialog templates: 8-point "MS Sans Serif" (or
// what the system puts in its place).
QFont DialogTemplateFont();

} // namespace ui
