// Line edits drawn through the kept-panel style look as the application
// style draws them, the first time and from the kept drawing afterwards.
#include "ui/draw/KeptPanelStyle.h"

#include "tests/support/ImageCompare.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

// Every state is compared pixel by pixel with a plain edit: enabled and disabled, with texts of
// one, five and ten digits.
TEST(KeptPanelStyle, EditsLookAsTheApplicationStyleDrawsThemWhileTheirTextChanges)
{
    QWidget window;
    window.resize(300, 120);
    auto* plain = new QLineEdit(&window);
    auto* kept = new QLineEdit(&window);
    // Only the second edit gets the kept-panel style; both have the same size so their grabs
    // compare.
    kept->setStyle(ui::CKeptPanelStyle::Instance());
    plain->setGeometry(10, 10, 90, 24);
    kept->setGeometry(10, 50, 90, 24);
    window.show();
    for (const bool enabled : {true, false}) {
        for (const char* text : {"0", "12345", "4294967295"}) {
            for (QLineEdit* e : {plain, kept}) {
                e->setEnabled(enabled);
                e->setText(QString::fromLatin1(text));
            }
            // Each state is grabbed twice, so the second grab shows the kept drawing instead of a
            // fresh one.
            for (int paint = 0; paint < 2; ++paint) {
                const QImage a = plain->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QImage b = kept->grab().toImage().convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(a.size(), b.size());
                // A difference of at most 1 in any channel counts as the same look.
                EXPECT_LE(testsupport::LargestChannelDifference(a, b), 1) << text << (enabled ? "" : " disabled") << " paint " << paint;
            }
        }
    }
    // Another size is drawn for its own.
    kept->resize(140, 30);
    // With a new size, the kept edit must draw afresh rather than reuse the drawing of the old
    // size.
    plain->resize(140, 30);
    EXPECT_LE(testsupport::LargestChannelDifference(plain->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                kept->grab().toImage().convertToFormat(QImage::Format_RGB32)),
              1);
}
