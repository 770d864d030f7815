// A menu item of the main window is enabled only when choosing it does
// something, also in a popup left open while the device's updates come in:
// against the simulated device, connected and acquiring, with the mouse on
// the menu bar and the popup.
#include "tests/app/WindowsFixture.h"

#include "res/resource.h"
#include "ui/menu/Menu.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

using namespace apptest;

namespace {

class MenuItems : public WindowsFrame {
protected:
    void StartAcquiring()
    {
        sim::SimOptions o;
        o.timeScale = 20;
        StartDevice(o);
        StartWindows();
        ConnectUdp();
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000));
    }
    // Until the device has answered two more polls and the windows have
    // taken what came (the acquisition's state with each).
    void UntilTwoMorePollsCame()
    {
        const int polled = Requests("REQ_SPECTRUM_STATUS");
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polled + 2 && Settled(); }, 15000));
        platform::PumpPending();
    }
    // The popup of the menu bar's item at position, opened by a click on
    // that item.
    QMenu* OpenByMouse(int position)
    {
        QMenuBar* bar = Frame().menuBar();
        QAction* item = bar->actions().value(position);
        if (!item || !item->menu())
            return nullptr;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
        if (!PumpUntil([&] { return QApplication::activePopupWidget() == item->menu(); }, 5000))
            return nullptr;
        return item->menu();
    }
    static QAction* ItemOf(QMenu* popup, UINT id)
    {
        for (QAction* a : popup->actions())
            if (CommandIdOf(a) == id)
                return a;
        return nullptr;
    }
    // Every item of the menu and its submenus that is shown enabled but has
    // no command behind it.
    std::vector<std::string> EnabledWithoutACommand(QMenu* menu)
    {
        std::vector<std::string> found;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                for (std::string& inner : EnabledWithoutACommand(a->menu()))
                    found.push_back(std::move(inner));
                continue;
            }
            if (a->isEnabled() && !Frame().HasCommandHandler(CommandIdOf(a)))
                found.push_back(a->text().toStdString() + " (" + std::to_string(CommandIdOf(a)) + ")");
        }
        return found;
    }
    // Every popup of the menu bar as it is when it opens (its rules run),
    // outer ones first.
    void OpenEveryPopup(QMenu* menu)
    {
        for (QAction* a : menu->actions())
            if (a->menu()) {
                emit a->menu()->aboutToShow();
                OpenEveryPopup(a->menu());
            }
    }
};

} // namespace

// MCA > Delete Data has no command of its own (Delete Data and Reset Time
// is the one that clears): while acquiring it is greyed when the popup
// opens and stays greyed as the acquisition's updates come, and clicked it
// is not chosen (its popup stays open), sends the device nothing and leaves
// the counts.
TEST_F(MenuItems, McaDeleteDataStaysGreyedWhileAcquiringAndClickedDoesNothing)
{
    StartAcquiring();
    QMenu* mca = OpenByMouse(2);
    ASSERT_NE(mca, nullptr) << "the MCA popup did not open";
    QAction* item = ItemOf(mca, ID_MCA_DELETE_DATA);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled()) << "greyed as the popup opens";
    UntilTwoMorePollsCame();
    EXPECT_FALSE(item->isEnabled()) << "enabled again by the acquisition's updates, with nothing behind it";

    const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
    QSignalSpy chosen(item, &QAction::triggered);
    const QPoint at = mca->actionGeometry(item).center();
    QTest::mouseMove(mca, at);
    QTest::mouseClick(mca, Qt::LeftButton, {}, at);
    // A greyed item takes no click: it is not chosen, and its popup stays
    // open.
    EXPECT_EQ(chosen.count(), 0) << "chosen: it was enabled";
    EXPECT_EQ(QApplication::activePopupWidget(), mca) << "the click closed the popup";
    UntilTwoMorePollsCame();
    EXPECT_EQ(Requests("REQ_SPECTRUM_STATUS_CLEAR"), clears) << "nothing was cleared";
    EXPECT_GT(LiveTotal(), 0.0);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    while (QWidget* open = QApplication::activePopupWidget())
        open->close();
}

// In each state of the device, every popup opened and the device's updates
// taken: what is shown enabled has a command behind it.
TEST_F(MenuItems, EveryItemShownEnabledHasACommandInEachState)
{
    sim::SimOptions o;
    o.timeScale = 20;
    StartDevice(o);
    StartWindows();
    QMenu* bar = Frame().GetMenu();
    OpenEveryPopup(bar);
    EXPECT_EQ(EnabledWithoutACommand(bar), std::vector<std::string>{}) << "without a device";

    ConnectUdp();
    OpenEveryPopup(bar);
    // Update Data From MCA: the device's answer updates the windows.
    CommandDone(ID_MCA_UPDATE);
    platform::PumpPending();
    EXPECT_EQ(EnabledWithoutACommand(bar), std::vector<std::string>{}) << "connected";

    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000));
    OpenEveryPopup(bar);
    UntilTwoMorePollsCame();
    EXPECT_EQ(EnabledWithoutACommand(bar), std::vector<std::string>{}) << "acquiring";
}
