// Line edits drawn through the kept-panel style look as the application
// style draws them, the first time and from the kept drawing afterwards.
#include "ui/KeptPanelStyle.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The largest difference of one colour channel between two images of one
// size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

TEST(KeptPanelStyle, EditsLookAsTheApplicationStyleDrawsThemWhileTheirTextChanges)
{
    QWidget window;
    window.resize(300, 120);
    auto* plain = new QLineEdit(&window);
    auto* kept = new QLineEdit(&window);
    kept->setStyle(ui::CKeptPanelStyle::Instance());
    plain->setGeometry(10, 10, 90, 24);
    kept->setGeometry(10, 50, 90, 24);
    window.show();
    int compared = 0;
    for (const bool enabled : {true, false}) {
        for (const char* text : {"0", "12345", "4294967295"}) {
            for (QLineEdit* e : {plain, kept}) {
                e->setEnabled(enabled);
                e->setText(QString::fromLatin1(text));
            }
            for (int paint = 0; paint < 2; ++paint) {
                const QImage a = plain->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QImage b = kept->grab().toImage().convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(a.size(), b.size());
                EXPECT_LE(LargestDifference(a, b), 1) << text << (enabled ? "" : " disabled") << " paint " << paint;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 12);
    // Another size is drawn for its own.
    kept->resize(140, 30);
    plain->resize(140, 30);
    EXPECT_LE(LargestDifference(plain->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                kept->grab().toImage().convertToFormat(QImage::Format_RGB32)),
              1);
}
