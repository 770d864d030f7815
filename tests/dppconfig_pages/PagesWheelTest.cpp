// The mouse wheel over the configuration window's pages, with the wheel
// guard the program installs for all its windows: turned over any value
// control of any page that the operator has not given the focus, it changes
// no setting (the page scrolls where it can) and Apply Now sends what was
// read. A control the operator clicked into takes the wheel as usual.
#include "CfgWindowFixture.h"

#include "dppconfig/ConfigSend.h"
#include "ui/controls/WheelGuard.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

using namespace cfgpagestest;

namespace {

// What a page shows and the table holds of one entry.
struct Held {
    std::string combo;
    int index;
    std::string edit;
    std::string value;
    bool operator==(const Held&) const = default;
};

void PrintTo(const Held& h, std::ostream* os)
{
    *os << "combo \"" << h.combo << "\" (" << h.index << "), edit \"" << h.edit << "\", value \"" << h.value << "\"";
}

class PagesWheelTest : public CfgWindowTest {
protected:
    void SetUp() override
    {
        CfgWindowTest::SetUp();
        // As the main window installs it for every window of the program.
        ui::InstallWheelGuard(*qApp);
    }

    static std::map<std::string, Held> Table()
    {
        std::map<std::string, Held> held;
        for (const CDppParamInfo& e : cfghub::Table())
            if (!e.strKey.empty())
                held[e.strKey] = {e.strComboText, e.nComboIndex, e.strEditText, e.strValue};
        return held;
    }
    // Every value control the page shows, and the text each shows.
    static std::vector<QWidget*> ValueControls(QWidget* page)
    {
        std::vector<QWidget*> controls;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool value = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                               (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
            if (value && w->isVisibleTo(page) && w->isEnabled())
                controls.push_back(w);
        }
        return controls;
    }
    static std::string Shown(QWidget* w)
    {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return platform::ToCodePage(combo->currentText());
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            return platform::ToCodePage(spin->text());
        if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            return std::to_string(slider->value());
        return {};
    }
    // The caption of the box the control stands in.
    static std::string Caption(const QWidget* control)
    {
        for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget())
            if (auto* box = qobject_cast<const QGroupBox*>(w))
                return platform::ToCodePage(box->title());
        return {};
    }
    static QAbstractScrollArea* ScrollAreaOf(QWidget* page)
    {
        for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
                return area;
        return nullptr;
    }
    // Wheel notches (down: negative) with the pointer over the middle of
    // the control, as the window system hands them to the window.
    void Wheel(QWidget* control, int notches)
    {
        QWidget* window = control->window();
        const QPoint at = control->mapTo(window, control->rect().center());
        const QPoint global = window->mapToGlobal(at);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent wheel(QPointF(at), QPointF(global), QPoint(), QPoint(0, notches < 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window->windowHandle(), &wheel);
        }
        platform::PumpPending();
    }
    // The window as the operator's: active, its focus where it went.
    bool Activate()
    {
        Window().activateWindow();
        return QTest::qWaitForWindowActive(&Window());
    }
    // The operator clicks into a list box, and closes the list it opens
    // with Escape; the window is active again, as the window manager leaves
    // it once a popup has gone.
    static void ClickInto(QComboBox* combo)
    {
        QTest::mouseClick(combo, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return combo->view()->isVisible(); }, 5000)) << "the list did not open";
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        ASSERT_TRUE(PumpUntil([&] { return !combo->view()->isVisible(); }, 5000)) << "the list did not close";
        combo->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(combo->window()));
        ASSERT_TRUE(PumpUntil([&] { return combo->hasFocus(); }, 5000)) << "the click gave it no focus";
    }
    // The control under the pointer, scrolled into the page's view first.
    void Reach(QWidget* page, QWidget* control)
    {
        if (auto* area = qobject_cast<QScrollArea*>(ScrollAreaOf(page)))
            area->ensureWidgetVisible(control);
    }
};

} // namespace

// Each page of a connected TQ4 (all six shown), the wheel turned down and up
// over every value control on it, after the operator had clicked into a list
// of the page before: every entry of the table, every control's text and the
// page's modified state stay as read, and the configuration Apply Now would
// send is the one read.
TEST_F(PagesWheelTest, TheWheelOverEveryControlOfEveryPageChangesNoSetting)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    ASSERT_TRUE(Activate());
    // The reset command's list is shown too.
    Window().m_filePage.Controls().Get<QCheckBox>(IDC_FILE_ADVANCED_RESET)->click();
    // Composed for sending first: what the table holds is then what it
    // holds when sent.
    const std::string sent = ConfigSend::BuildConfigString(cfghub::Table());
    const std::map<std::string, Held> read = Table();
    const struct {
        int page;
        QWidget* widget;
    } pages[] = {
        {PAGE_FILE, &Window().m_filePage},     {PAGE_MCA, &Window().m_mcaPage},
        {PAGE_SHAPING, &Window().m_shapingPage}, {PAGE_GAINPZ, &Window().m_gainPzPage},
        {PAGE_POWER, &Window().m_powerPage},   {PAGE_MISC, &Window().m_miscPage},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        ShowPage(p.page);
        const std::vector<QWidget*> controls = ValueControls(p.widget);
        ASSERT_FALSE(controls.empty());
        for (QWidget* control : controls) {
            SCOPED_TRACE(Caption(control) + ": " + Shown(control));
            EXPECT_FALSE(control->hasFocus()) << "the operator gave it no focus";
            const std::string shown = Shown(control);
            for (int notches : {-3, 3}) {
                Reach(p.widget, control);
                Wheel(control, notches);
                EXPECT_EQ(Shown(control), shown) << notches;
            }
        }
        EXPECT_EQ(Table(), read);
        EXPECT_FALSE(Window().Controls().IsEnabled(ID_APPLY_NOW)) << "nothing was changed";
        // The operator clicks into a list and goes on to the next page: the
        // focus goes with the page, to no setting of the next one.
        auto* list = qobject_cast<QComboBox*>(controls.front());
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickInto(list));
    }
    EXPECT_EQ(ConfigSend::BuildConfigString(cfghub::Table()), sent);
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
}

// Where the page is taller than the window, the wheel over a control
// scrolls the page; once the operator has clicked into the control, the
// wheel turns its value.
TEST_F(PagesWheelTest, TheWheelScrollsThePageAndTurnsOnlyAControlTheOperatorChose)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    ASSERT_TRUE(Activate());
    ShowPage(PAGE_MISC);
    CMiscPage& misc = Window().m_miscPage;
    QAbstractScrollArea* area = ScrollAreaOf(&misc);
    ASSERT_NE(area, nullptr);
    Window().resize(Window().width(), Window().minimumSizeHint().height());
    platform::PumpPending();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page does not fit";
    bar->setValue(0);
    QComboBox* pulser = misc.Combo("TPMO");
    ASSERT_NE(pulser, nullptr);
    Reach(&misc, pulser);
    const int scrolled = bar->value();
    const std::string shown = Shown(pulser);
    // Down, unless the page is scrolled to its end already.
    const bool down = scrolled < bar->maximum();
    Wheel(pulser, down ? -1 : 1);
    EXPECT_NE(bar->value(), scrolled) << "the page scrolled";
    EXPECT_EQ(bar->value() > scrolled, down);
    EXPECT_EQ(Shown(pulser), shown);
    EXPECT_EQ(Entry("TPMO").strComboText, shown);

    // Clicked into: the wheel is the operator's for that control.
    Reach(&misc, pulser);
    ASSERT_NO_FATAL_FAILURE(ClickInto(pulser));
    Wheel(pulser, -1);
    EXPECT_NE(Shown(pulser), shown);
    EXPECT_EQ(Entry("TPMO").strComboText, Shown(pulser));
    EXPECT_TRUE(Window().Controls().IsEnabled(ID_APPLY_NOW));
}
