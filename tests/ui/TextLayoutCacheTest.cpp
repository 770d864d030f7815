// Kept text layouts draw, glyph for glyph, what QPainter::drawText draws:
// in several fonts, at several positions, with blanks, digits, kerning
// pairs and the code page's own letters; drawn the first time (plainly) and
// again (from the kept layout); also after the cache has filled and started
// again, and after a change of font.
#include "ui/TextLayoutCache.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage Blank()
{
    QImage image(220, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QFont Font(const char* family, int pixels, bool bold = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

TEST(TextLayoutCache, DrawsWhatDrawTextDraws)
{
    const QFont fonts[] = {Font("DejaVu Sans", 12), Font("Arial", 11, true), Font("Courier New", 13),
                           Font("Times New Roman", 14)};
    const QString texts[] = {QStringLiteral("Accum Time"),     QStringLiteral("1,234,567"),
                             QStringLiteral("Not Set"),        QStringLiteral("TQ4 (s/n    8101)"),
                             QStringLiteral("  MCA    "),      QStringLiteral("AV Wa To 7k"),
                             QString::fromLatin1("45\xB0" "C"), QString()};
    // Two layouts of room: every font's texts refill it.
    ui::CTextLayoutCache cache(2);
    for (const QFont& font : fonts) {
        for (const QString& text : texts) {
            for (int shift = 0; shift < 3; ++shift) {
                SCOPED_TRACE(font.family().toStdString() + ": " + text.toStdString());
                QImage plain = Blank(), kept = Blank();
                const int x = 3 + shift, y = 6 + shift;
                {
                    QPainter p(&plain);
                    p.setFont(font);
                    p.drawText(x, y + QFontMetrics(font, &plain).ascent(), text);
                }
                int width = -1;
                {
                    QPainter p(&kept);
                    p.setFont(font);
                    cache.DrawText(p, x, y + QFontMetrics(font, &kept).ascent(), text);
                    width = cache.Width(p, text);
                }
                EXPECT_TRUE(plain == kept);
                EXPECT_EQ(width, QFontMetrics(font, &plain).horizontalAdvance(text));
            }
        }
    }
}
