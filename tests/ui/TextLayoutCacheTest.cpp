// Kept text layouts draw, glyph for glyph, what QPainter::drawText draws:
// in several fonts, at several positions, with blanks, digits, kerning
// pairs and the code page's own letters; drawn the first time (plainly) and
// again (from the kept layout); also after the cache has filled and started
// again, and after a change of font.
#include "ui/draw/TextLayoutCache.h"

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

// Over stripes of colour, in a coloured pen, shifted by the painter and
// changing pen between drawings, a kept text is what drawText draws.
TEST(TextLayoutCache, KeptTextsDrawWhatDrawTextDrawsOverAnyBackgroundInAnyPen)
{
    const QFont font = Font("DejaVu Sans", 12);
    const QString texts[] = {QStringLiteral("16000"), QStringLiteral("Live Time"), QStringLiteral("jgy,|")};
    auto stripes = [] {
        QImage image = Blank();
        QPainter p(&image);
        for (int x = 0; x < image.width(); x += 7)
            p.fillRect(x, 0, 3, image.height(), QColor(x % 256, 40, 200 - x % 200));
        return image;
    };
    ui::CTextLayoutCache cache;
    for (const QColor pen : {QColor(Qt::black), QColor(0, 128, 255), QColor(Qt::white), QColor(0, 128, 255)}) {
        for (const QString& text : texts) {
            for (int drawing = 0; drawing < 3; ++drawing) {
                SCOPED_TRACE(text.toStdString() + " drawing " + std::to_string(drawing));
                QImage plain = stripes(), kept = stripes();
                for (QImage* image : {&plain, &kept}) {
                    QPainter p(image);
                    p.translate(5 + drawing, 1);
                    p.setFont(font);
                    p.setPen(pen);
                    if (image == &plain)
                        p.drawText(4, 20, text);
                    else
                        cache.DrawText(p, 4, 20, text);
                }
                EXPECT_TRUE(plain == kept);
            }
        }
    }
    EXPECT_TRUE(cache.ComposesNumbers()) << "numbers are drawn plainly in DejaVu Sans";
}

// Numbers seen once, at every fraction of a pixel the characters' advances
// bring, in pens that take turns, are what drawText draws, and measure what
// QFontMetrics measures.
TEST(TextLayoutCache, NumbersPutTogetherFromTheirCharactersAreWhatDrawTextDraws)
{
    for (const QFont& font : {Font("DejaVu Sans", 12), Font("DejaVu Sans", 15, true), Font("Arial", 11)}) {
        ui::CTextLayoutCache cache;
        for (int n = 0; n < 40; ++n) {
            const QString text = QString::number(1234567.0 / (n + 1), 'f', n % 4) + (n % 3 ? "" : " %") +
                                 (n % 5 ? "" : " 00:12:59") + (n % 7 ? "" : " -1/2,5");
            const QColor pen = n % 2 ? QColor(Qt::black) : QColor(0, 0, 192);
            SCOPED_TRACE(font.family().toStdString() + ": " + text.toStdString());
            QImage plain = Blank(), composed = Blank();
            int width = -1;
            for (QImage* image : {&plain, &composed}) {
                QPainter p(image);
                p.setFont(font);
                p.setPen(pen);
                if (image == &plain) {
                    p.drawText(n % 5, 22, text);
                } else {
                    cache.DrawText(p, n % 5, 22, text);
                    width = cache.Width(p, text + "0");
                }
            }
            EXPECT_TRUE(plain == composed);
            EXPECT_EQ(width, QFontMetrics(font, &plain).horizontalAdvance(text + "0"));
        }
        EXPECT_TRUE(cache.ComposesNumbers());
    }
}
