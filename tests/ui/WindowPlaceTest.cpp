// Where a window opens against the window it was opened from, and that it
// is placed before it shows.
#include "tests/ui/ScreenFit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A dialog a third of the screen in size with a row of buttons along its
// bottom, centred on the screen: the window others open from.
std::unique_ptr<QDialog> ShownOwner()
{
    auto owner = std::make_unique<QDialog>();
    auto* column = new QVBoxLayout(owner.get());
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    for (const char* text : {"Details...", "OK", "Cancel"})
        row->addWidget(new QPushButton(QString::fromLatin1(text)));
    column->addLayout(row);
    const QRect area = Area();
    owner->resize(area.width() / 3, area.height() / 3);
    owner->move(area.center() - QPoint(owner->width() / 2, owner->height() / 2));
    owner->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    return owner;
}

void ShowAndWait(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

} // namespace

// Whatever moves a window onto the screen or off its opener's buttons does
// so before the window system shows it: it stands at its place from then on.
TEST(WindowPlace, AWindowStandsWhereItIsShownFromTheMomentItShows)
{
    struct Case {
        const char* what;
        // Makes the window to show; it may use the owner.
        std::function<std::unique_ptr<QDialog>(QDialog& owner)> make;
    };
    const QRect area = Area();
    const std::vector<Case> cases = {
        {"a dialog placed half off the screen's corner",
         [&](QDialog&) {
             auto d = std::make_unique<QDialog>();
             d->resize(area.width() / 4, area.height() / 4);
             d->move(area.right() - d->width() / 2, area.bottom() - d->height() / 2);
             return d;
         }},
        {"a dialog opened from a dialog, over its buttons",
         [&](QDialog& owner) {
             auto d = std::make_unique<QDialog>(&owner);
             d->resize(area.width() / 5, area.height() / 5);
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QDialog> owner = ShownOwner();
        testsupport::ShownPlaces shown;
        const std::unique_ptr<QDialog> window = c.make(*owner);
        ShowAndWait(*window);
        const QRect frame = testsupport::FrameOnScreen(*window);
        EXPECT_EQ(testsupport::RectText(shown.At(*window)), testsupport::RectText(window->geometry()));
        EXPECT_TRUE(area.contains(frame)) << testsupport::RectText(frame);
        for (const std::string& p : testsupport::FitProblems(*window, owner.get()))
            ADD_FAILURE() << p;
    }
}

// The first time, a window opened from a dialog stands beside it; where the
// operator then leaves it, over the dialog as well (though not over its
// buttons), it stands when it is shown again, and so does the next window
// of its kind opened there.
TEST(WindowPlace, AWindowOpenedFromADialogStandsWhereItWasLeft)
{
    struct Case {
        const char* what;
        bool sameWindow;
    };
    for (const Case c : {Case{"the same window shown again", true},
                         Case{"a new window of its kind opened where the last was left", false}}) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QDialog> owner = ShownOwner();
        const QRect ownerFrame = testsupport::FrameOnScreen(*owner);
        auto details = std::make_unique<QDialog>(owner.get());
        details->resize(ownerFrame.width() / 2, ownerFrame.height() / 2);
        ShowAndWait(*details);
        EXPECT_FALSE(testsupport::FrameOnScreen(*details).intersects(ownerFrame)) << "first opened over its dialog";

        // The operator moves it over the top of the dialog and closes it.
        const QPoint left(ownerFrame.center().x() - details->width() / 2, ownerFrame.top());
        details->move(left);
        ASSERT_TRUE(QTest::qWaitFor([&] { return details->pos() == left; }));
        ASSERT_TRUE(testsupport::FitProblems(*details, owner.get()).empty()) << "over the dialog's buttons";
        details->hide();

        if (!c.sameWindow) {
            details = std::make_unique<QDialog>(owner.get());
            details->resize(ownerFrame.width() / 2, ownerFrame.height() / 2);
            details->move(left);
        }
        ShowAndWait(*details);
        EXPECT_EQ(details->pos(), left) << "at " << details->x() << "," << details->y() << ", left at " << left.x()
                                        << "," << left.y();
    }
}
