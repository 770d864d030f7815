#pragma once
// The desktop's colours and metrics under their familiar index names, read
// from the application palette and the menu font. Tests pin them with
// SetSysColor so that drawing can be checked pixel by pixel.
#include <QColor>
#include <QFont>

namespace ui {

constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNFACE = COLOR_3DFACE;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_BTNSHADOW = COLOR_3DSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_BTNHIGHLIGHT = COLOR_3DHILIGHT;
constexpr int COLOR_3DLIGHT = 22;

constexpr int SM_CYMENU = 15;

QColor GetSysColor(int index);
// Pins a colour (an invalid colour releases it again).
void SetSysColor(int index, const QColor& color);
void ResetSysColors();

int GetSystemMetrics(int index);

// The font of menus (and of the status bar's measuring); tests may pin it.
QFont MenuFont();
void SetMenuFont(const QFont& font);
void ResetMenuFont();

} // namespace ui
