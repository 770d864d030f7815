#include "ui/draw/QtScreenMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include <cmath>

namespace ui {

platform::ScreenMetrics QtScreenMetrics()
{
    platform::ScreenMetrics m = platform::DefaultScreenMetrics();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m;
    const QRect g = screen->geometry();
    m.width = g.width();
    m.height = g.height();
    // Some screens (virtual, headless) report no physical size.
    const QSizeF mm = screen->physicalSize();
    m.widthMm = static_cast<int>(std::lround(mm.width()));
    m.heightMm = static_cast<int>(std::lround(mm.height()));
    // The dialog base unit is the average width of the alphabet in the
    // dialog font and that font's height.
    const QFontMetrics fm(QApplication::font());
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m.dlgBaseUnitX = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m.dlgBaseUnitY = fm.height();
    return m;
}

void InstallQtScreenMetrics()
{
    platform::SetScreenMetricsProvider(&QtScreenMetrics);
}

} // namespace ui
