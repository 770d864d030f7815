/*
 * Maps index names to colours from the menu palette and to the menu font, with process-wide pin
 * tables that override the lookups until they are reset. GetSysColor checks the pins first, then
 * picks a palette role. GetSystemMetrics derives the menu row height from MenuFont, so a pinned
 * font changes it too.
 */
#include "ui/draw/SysColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <map>
#include <optional>

namespace ui {

namespace {
std::map<int, QColor>& Pinned()
{
    // Function-local statics are created on first use, so pins work before or without any other
    // setup.
    static std::map<int, QColor> pinned;
    return pinned;
}
std::optional<QFont>& PinnedFont()
{
    static std::optional<QFont> font;
    return font;
}
} // namespace

QColor GetSysColor(int index)
{
    auto it = Pinned().find(index);
    if (it != Pinned().end())
        return it->second;
    // QMenu's palette, so the colours follow any menu-specific palette the style gives.
    const QPalette pal = QApplication::palette("QMenu");
    switch (index) {
    case COLOR_MENU:
        return pal.color(QPalette::Active, QPalette::Window);
    case COLOR_MENUTEXT:
        return pal.color(QPalette::Active, QPalette::WindowText);
    case COLOR_WINDOW:
        return pal.color(QPalette::Active, QPalette::Base);
    case COLOR_WINDOWTEXT:
        return pal.color(QPalette::Active, QPalette::Text);
    case COLOR_HIGHLIGHT:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    case COLOR_3DFACE:
        return pal.color(QPalette::Active, QPalette::Button);
    case COLOR_3DSHADOW:
        return pal.color(QPalette::Active, QPalette::Dark);
    case COLOR_GRAYTEXT:
        // Grey text is the disabled group's window text, not a role of its own.
        return pal.color(QPalette::Disabled, QPalette::WindowText);
    case COLOR_BTNTEXT:
        return pal.color(QPalette::Active, QPalette::ButtonText);
    case COLOR_3DHILIGHT:
        return pal.color(QPalette::Active, QPalette::Light);
    case COLOR_3DLIGHT:
        return pal.color(QPalette::Active, QPalette::Midlight);
    default:
        // Indices with no case fall back to the window colour.
        return pal.color(QPalette::Active, QPalette::Window);
    }
}

void SetSysColor(int index, const QColor& color)
{
    if (color.isValid())
        Pinned()[index] = color;
    else
        Pinned().erase(index);
}

void ResetSysColors() { Pinned().clear(); }

QFont MenuFont()
{
    if (PinnedFont())
        return *PinnedFont();
    return QApplication::font("QMenu");
}

void SetMenuFont(const QFont& font) { PinnedFont() = font; }
void ResetMenuFont() { PinnedFont().reset(); }

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CYMENU:
        // A menu bar row: the menu font's line and a small margin.
        return QFontMetrics(MenuFont()).height() + 4;
    default:
        // Metrics other than the menu row height read as 0.
        return 0;
    }
}

} // namespace ui
