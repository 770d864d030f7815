/*
 * Provides the desktop menu calls on top of Qt. A menu handle is a menu widget, and each item is a
 * QAction whose flags, id, owner-draw data and radio mark live in a side table keyed by the
 * action. A set of live menus lets a handle that has travelled as a number (a popup item's id) be
 * checked before it is used. Lookups by command search submenus depth first and report the menu
 * that owns the found item, which the insert, modify and remove calls then act on. CMenu wraps one
 * handle and registers itself as the widget's owner so that FromHandle can map back to it.
 */
#include "ui/menu/Menu.h"

#include "platform/MsgTarget.h"
#include "ui/menu/MenuWidget.h"

#include <QAction>
#include <QMenuBar>

#include <set>
#include <unordered_map>

namespace {

// What a menu keeps of each item beside its action. Not in the action's
// dynamic properties: a property is looked up by name through the whole
// class's property table, and the frame searches the menus at every
// acquisition update.
std::unordered_map<const QAction*, MenuItemRecord>& Records()
{
    // Outlives every action: one destroyed during static destruction still
    // takes its record out.
    static auto* records = new std::unordered_map<const QAction*, MenuItemRecord>;
    return *records;
}

MenuItemRecord& RecordFor(QAction* a)
{
    // try_emplace creates a default record the first time an action is seen. The destroyed
    // connection is made only then, so each action is connected once and its record is erased when
    // the action goes.
    auto [it, added] = Records().try_emplace(a);
    if (added)
        QObject::connect(a, &QObject::destroyed, [a] { Records().erase(a); });
    return it->second;
}


// Handles double as numbers (a popup item's id is its popup's handle), so a
// stale one must be recognised without touching it.
std::set<const QMenu*>& LiveMenus()
{
    static std::set<const QMenu*> live;
    return live;
}

class TrackedMenu : public ui::MenuWidget {
public:
    // The constructor and destructor keep LiveMenus equal to the set of existing tracked menus.
    // Only menus made by CreateMenu or CreatePopupMenu are tracked, so any other QMenu fails
    // IsMenu.
    TrackedMenu() { LiveMenus().insert(this); }
    ~TrackedMenu() override { LiveMenus().erase(this); }
};

UINT StateOf(const QAction* a) { return MenuItemRecordOf(a).flags; }
UINT_PTR IdOf(const QAction* a) { return MenuItemRecordOf(a).id; }
// An item counts as a popup only when it has both the MF_POPUP flag and an attached QMenu.
bool IsPopupItem(const QAction* a) { return (StateOf(a) & MF_POPUP) != 0 && a->menu() != nullptr; }

void ApplyState(QAction* a, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR data)
{
    // MF_BYPOSITION only says how the caller addressed the item, so it is not stored in the item's
    // state.
    const UINT state = flags & ~MF_BYPOSITION;
    MenuItemRecord& r = RecordFor(a);
    r.flags = state;
    r.id = id;
    // Item data is kept only for owner-drawn items; every other item reads back 0.
    r.data = (state & MF_OWNERDRAW) ? data : 0;
    a->setSeparator((state & MF_SEPARATOR) != 0);
    // Owner-drawn and separator items carry no action text, which is why GetMenuString returns an
    // empty string for them.
    a->setText((state & (MF_OWNERDRAW | MF_SEPARATOR)) ? QString() : text);
    a->setEnabled((state & (MF_GRAYED | MF_DISABLED)) == 0);
}

// A new action for an item, or nullptr when a popup handle is not a menu.
QAction* NewItem(HMENU parent, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR data)
{
    QAction* a;
    if (flags & MF_POPUP) {
        auto* sub = reinterpret_cast<HMENU>(id);
        // A popup item reuses the submenu's own menuAction. A dead handle is refused, and so is
        // the parent itself, which would put a menu inside itself.
        if (!IsMenu(sub) || sub == parent)
            return nullptr;
        a = sub->menuAction();
    } else {
        // A plain item's action is parented to its menu, so it is deleted along with the menu
        // unless it is removed first.
        a = new QAction(parent);
    }
    ApplyState(a, flags, id, text, data);
    return a;
}

// Takes an action out of its menu; a plain item's action goes with it.
void DropItem(HMENU menu, QAction* a)
{
    menu->removeAction(a);
    // A popup's action is the submenu's menuAction, so only plain actions are deleted here; what
    // happens to the submenu is left to the caller.
    if (!IsPopupItem(a))
        delete a;
}

} // namespace

const MenuItemRecord& MenuItemRecordOf(const QAction* action)
{
    // An action without a record reads as a zero record: flags 0, id 0, no data.
    static const MenuItemRecord none{};
    const auto it = Records().find(action);
    return it == Records().end() ? none : it->second;
}

HMENU CreateMenu() { return new TrackedMenu; }
HMENU CreatePopupMenu() { return new TrackedMenu; }

BOOL IsMenu(HMENU menu) { return menu && LiveMenus().count(menu) != 0; }

BOOL DestroyMenu(HMENU menu)
{
    if (!IsMenu(menu))
        return FALSE;
    // The submenu handles are collected before the menu is deleted, then each is destroyed
    // recursively. A submenu reached a second time fails the IsMenu check and returns FALSE.
    std::vector<HMENU> subs;
    for (QAction* a : menu->actions())
        if (IsPopupItem(a))
            subs.push_back(a->menu());
    delete menu;
    for (HMENU sub : subs)
        DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) { return IsMenu(menu) ? static_cast<int>(menu->actions().size()) : -1; }

QAction* FindMenuItem(HMENU menu, UINT item, UINT flags, HMENU* owner)
{
    if (!IsMenu(menu))
        return nullptr;
    const auto list = menu->actions();
    // By position, the index counts only this menu's items. By command, each submenu is searched
    // before the items after it, so the first match in depth-first order wins, and owner reports
    // the menu that holds it. A popup item is never matched by its id.
    if (flags & MF_BYPOSITION) {
        if (item >= static_cast<UINT>(list.size()))
            return nullptr;
        if (owner)
            *owner = menu;
        return list[static_cast<int>(item)];
    }
    for (QAction* a : list) {
        if (IsPopupItem(a)) {
            if (QAction* found = FindMenuItem(a->menu(), item, flags, owner))
                return found;
        } else if (!(StateOf(a) & MF_SEPARATOR) && IdOf(a) == item) {
            if (owner)
                *owner = menu;
            return a;
        }
    }
    return nullptr;
}

UINT CommandIdOf(const QAction* action)
{
    if (!action || IsPopupItem(action) || (StateOf(action) & MF_SEPARATOR))
        return 0;
    return static_cast<UINT>(IdOf(action));
}

UINT GetMenuItemID(HMENU menu, int pos)
{
    QAction* a = FindMenuItem(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (!a)
        return kMenuItemIsPopup;
    if (IsPopupItem(a))
        return kMenuItemIsPopup;
    return CommandIdOf(a);
}

HMENU GetSubMenu(HMENU menu, int pos)
{
    QAction* a = FindMenuItem(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    return a && IsPopupItem(a) ? a->menu() : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    QAction* a = FindMenuItem(menu, item, flags);
    if (!a)
        return 0xFFFFFFFFu;
    UINT state = StateOf(a) & ~MF_END;
    // For a popup, the submenu's item count goes in bits 8 and up, only the low byte of the flags
    // is kept, and MF_POPUP is set. For example, a popup with 3 items gives (3 << 8) | MF_POPUP
    // plus the low flags.
    if (IsPopupItem(a))
        return (static_cast<UINT>(a->menu()->actions().size()) << 8) | (state & 0xFF) | MF_POPUP;
    return state;
}

int GetMenuString(HMENU menu, UINT item, QString& text, UINT flags)
{
    text.clear();
    QAction* a = FindMenuItem(menu, item, flags);
    if (!a)
        return 0;
    if (!(StateOf(a) & (MF_OWNERDRAW | MF_SEPARATOR)))
        text = a->text();
    // The result is the length of the copied text in UTF-16 units, and 0 for owner-drawn and
    // separator items.
    return static_cast<int>(text.size());
}

ULONG_PTR GetMenuItemData(HMENU menu, UINT item, UINT flags)
{
    QAction* a = FindMenuItem(menu, item, flags);
    return a ? MenuItemRecordOf(a).data : 0;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData)
{
    if (!IsMenu(menu))
        return FALSE;
    QAction* a = NewItem(menu, flags, id, text, itemData);
    if (!a)
        return FALSE;
    menu->addAction(a);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData)
{
    if (!IsMenu(menu))
        return FALSE;
    HMENU owner = menu;
    QAction* before = nullptr;
    if (flags & MF_BYPOSITION) {
        before = FindMenuItem(menu, item, MF_BYPOSITION); // past the end: append
    } else {
        // By command, the new item goes into the submenu that holds the found item, just before
        // it; an unknown command fails instead of appending.
        before = FindMenuItem(menu, item, MF_BYCOMMAND, &owner);
        if (!before)
            return FALSE;
    }
    QAction* a = NewItem(owner, flags, id, text, itemData);
    if (!a)
        return FALSE;
    owner->insertAction(before, a);
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData)
{
    HMENU owner = nullptr;
    // Only the MF_BYPOSITION bit is passed to the search, so the item's other new flags do not
    // affect the lookup.
    QAction* old = FindMenuItem(menu, item, flags & MF_BYPOSITION, &owner);
    if (!old)
        return FALSE;
    const bool wasPopup = IsPopupItem(old);
    const bool isPopup = (flags & MF_POPUP) != 0;
    // The action is updated in place when the item kind stays the same and, for a popup, the
    // submenu is unchanged. Otherwise a new action is inserted before the old one, the old one is
    // dropped, and a replaced submenu is destroyed.
    if (wasPopup == isPopup && (!isPopup || old->menu() == reinterpret_cast<HMENU>(id))) {
        ApplyState(old, flags, id, text, itemData);
        return TRUE;
    }
    QAction* a = NewItem(owner, flags, id, text, itemData);
    if (!a)
        return FALSE;
    owner->insertAction(old, a);
    HMENU oldSub = wasPopup ? old->menu() : nullptr;
    DropItem(owner, old);
    if (oldSub)
        DestroyMenu(oldSub); // the replaced popup goes, as the desktop does
    return TRUE;
}

namespace {
BOOL TakeItem(HMENU menu, UINT item, UINT flags, bool destroyPopup)
{
    HMENU owner = nullptr;
    QAction* a = FindMenuItem(menu, item, flags & MF_BYPOSITION, &owner);
    if (!a)
        return FALSE;
    HMENU sub = IsPopupItem(a) ? a->menu() : nullptr;
    DropItem(owner, a);
    // RemoveMenu leaves a detached submenu alive for the caller, while DeleteMenu destroys it.
    if (sub && destroyPopup)
        DestroyMenu(sub);
    return TRUE;
}
} // namespace

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) { return TakeItem(menu, item, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return TakeItem(menu, item, flags, true); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    QAction* a = FindMenuItem(menu, item, enable & MF_BYPOSITION);
    if (!a)
        return 0xFFFFFFFFu;
    const UINT state = StateOf(a);
    const UINT mask = MF_GRAYED | MF_DISABLED;
    // Only the grayed and disabled bits are replaced, and their previous values are returned.
    RecordFor(a).flags = (state & ~mask) | (enable & mask);
    a->setEnabled((enable & mask) == 0);
    return state & mask;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    QAction* a = FindMenuItem(menu, item, check & MF_BYPOSITION);
    if (!a)
        return 0xFFFFFFFFu;
    const UINT state = StateOf(a);
    // Only the record's MF_CHECKED bit changes; the action's own checked state is left as it is.
    RecordFor(a).flags = (state & ~MF_CHECKED) | (check & MF_CHECKED);
    return state & MF_CHECKED;
}

BOOL SetMenuItemRadio(HMENU menu, UINT item, UINT flags, bool radio)
{
    QAction* a = FindMenuItem(menu, item, flags & MF_BYPOSITION);
    if (!a)
        return FALSE;
    RecordFor(a).radio = radio;
    return TRUE;
}

bool IsMenuItemRadio(HMENU menu, UINT item, UINT flags)
{
    QAction* a = FindMenuItem(menu, item, flags & MF_BYPOSITION);
    return a && MenuItemRecordOf(a).radio;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT item, UINT flags)
{
    HMENU owner = menu;
    int lo = static_cast<int>(first), hi = static_cast<int>(last), chosen = static_cast<int>(item);
    // By command, first and last are ids searched for in the menu that holds item. A bound whose
    // id is not found there stays at item's position, and with duplicate ids the last match wins.
    if (!(flags & MF_BYPOSITION)) {
        QAction* a = FindMenuItem(menu, item, MF_BYCOMMAND, &owner);
        if (!a)
            return FALSE;
        const auto list = owner->actions();
        lo = hi = chosen = static_cast<int>(list.indexOf(a));
        for (int i = 0; i < list.size(); ++i) {
            if (CommandIdOf(list[i]) == first)
                lo = i;
            if (CommandIdOf(list[i]) == last)
                hi = i;
        }
    }
    // The range must contain the chosen item and end inside the menu. Every item from lo to hi is
    // then unchecked and cleared of its radio mark, except the chosen one.
    if (!IsMenu(owner) || chosen < lo || chosen > hi || hi >= GetMenuItemCount(owner))
        return FALSE;
    for (int i = lo; i <= hi; ++i) {
        CheckMenuItem(owner, static_cast<UINT>(i), MF_BYPOSITION | (i == chosen ? MF_CHECKED : MF_UNCHECKED));
        SetMenuItemRadio(owner, static_cast<UINT>(i), MF_BYPOSITION, i == chosen);
    }
    return TRUE;
}

UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    if (!IsMenu(menu))
        return 0;
    // exec blocks until the menu closes. A cancelled menu returns nullptr, and a popup or
    // separator also gives id 0.
    QAction* chosen = menu->exec(QPoint(x, y));
    const UINT id = CommandIdOf(chosen);
    // With TPM_RETURNCMD the command is returned and not posted. Otherwise it is posted to owner
    // as WM_COMMAND, and the result is 1 when a command was chosen.
    if (flags & TPM_RETURNCMD)
        return id;
    if (id != 0 && owner)
        ::PostMessage(owner, WM_COMMAND, id, 0);
    return id != 0;
}

void FillMenuBar(QMenuBar* bar, HMENU menu)
{
    // The bar shares the menu's existing actions rather than copies, so changes to those items
    // show in the bar; items added to the menu afterwards do not.
    bar->clear();
    if (!IsMenu(menu))
        return;
    for (QAction* a : menu->actions())
        bar->addAction(a);
}

// ---------------------------------------------------------------------------

CMenu::CMenu() = default;

// Destroying a CMenu destroys its attached menu tree; calling Detach beforehand keeps the menu
// alive.
CMenu::~CMenu() { CMenu::DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!IsMenu(menu))
        return nullptr;
    return static_cast<ui::MenuWidget*>(menu)->Owner();
}

BOOL CMenu::Attach(HMENU menu)
{
    // A CMenu holds at most one handle; attaching a second fails rather than replacing the first.
    if (!IsMenu(menu) || m_hMenu)
        return FALSE;
    m_hMenu = menu;
    static_cast<ui::MenuWidget*>(menu)->SetOwner(this);
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    // The widget's owner is cleared only when it is still this object, so a handle reattached
    // elsewhere keeps its new owner.
    if (IsMenu(h) && static_cast<ui::MenuWidget*>(h)->Owner() == this)
        static_cast<ui::MenuWidget*>(h)->SetOwner(nullptr);
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    // Detach runs first, so the widget no longer refers to this object when it is deleted.
    return ::DestroyMenu(Detach());
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT*) {}
void CMenu::DrawItem(DRAWITEMSTRUCT*) {}
