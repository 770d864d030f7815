// The mouse wheel over a settings page: it scrolls the page and leaves the
// combo boxes, spin boxes and sliders it passes over as they are, until the
// operator has put the focus in one (a click, the Tab key); a scroll bar
// still scrolls. Real widgets on a page that scrolls, real wheel turns.
#include "tests/ui/RealWheel.h"
#include "ui/controls/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A window over a page three times its height, a value control every
// third of the way down, a scroll bar at its side; the first control in
// the keys' order gets the focus as the window opens.
class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::InstallWheelGuard(*QCoreApplication::instance());
        window = std::make_unique<QWidget>();
        window->resize(320, 240);
        auto* outer = new QVBoxLayout(window.get());
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        // The keys go to the controls, as in a settings window.
        scroll->setFocusPolicy(Qt::NoFocus);
        outer->addWidget(scroll);
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        const auto gap = [&](int height) {
            auto* filler = new QLabel(QStringLiteral("Setting"));
            filler->setMinimumHeight(height);
            rows->addWidget(filler);
        };
        combo = new QComboBox;
        combo->addItems({QStringLiteral("OFF"), QStringLiteral("ON"), QStringLiteral("-DBL")});
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        fraction = new QDoubleSpinBox;
        fraction->setRange(0, 10);
        fraction->setValue(5);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        editable = new QComboBox;
        editable->setEditable(true);
        editable->addItems({QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("3.0")});
        for (QWidget* control : std::initializer_list<QWidget*>{combo, spin, fraction, slider, editable}) {
            gap(150);
            rows->addWidget(control);
        }
        gap(300);
        scroll->setWidget(page);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override { window.reset(); }

    struct Control {
        const char* name;
        QWidget* widget;
        std::function<std::string()> value;
    };
    std::vector<Control> Controls() const
    {
        return {
            {"combo box", combo, [this] { return combo->currentText().toStdString(); }},
            {"spin box", spin, [this] { return std::to_string(spin->value()); }},
            {"spin box of fractions", fraction, [this] { return fraction->text().toStdString(); }},
            {"slider", slider, [this] { return std::to_string(slider->value()); }},
            {"editable combo box", editable, [this] { return editable->currentText().toStdString(); }},
        };
    }

    int Scrolled() const { return scroll->verticalScrollBar()->value(); }
    // The control in view a little below the top of the page's window,
    // with room to scroll either way.
    void Reach(QWidget* control)
    {
        scroll->verticalScrollBar()->setValue(control->mapTo(scroll->widget(), QPoint(0, 0)).y() - 60);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    QDoubleSpinBox* fraction = nullptr;
    QSlider* slider = nullptr;
    QComboBox* editable = nullptr;
};

} // namespace

TEST_F(SettingsPage, TheWheelOverAControlNotChosenScrollsThePageAndLeavesTheValue)
{
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls";
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "the window gave a control the focus as it opened";
    for (const Control& c : Controls()) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.widget;
        Reach(control);
        const std::string before = c.value();
        const QWidget* focus = QApplication::focusWidget();
        const int top = Scrolled();
        testsupport::WheelOver(control, -1);
        EXPECT_EQ(c.value(), before) << "the wheel turned it";
        EXPECT_GT(Scrolled(), top) << "the page did not scroll down";
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the wheel moved the focus";
        Reach(control);
        const int back = Scrolled();
        testsupport::WheelOver(control, +1);
        EXPECT_EQ(c.value(), before) << "the wheel turned it";
        EXPECT_LT(Scrolled(), back) << "the page did not scroll up";
    }
}

// The first control has the focus because the window opened with it
// there: not chosen, the wheel passes it by too.
TEST_F(SettingsPage, TheFocusAWindowOpensWithIsNotTheOperatorsChoice)
{
    ASSERT_EQ(QApplication::focusWidget(), combo);
    Reach(combo);
    const int top = Scrolled();
    testsupport::WheelOver(combo, -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("OFF"));
    EXPECT_GT(Scrolled(), top);
    // The program putting it there is not the operator either.
    spin->setFocus();
    Reach(spin);
    testsupport::WheelOver(spin, -1);
    EXPECT_EQ(spin->value(), 50);
}

TEST_F(SettingsPage, OnceClickedIntoOrTabbedToTheWheelChangesTheControl)
{
    for (const Control& c : Controls()) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.widget;
        Reach(control);
        const std::string before = c.value();
        testsupport::WheelOver(control, -1);
        ASSERT_EQ(c.value(), before);

        Reach(control);
        if (control == slider) {
            // (A click on a slider's groove moves it.) Tabbed to from the
            // control before it.
            fraction->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (control == editable) {
            QTest::mouseClick(editable->lineEdit(), Qt::LeftButton);
        } else {
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
            // A combo box's list opened by the click goes with Escape.
            if (QWidget* popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        }
        // (The test's platform leaves no window active once a list has
        // closed; a window manager gives it back to the window.)
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        ASSERT_EQ(c.value(), before) << "the click changed it";
        const int at = Scrolled();
        testsupport::WheelOver(control, -1);
        EXPECT_NE(c.value(), before) << "the wheel did not change the chosen control";
        EXPECT_EQ(Scrolled(), at) << "the page scrolled under the chosen control";

        // The focus gone elsewhere, it is passed by again.
        window->setFocus(Qt::TabFocusReason);
        const std::string changed = c.value();
        Reach(control);
        testsupport::WheelOver(control, -1);
        EXPECT_EQ(c.value(), changed);
    }
}

// Another window up and gone again does not take the choice away.
TEST_F(SettingsPage, TheChoiceHoldsWhileAnotherWindowComesAndGoes)
{
    Reach(spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(8, spin->height() / 2));
    ASSERT_TRUE(spin->hasFocus());
    {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(spin->hasFocus());
    Reach(spin);
    testsupport::WheelOver(spin, -1);
    EXPECT_EQ(spin->value(), 49);
}

TEST_F(SettingsPage, TheScrollBarAndThePageItselfStillScroll)
{
    QScrollBar* bar = scroll->verticalScrollBar();
    const int top = Scrolled();
    testsupport::WheelOver(bar, -1);
    EXPECT_GT(Scrolled(), top) << "over the scroll bar";
    const int next = Scrolled();
    QWidget* filler = scroll->widget()->childAt(scroll->widget()->mapFrom(scroll->viewport(), QPoint(200, 30)));
    ASSERT_NE(filler, nullptr);
    testsupport::WheelAt(scroll->viewport(), QPoint(200, 30), -1);
    EXPECT_GT(Scrolled(), next) << "over the page between the controls";
}
