// The auto-repeat button: a step at once, one per due request of the time
// queue while held, the right button's steps marked, and its drawing.
#include "core/TimeQueue.h"
#include "tests/support/RunProgram.h"
#include "ui/controls/SButton.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A stopwatch that the test moves on, and a time queue on it.
struct SteppedClock {
    double now = 0.0;
    CTimeQueue queue{[this] { return now; }};

    CRepeatClock Repeat()
    {
        return CRepeatClock{[this] { return now; }, &queue};
    }
    void Tick()
    {
        now += 200001.0;
        queue.OnTimer();
        testsupport::PumpUntil([] { return false; }, 10);
    }
};

class Counting : public CSButton {
public:
    explicit Counting(CRepeatClock clock = {}) : CSButton(std::move(clock)) {}
    void OnRepeat(bool right) override { steps.push_back(right); }
    std::vector<bool> steps;
};

} // namespace

TEST(SButton, StepsOncePerDueRequestWhileHeld)
{
    SteppedClock clock;
    QWidget parent;
    parent.resize(100, 100);
    Counting b(clock.Repeat());
    ASSERT_TRUE(b.Create(10, 10, 20, &parent, 131, 4102));
    EXPECT_TRUE(b.HasBitmap());

    // A click released before the first tick: one step.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.steps.size(), 1u);
    clock.Tick();
    EXPECT_EQ(b.steps.size(), 1u) << "after the release the request only counts";
    EXPECT_EQ(b.StepCount(), 2) << "the step at once and the due request";
    EXPECT_EQ(clock.queue.GetCount(), 0u);

    // Held for five ticks: 1 + 5 steps, one request queued all along.
    b.steps.clear();
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(clock.queue.GetCount(), 1u);
        clock.Tick();
    }
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.steps, std::vector<bool>(6, false));

    // Pressed again while the last request still waits: that request goes
    // on, no second one joins it.

    b.steps.clear();
    QTest::mousePress(&b, Qt::RightButton, {}, QPoint(5, 5));
    clock.Tick();
    QTest::mouseRelease(&b, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.steps, std::vector<bool>(2, true));
}

TEST(SButton, SmallButtonsDrawNothingAndMissingPicturesAreNone)
{
    QWidget parent;
    const auto uniform = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0))
                    return false;
        return true;
    };
    Counting tiny;
    tiny.Create(0, 0, 6, &parent, 1, 4102);
    EXPECT_TRUE(uniform(tiny.grab().toImage())) << "below 8 pixels nothing is drawn";
    Counting full;
    full.Create(0, 0, 20, &parent, 2, 4102);
    EXPECT_FALSE(uniform(full.grab().toImage()));
    Counting none;
    none.Create(0, 0, 20, &parent, 3, 999);
    EXPECT_FALSE(none.HasBitmap()) << "a picture that cannot be loaded: a button without one";
    Counting plain;
    plain.Create(0, 0, 20, &parent, 4, 0);
    EXPECT_FALSE(plain.HasBitmap());
}
