// The owner-drawn menu model: records, templates, re-synchronising,
// mnemonics and destruction.
#include "res/MenuTemplate.h"
#include "res/ToolbarTemplate.h"
#include "res/resource.h"
#include "ui/menu/CmdUI.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/menu/MenuWidget.h"
#include "ui/draw/SysColors.h"
#include "ui/bars/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

using res::MenuItem;
using res::MenuPopup;
using res::MenuSeparator;

namespace {

// IsOwnerDrawMenuHandle answers with a BOOL, so it is compared with FALSE to give a bool.
bool Registered(HMENU h) { return CCustomODMenu::IsOwnerDrawMenuHandle(h) != FALSE; }

// Owner-drawn items carry their record as owner-draw data.
bool OwnerDrawn(HMENU menu, int pos) { return GetMenuItemData(menu, static_cast<UINT>(pos), MF_BYPOSITION) != 0; }

// FromHandle maps the submenu handle to its menu object; dynamic_cast yields null when that object
// is not a CCustomODMenu, which the callers' ASSERTs catch.
CCustomODMenu* Popup(CCustomODMenu& menu, int pos)
{
    return dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(menu.GetSubMenu(pos)));
}

// Every record describes the item at its own position.
void ExpectRecordsMatchItems(CCustomODMenu& m)
{
    // There must be exactly one record per item, in the same order.
    ASSERT_EQ(static_cast<int>(m.m_arItems.size()), m.GetMenuItemCount());
    for (int i = 0; i < m.GetMenuItemCount(); ++i) {
        const auto& rec = *m.m_arItems[static_cast<size_t>(i)];
        // A popup item's record holds the submenu handle as its command; any other item's record
        // holds the item ID.
        if (HMENU sub = m.GetSubMenu(i))
            EXPECT_EQ(rec.m_nCommand, reinterpret_cast<UINT_PTR>(sub)) << i;
        else
            EXPECT_EQ(rec.m_nCommand, m.GetMenuItemID(i)) << i;
        // The item data is either 0, for an item not drawn by its owner, or the address of this
        // very record, so a record that has shifted to another position fails here.
        const ULONG_PTR data = GetMenuItemData(m.m_hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        EXPECT_TRUE(data == 0 || data == reinterpret_cast<ULONG_PTR>(&rec)) << i;
    }
}

const res::MenuNode& NestedTemplate()
{
    // Built once and shared by the tests: an unnamed root with File (Open, a separator, the Recent
    // popup with One and Two, Exit) and Edit (a grayed Copy), four menus in all.
    static const res::MenuNode tpl = MenuPopup(
        "", {MenuPopup("&File", {MenuItem(100, "&Open...\tCtrl+O"), MenuSeparator(),
                                 MenuPopup("&Recent", {MenuItem(101, "&One"), MenuItem(102, "&Two files\tF2")}),
                                 MenuItem(103, "E&xit\tAlt+F4")}),
             MenuPopup("&Edit", {MenuItem(104, "&Copy\tCtrl+C", res::MF_GRAYED)})});
    return tpl;
}

class ODMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed font at 12 pixels keeps the width measurements of the padding checks below
        // independent of the system font; TearDown restores the default.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        ui::SetMenuFont(f);
    }
    void TearDown() override { ui::ResetMenuFont(); }
};

} // namespace

TEST_F(ODMenuTest, ANestedTemplateLoadsWithOwnerDrawnRegisteredPopups)
{
    CCustomODMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(NestedTemplate()));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);

    // The top level is plain and unregistered, with its texts on the items.
    EXPECT_FALSE(Registered(menu.m_hMenu));
    // The text comes back into a QString, with its '&' kept.
    QString text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&File");
    EXPECT_FALSE(OwnerDrawn(menu.m_hMenu, 0));
    // The top-level record carries MF_POPUP but not MF_OWNERDRAW, matching the plain item checked
    // above.
    EXPECT_EQ(menu.m_arItems[0]->m_nFlags, MF_BYPOSITION | MF_POPUP);

    CCustomODMenu* file = Popup(menu, 0);
    CCustomODMenu* edit = Popup(menu, 1);
    ASSERT_TRUE(file && edit);
    CCustomODMenu* recent = Popup(*file, 2);
    ASSERT_TRUE(recent);
    for (CCustomODMenu* m : {file, edit, recent})
        EXPECT_TRUE(Registered(m->m_hMenu));
    // File lists only Recent, its one popup; Edit is a popup of the root, not of File.
    EXPECT_EQ(file->m_arPopups, std::vector<HMENU>{recent->m_hMenu});

    for (CCustomODMenu* m : {&menu, file, edit, recent})
        ExpectRecordsMatchItems(*m);
    for (int i = 0; i < file->GetMenuItemCount(); ++i)
        EXPECT_TRUE(OwnerDrawn(file->m_hMenu, i)) << i;
    // Even the separator's record is marked MF_OWNERDRAW.
    EXPECT_EQ(file->m_arItems[1]->m_nFlags, MF_SEPARATOR | MF_OWNERDRAW);
    EXPECT_TRUE(GetMenuState(edit->m_hMenu, 0, MF_BYPOSITION) & MF_GRAYED);
    // Recent uses the very check-image list of File, with the shared flag set on the nested popup.
    EXPECT_TRUE(recent->m_pCheckImages == file->m_pCheckImages && recent->m_bCheckImagesShared);

    // Accelerators start at one column: every label with a tab is padded to
    // the widest label plus a blank, and no further.
    const QFontMetrics fm(ui::MenuFont());
    // The widest label is measured with one trailing blank; the separator counts as a blank alone,
    // and "&Recent" counts although it has no tab, its '&' measured as a character.
    int widest = 0;
    for (const char* label : {"&Open...", "", "&Recent", "E&xit"})
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(label) + ' '));
    // Only texts with a tab carry an accelerator column to align.
    for (const auto& rec : file->m_arItems) {
        if (!rec->m_pszText.contains('\t'))
            continue;
        const QString label = rec->m_pszText.section('\t', 0, 0);
        // Each label before the tab is padded at least to the widest label plus a blank.
        EXPECT_GE(fm.horizontalAdvance(label), widest) << label.toStdString();
        // A label ending in a blank was padded, and one blank fewer would fall short of the
        // widest, so padding never goes further than needed.
        if (label.endsWith(' ')) {
            EXPECT_LT(fm.horizontalAdvance(label.chopped(1)), widest) << label.toStdString();
        }
    }
    // The accelerator after the tab is left as it was.
    EXPECT_TRUE(file->m_arItems[3]->m_pszText.endsWith("\tAlt+F4"));
    // Recent aligns on its own: "&Two files" plus a blank is its widest label, so it gets exactly
    // one blank before the tab.
    EXPECT_TRUE(recent->m_arItems[1]->m_pszText.startsWith("&Two files "));

    std::string ansi;
    // Command 104 sits in Edit, yet it is found from the root, so the text lookup searches nested
    // popups.
    EXPECT_TRUE(menu.GetMenuText(104, ansi));
    EXPECT_EQ(ansi.substr(0, 5), "&Copy");
    // No menu is known by 0xFFFF, and loading by the name "Main" fails as well.
    EXPECT_FALSE(menu.LoadMenuById(0xFFFF)) << "no such menu";
    EXPECT_FALSE(menu.LoadMenu("Main"));
}

TEST_F(ODMenuTest, IdZeroAlwaysMakesAnOwnerDrawnSeparator)
{
    // The inputs mix string, checked, grayed, popup and by-position flags, all with ID 0.
    const UINT inputs[] = {MF_STRING, MF_CHECKED | MF_GRAYED, MF_POPUP, MF_BYPOSITION, MF_BYPOSITION | MF_CHECKED};
    for (UINT flags : inputs) {
        CCustomODMenu menu;
        menu.CreatePopupMenu();
        ASSERT_TRUE(menu.AppendMenuA(flags, 0, "x")) << flags;
        // Of the input flags only MF_BYPOSITION survives; everything else is replaced, e.g.
        // MF_BYPOSITION | MF_CHECKED gives MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW.
        const UINT expected = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
        EXPECT_EQ(menu.m_arItems[0]->m_nFlags, expected) << flags;
        // The item itself, ignoring the by-position bit, is an owner-drawn separator whatever
        // flags were asked for.
        EXPECT_EQ(GetMenuState(menu.m_hMenu, 0, MF_BYPOSITION) & ~MF_BYPOSITION, MF_SEPARATOR | MF_OWNERDRAW);
        EXPECT_EQ(menu.GetMenuItemID(0), 0u);
    }
}

TEST_F(ODMenuTest, ModifyGivesIconsAndKeepsOrReplacesText)
{
    CCustomODMenu menu;
    menu.CreatePopupMenu();
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 33103, "&Print\tCtrl+P"));
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 33037, "&Copy\tCtrl+C"));
    auto& print = *menu.m_arItems[0];
    // -1 means the item has no icon.
    EXPECT_EQ(print.m_nIconBitmap, -1);

    // A null text keeps the item's current text; the icon is loaded from the bitmap into a
    // one-image 16 by 15 list at index 0, and the item becomes owner drawn.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 33103, IDB_PRINT));
    EXPECT_EQ(print.GetText(), "&Print\tCtrl+P");
    EXPECT_EQ(print.m_nIconBitmap, IDB_PRINT);
    EXPECT_EQ(print.m_nImage, 0);
    ASSERT_TRUE(print.m_pImages);
    EXPECT_EQ(print.m_pImages->GetImageCount(), 1);
    EXPECT_EQ(print.m_pImages->Width(), 16);
    EXPECT_EQ(print.m_pImages->Height(), 15);
    const QImage printIcon = print.m_pImages->Image(0);
    EXPECT_EQ(qAlpha(printIcon.pixel(0, 0)), 0) << "the 192-grey ground is transparent";
    EXPECT_TRUE(OwnerDrawn(menu.m_hMenu, 0));

    // A second bitmap replaces the image while the text stays.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 33103, IDB_COPY));
    EXPECT_EQ(print.m_nIconBitmap, IDB_COPY);
    EXPECT_NE(print.m_pImages->Image(0), printIcon);
    EXPECT_EQ(print.GetText(), "&Print\tCtrl+P");

    // An unknown bitmap still returns true and sets the text, but clears the icon: both indices go
    // to -1 and the list is dropped.
    ASSERT_TRUE(menu.ModifyODMenuA("Print &All", 33103, 31999)); // no such bitmap
    EXPECT_EQ(print.GetText(), "Print &All");
    EXPECT_EQ(print.m_nIconBitmap, -1);
    EXPECT_EQ(print.m_nImage, -1);
    EXPECT_FALSE(print.m_pImages);

    // A command that no item has changes nothing and adds no record.
    EXPECT_FALSE(menu.ModifyODMenuA(nullptr, 40000, IDB_PRINT));
    // The failed call leaves records and items in step.
    ExpectRecordsMatchItems(menu);

    // By current text: the record only.
    EXPECT_TRUE(menu.ModifyODMenuA(nullptr, "&Copy\tCtrl+C", IDB_COPY));
    // Looking up by text needs the item's whole current text, tab and accelerator included; only
    // the record's icon changes.
    EXPECT_EQ(menu.m_arItems[1]->m_nIconBitmap, IDB_COPY);
    EXPECT_EQ(menu.m_arItems[1]->m_nImage, 0);
    EXPECT_FALSE(menu.ModifyODMenuA(nullptr, "&Paste", IDB_COPY));

    // An image from a list, and a bitmap cut to icon size.
    CImageList list(16, 15);
    QImage two(32, 15, QImage::Format_RGB32);
    two.fill(Qt::red);
    ASSERT_EQ(list.Add(two, Qt::white), 0);
    // Image 1 of the list is taken; the record then shows 0 as its bitmap ID, and the copied image
    // is red.
    EXPECT_TRUE(menu.ModifyODMenuA(nullptr, 33037, &list, 1));
    EXPECT_EQ(menu.m_arItems[1]->m_nIconBitmap, 0);
    EXPECT_EQ(menu.m_arItems[1]->m_pImages->Image(0).pixel(3, 3), qRgb(255, 0, 0));
    // Index 5 is beyond the two images, so the call still succeeds but leaves no icon.
    EXPECT_TRUE(menu.ModifyODMenuA(nullptr, 33037, &list, 5)) << "a missing image leaves no icon";
    EXPECT_EQ(menu.m_arItems[1]->m_nIconBitmap, -1);
}

TEST_F(ODMenuTest, ModifyingAnItemToWhatItShowsTouchesNothingButStillEnablesIt)
{
    CCustomODMenu menu;
    menu.CreatePopupMenu();
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 33081, "&Start Acquisition\tF3"));
    ASSERT_TRUE(menu.ModifyODMenuA("&Start Acquisition\tF3", 33081, IDB_START_ACQ));
    // FindMenuItem gives the QAction behind the command, so its signals can be watched.
    QAction* item = FindMenuItem(menu.m_hMenu, 33081, MF_BYCOMMAND);
    ASSERT_NE(item, nullptr);
    const CImageList* images = menu.m_arItems[0]->m_pImages.get();
    // The spy counts every change signal of the action, which any update of its text, icon or
    // state would emit.
    QSignalSpy changed(item, &QAction::changed);

    // Set again as it stands: the same icon list, no change of the item.
    ASSERT_TRUE(menu.ModifyODMenuA("&Start Acquisition\tF3", 33081, IDB_START_ACQ));
    // Both calls repeat what the item shows, with the same text or a null text, so the same image
    // list object stays and the action emits no change.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 33081, IDB_START_ACQ));
    EXPECT_EQ(menu.m_arItems[0]->m_pImages.get(), images);
    EXPECT_EQ(changed.count(), 0);

    // A grayed item is enabled again, as a modification always did.
    EnableMenuItem(menu.m_hMenu, 33081, MF_BYCOMMAND | MF_GRAYED);
    // The plain call grays the action itself.
    ASSERT_FALSE(item->isEnabled());
    // Even a modification that changes nothing enables the item again.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 33081, IDB_START_ACQ));
    EXPECT_TRUE(item->isEnabled());

    // Another icon or text is a change.
    ASSERT_TRUE(menu.ModifyODMenuA("&Stop Acquisition\tF3", 33081, IDB_STOP_ACQ));
    // A new text and a new bitmap are both taken over, and the records stay in step.
    EXPECT_EQ(menu.m_arItems[0]->m_nIconBitmap, IDB_STOP_ACQ);
    EXPECT_EQ(menu.m_arItems[0]->GetText(), "&Stop Acquisition\tF3");
    ExpectRecordsMatchItems(menu);
}

TEST_F(ODMenuTest, InsertByCommandAndFindAcrossPopups)
{
    CCustomODMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(NestedTemplate()));
    CCustomODMenu* file = Popup(menu, 0);
    CCustomODMenu* recent = Popup(*file, 2);

    // Starts at -1 so that the found position and the later reset can be told apart.
    int pos = -1;
    // The search by command goes into nested popups and returns the popup holding the item, with
    // its position: "&One" is at 0, "&Two" at 1.
    EXPECT_EQ(menu.FindMenuOption(102, pos), recent);
    EXPECT_EQ(pos, 1);
    // On a miss the result is null and pos is set back to -1, although the last call left it at 1.
    EXPECT_EQ(menu.FindMenuOption(999, pos), nullptr);
    EXPECT_EQ(pos, -1);
    // By text, the search returns the item's record instead of its popup.
    EXPECT_EQ(menu.FindMenuOption(QStringLiteral("&One")), recent->m_arItems[0].get());

    // Before a command: lands in the popup that holds it.
    EXPECT_TRUE(menu.InsertODMenuA(102, "&Half", MF_STRING, 105, IDB_COPY));
    EXPECT_EQ(recent->GetMenuItemID(1), 105u);
    EXPECT_EQ(recent->m_arItems[1]->m_nIconBitmap, IDB_COPY);
    ExpectRecordsMatchItems(*recent);
    // A command that no popup holds inserts nothing and returns false.
    EXPECT_FALSE(menu.InsertODMenuA(999, "&Lost", MF_STRING, 106, -1));

    // Removing by command drops its record; deleting a popup item releases
    // the popup and its registration.
    EXPECT_TRUE(menu.RemoveMenu(101, MF_BYCOMMAND));
    ExpectRecordsMatchItems(*recent);
    EXPECT_EQ(recent->GetMenuItemCount(), 2);
    // The handle is kept because the Recent object goes with the popup, and recent is not used
    // after this.
    HMENU recentHandle = recent->m_hMenu;
    // Deleting the popup item at position 2 of File destroys Recent: its handle is no longer a
    // menu nor registered, and File no longer lists it.
    EXPECT_TRUE(file->DeleteMenu(2, MF_BYPOSITION));
    EXPECT_FALSE(Registered(recentHandle));
    EXPECT_FALSE(IsMenu(recentHandle));
    EXPECT_TRUE(file->m_arPopups.empty());
    ExpectRecordsMatchItems(*file);

    // An appended popup is registered at once, and its items are found from the root.
    CCustomODMenu* added = file->AppendODPopupMenuA("&More");
    ASSERT_TRUE(added);
    EXPECT_TRUE(Registered(added->m_hMenu));
    EXPECT_TRUE(added->AppendODMenuA("&Deep", MF_STRING, 107, -1));
    EXPECT_EQ(menu.FindMenuOption(107, pos), added);
}

TEST_F(ODMenuTest, RefreshTakesPlainChangesBackKeepingIcons)
{
    // The frame's pattern: a command's text changes with a plain call (or
    // through its update handler), then the popup is refreshed.
    CCustomODMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(MenuPopup(
        "", {MenuPopup("&MCA", {MenuItem(33081, "&Start Acquisition\tF3"), MenuItem(33087, "&Connect\tF2"),
                                MenuSeparator(), MenuItem(33089, "&Delete Data")})})));
    CCustomODMenu* mca = Popup(menu, 0);
    // Connect is given an icon first, so the refresh below must keep it.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 33087, IDB_START_ACQ));
    CCustomODMenuData* connect = mca->m_arItems[1].get();
    CImageList* icon = connect->m_pImages.get();

    // A plain ModifyMenu drops the owner-drawn mark, leaving the record out of step with the item.
    ASSERT_TRUE(ModifyMenu(mca->m_hMenu, 33087, MF_BYCOMMAND | MF_STRING, 33087, "Disconnect\tF2"));
    EXPECT_FALSE(OwnerDrawn(mca->m_hMenu, 1));
    // Update handlers change items the same way.
    CCmdUI cmd;
    // Index 3 is "&Delete Data", after the separator at 2; the update handler grays and renames
    // it, which also drops its owner-drawn mark.
    cmd.m_pMenu = mca->m_hMenu;
    cmd.m_nIndex = 3;
    cmd.m_nID = 33089;
    cmd.Enable(FALSE);
    cmd.SetText("&Delete Data Now");
    EXPECT_FALSE(OwnerDrawn(mca->m_hMenu, 3));
    // And an item added with a plain call.
    ASSERT_TRUE(AppendMenu(mca->m_hMenu, MF_STRING, 33090, "Delete Data and &Reset Time"));

    // RefreshMenu brings the records back in step with the items, and every item is owner drawn
    // again.
    CCustomODMenu::RefreshMenu(mca);
    ExpectRecordsMatchItems(*mca);
    for (int i = 0; i < mca->GetMenuItemCount(); ++i)
        EXPECT_TRUE(OwnerDrawn(mca->m_hMenu, i)) << i;
    // Connect's record object is kept: it takes the new text and keeps its icon list and bitmap.
    EXPECT_EQ(mca->m_arItems[1].get(), connect) << "the record is kept";
    EXPECT_EQ(connect->GetText(), "Disconnect\tF2");
    EXPECT_EQ(connect->m_pImages.get(), icon);
    EXPECT_EQ(connect->m_nIconBitmap, IDB_START_ACQ);
    EXPECT_EQ(mca->m_arItems[3]->GetText(), "&Delete Data Now");
    // The gray state set by the handler survives the refresh.
    EXPECT_TRUE(GetMenuState(mca->m_hMenu, 3, MF_BYPOSITION) & MF_GRAYED) << "the state survives";
    // The item appended by the plain call gets a new record at position 4.
    EXPECT_EQ(mca->m_arItems[4]->GetText(), "Delete Data and &Reset Time");
    EXPECT_EQ(mca->m_arItems[2]->m_nFlags & MF_SEPARATOR, MF_SEPARATOR);

    // A removed item's record goes.
    ASSERT_TRUE(RemoveMenu(mca->m_hMenu, 0, MF_BYPOSITION));
    // After the item at 0 is removed, the records shift with the items: Connect's record moves to
    // position 0 and is not rebuilt.
    CCustomODMenu::RefreshMenu(mca);
    ExpectRecordsMatchItems(*mca);
    EXPECT_EQ(mca->m_arItems[0].get(), connect);
}

TEST_F(ODMenuTest, MnemonicsMapLettersAndNeverMatchAnEmptyMnemonic)
{
    CCustomODMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(MenuPopup(
        "", {MenuPopup("&Keyboard", {MenuItem(33103, "&Print\tCtrl+Shift+P"), MenuItem(33037, "&Copy\tCtrl+Shift+C"),
                                     MenuSeparator(), MenuItem(200, "Delete"), MenuItem(201, "Trailing&")})})));
    CCustomODMenu* popup = Popup(menu, 0);
    // A match is packed as the item position in the low word and MNC_EXECUTE in the high word; 0
    // means no match.
    auto execute = [](int pos) { return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(pos), MNC_EXECUTE)); };
    struct Case {
        UINT key;
        LRESULT expected;
    } cases[] = {
        {3, execute(1)},          // Ctrl+C
        {'c', execute(1)},        // a typed letter
        {'C', execute(1)},        // either case
        {16, execute(0)},         // Ctrl+P
        {'d', execute(3)},        // no '&': the first character
        {'t', 0},                 // '&' at the end: no mnemonic
        {'x', 0},                 // nobody has it
        {'1', 0},                 // not a letter: matches nothing, not even the separator
        {' ', 0},
        {0, 0},
        {27, 0},
    };
    // Each key is looked up as in a popup, with MF_POPUP.
    for (const auto& c : cases)
        EXPECT_EQ(CCustomODMenu::FindMnemonicItem(c.key, MF_POPUP, popup), c.expected) << c.key;
    // Without MF_POPUP, in the unregistered top level, or in a plain CMenu, nothing matches, even
    // where "&Copy" would.
    EXPECT_EQ(CCustomODMenu::FindMnemonicItem(3, 0, popup), 0) << "only for popups";
    EXPECT_EQ(CCustomODMenu::FindMnemonicItem(3, MF_POPUP, &menu), 0) << "the plain top level";
    CMenu plain;
    plain.CreatePopupMenu();
    plain.AppendMenu(MF_STRING, 1, "&Copy");
    EXPECT_EQ(CCustomODMenu::FindMnemonicItem('c', MF_POPUP, &plain), 0);

    // Items changed behind the records' back are synchronised first.
    ASSERT_TRUE(InsertMenu(popup->m_hMenu, 0, MF_BYPOSITION | MF_STRING, 300, "&Zoom"));
    EXPECT_EQ(CCustomODMenu::FindMnemonicItem('z', MF_POPUP, popup), execute(0));
    EXPECT_EQ(CCustomODMenu::FindMnemonicItem('c', MF_POPUP, popup), execute(2));

    // A typed key in the open popup runs the matching item.
    auto* widget = static_cast<ui::MenuWidget*>(popup->m_hMenu);
    widget->popup(QPoint(10, 10));
    QSignalSpy triggered(widget, &QMenu::triggered);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    QApplication::sendEvent(widget, &key);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(CommandIdOf(triggered.at(0).at(0).value<QAction*>()), 33037u);
    widget->hide();
}

TEST_F(ODMenuTest, EnterRunsTheHighlightedItemAndControlKeysStayTheMenus)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        UINT code; // 0: the menu handles the key itself
    } const cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", 0},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 0},
        {Qt::Key_Tab, Qt::NoModifier, "\t", 0},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", 0},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 0},
        {Qt::Key_C, Qt::ControlModifier, "\x03", 3},
        {Qt::Key_M, Qt::ControlModifier, "\r", 13}, // Ctrl+M is a letter, not Enter
        {Qt::Key_C, Qt::NoModifier, "c", 'c'},
    };
    for (const Case& c : cases) {
        // The text is given explicitly, since the key code alone does not supply it.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(ui::MenuWidget::MenuCharCode(&e), c.code) << c.key;
    }

    CCustomODMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(MenuPopup(
        "", {MenuPopup("&Keyboard", {MenuItem(33103, "&Print\tCtrl+Shift+P"), MenuItem(33037, "&Copy\tCtrl+Shift+C")})})));
    auto* widget = static_cast<ui::MenuWidget*>(Popup(menu, 0)->m_hMenu);
    ASSERT_TRUE(CCustomODMenu::IsOwnerDrawMenuHandle(widget));
    widget->popup(QPoint(10, 10));
    QSignalSpy triggered(widget, &QMenu::triggered);
    // For each Enter key the second item is highlighted; the key must trigger it once with 33037,
    // takeFirst empties the spy, and the popup is shown again before the next key.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        widget->setActiveAction(widget->actions().at(1));
        QKeyEvent key(QEvent::KeyPress, enter, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(widget, &key);
        ASSERT_EQ(triggered.count(), 1) << enter;
        EXPECT_EQ(CommandIdOf(triggered.takeFirst().at(0).value<QAction*>()), 33037u);
        widget->popup(QPoint(10, 10));
    }
    widget->hide();
}

TEST_F(ODMenuTest, DestroyLeavesNoHandleOfTheMenuRegistered)
{
    auto menu = std::make_unique<CCustomODMenu>();
    ASSERT_TRUE(menu->LoadMenuIndirect(NestedTemplate()));
    std::vector<HMENU> handles;
    // std::function lets the lambda call itself to walk every nested popup.
    std::function<void(HMENU)> collect = [&](HMENU h) {
        handles.push_back(h);
        for (int i = 0; i < GetMenuItemCount(h); ++i)
            if (HMENU sub = GetSubMenu(h, i))
                collect(sub);
    };
    collect(menu->m_hMenu);
    // Four handles: the root, File, Recent and Edit.
    ASSERT_EQ(handles.size(), 4u);
    // Destroying the root unregisters and destroys all four handles, clears records and popup
    // lists, and nulls the handle.
    EXPECT_TRUE(menu->DestroyMenu());
    for (HMENU h : handles) {
        EXPECT_FALSE(Registered(h));
        EXPECT_FALSE(IsMenu(h));
    }
    EXPECT_TRUE(menu->m_arItems.empty());
    EXPECT_TRUE(menu->m_arPopups.empty());
    EXPECT_EQ(menu->m_hMenu, nullptr);

    // A detached menu keeps its popups working until its object goes.
    ASSERT_TRUE(menu->LoadMenuIndirect(NestedTemplate()));
    // Detach hands back the root handle while the object still holds its popups, so File stays
    // registered until the object is destroyed.
    HMENU detached = menu->Detach();
    HMENU file = GetSubMenu(detached, 0);
    EXPECT_TRUE(Registered(file));
    menu.reset();
    EXPECT_FALSE(Registered(file));
    EXPECT_FALSE(IsMenu(file));
    // Destroying the object takes the popups out of the detached root, leaving it empty.
    EXPECT_EQ(GetMenuItemCount(detached), 0) << "its popups went with their objects";
    // Nothing owns the detached root, so it is destroyed by hand.
    DestroyMenu(detached);
}

TEST_F(ODMenuTest, ToolbarImagesServeMenuIcons)
{
    // The template lists 200, a 0 separator, 201 and 202; separators take no image, so 202 is
    // image 2 (200 is 0, 201 is 1).
    res::RegisterToolbarTemplate(29001, res::ToolbarTemplate{29001, 16, 15, {200, 0, 201, 202}});
    CCustomODMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenuA(MF_STRING, 202, "&Third");
    int index = 7;
    EXPECT_TRUE(menu.GetToolbarImageIndex(202, 29001, index));
    EXPECT_EQ(index, 2);
    index = 7;
    // Button 200 is found, but for image 0 the index is not written and keeps its 7.
    EXPECT_TRUE(menu.GetToolbarImageIndex(200, 29001, index));
    EXPECT_EQ(index, 7) << "image 0 is left to the caller";
    // A command missing from the toolbar, or an unregistered toolbar, gives false.
    EXPECT_FALSE(menu.GetToolbarImageIndex(203, 29001, index));
    EXPECT_FALSE(menu.GetToolbarImageIndex(202, 29002, index));

    CToolBar bar;
    const UINT ids[] = {0, 202};
    bar.LoadBitmap(IDB_PRINT);
    // The 0 entry is a separator with no image, so 202 takes image 0 of IDB_PRINT.
    bar.SetButtons(ids, 2);
    EXPECT_TRUE(menu.AddToolbarIcons(bar, IDB_PRINT));
    EXPECT_EQ(menu.m_arItems[0]->m_nIconBitmap, IDB_PRINT);
    EXPECT_EQ(menu.m_arItems[0]->m_nImage, 0);
    EXPECT_TRUE(OwnerDrawn(menu.m_hMenu, 0));
}

TEST(PlainMenu, AnItemKeepsItsStateAndRadioMarkAcrossAModifyAndFindsItsParts)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 100, QStringLiteral("A")));
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 101, QStringLiteral("B")));
    ASSERT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), QStringLiteral("Sub")));
    ASSERT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, {}));

    // Commands 100 and 101 sit in the submenu, yet the radio check by command reaches them from
    // the parent.
    ASSERT_TRUE(CheckMenuRadioItem(menu, 100, 101, 101, MF_BYCOMMAND));
    EXPECT_TRUE(IsMenuItemRadio(menu, 101, MF_BYCOMMAND));
    EXPECT_NE(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // EnableMenuItem returns 0 for an item that was enabled, and the gray state also reaches the
    // QAction.
    EXPECT_EQ(EnableMenuItem(menu, 100, MF_BYCOMMAND | MF_GRAYED), 0u);
    EXPECT_NE(GetMenuState(menu, 100, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_FALSE(FindMenuItem(menu, 100, MF_BYCOMMAND)->isEnabled());

    // A modify keeps the radio mark the item was given.
    ASSERT_TRUE(ModifyMenu(menu, 101, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 101, QStringLiteral("B2")));
    EXPECT_TRUE(IsMenuItemRadio(menu, 101, MF_BYCOMMAND));
    QString text;
    GetMenuString(menu, 101, text, MF_BYCOMMAND);
    EXPECT_EQ(text, QStringLiteral("B2"));

    // Popup items answer with their popup, separators with no command.
    EXPECT_EQ(GetSubMenu(menu, 0), sub);
    // The separator at position 1 has no command, so its ID is 0.
    EXPECT_EQ(GetMenuItemID(menu, 1), 0u);
    EXPECT_EQ(CommandIdOf(FindMenuItem(sub, 1, MF_BYPOSITION)), 101u);

    ASSERT_TRUE(DeleteMenu(menu, 100, MF_BYCOMMAND));
    // A deleted command has no state and answers 0xFFFFFFFF.
    EXPECT_EQ(GetMenuState(menu, 100, MF_BYCOMMAND), 0xFFFFFFFFu);
    QAction loose;
    // An action outside any menu has an all-zero record and command 0.
    EXPECT_EQ(MenuItemRecordOf(&loose).flags, 0u) << "an action of no menu has no record";
    EXPECT_EQ(CommandIdOf(&loose), 0u);
    DestroyMenu(menu);
}
