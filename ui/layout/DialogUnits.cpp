/*
 * Converts dialog-template units to pixels from a font's measured average letter width and its
 * line height.
 */
#include "ui/layout/DialogUnits.h"

#include <QFontMetrics>

namespace ui {

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52-letter advance divided by 26, plus one, then halved, rounds the per-letter average to
    // the nearest pixel: 364 pixels gives (14+1)/2 = 7.
    const int width = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return QSize(std::max(1, width), std::max(1, metrics.height()));
}

QRect MapDialogRect(const QFont& font, const QRect& units)
{
    const QSize base = DialogBaseUnits(font);
    const auto x = [&](int u) { return u * base.width() / 4; };
    const auto y = [&](int u) { return u * base.height() / 8; };
    return QRect(x(units.left()), y(units.top()), x(units.width()), y(units.height()));
}

QFont DialogTemplateFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

} // namespace ui
