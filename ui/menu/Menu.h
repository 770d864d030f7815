#pragma once
// Menus with the desktop's menu semantics over QMenu.
//
// A menu handle (HMENU) is a QMenu. Item i of a menu is the menu's i-th
// QAction; a record beside each action holds the item's MF_ state bits, its
// command id (or for a popup item the popup's handle) and, for an
// owner-drawn item, its owner-draw data. Popup items are the popup's own
// menuAction(). Lookups by command search the submenus, as the desktop does.
// CMenu is the object wrapper; a permanent CMenu is attached to its handle
// and found again with FromHandle.
#include "platform/Messages.h"

#include <QString>

#include <cstdint>

class QAction;
class QMenu;
class QMenuBar;

using HMENU = QMenu*;
// Wide enough for a command id or a menu handle.
using UINT_PTR = std::uint64_t;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_END = 0x0080;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// Answers to a typed menu character.
constexpr UINT MNC_IGNORE = 0;
constexpr UINT MNC_CLOSE = 1;
constexpr UINT MNC_EXECUTE = 2;
constexpr UINT MNC_SELECT = 3;

// Item states seen by drawing.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT kMenuItemIsPopup = 0xFFFFFFFFu;

// The platform calls on handles.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, as the desktop does, every popup below it.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// The command id at pos: 0 for a separator, kMenuItemIsPopup for a popup.
UINT GetMenuItemID(HMENU menu, int pos);
HMENU GetSubMenu(HMENU menu, int pos);
// The item's MF_ state; for a popup item its item count in the high byte.
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text; owner-drawn items and separators have none.
int GetMenuString(HMENU menu, UINT item, QString& text, UINT flags);
// For MF_POPUP the id is the popup's handle; for MF_OWNERDRAW itemData is
// the owner-draw data and text is not used.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData = 0);
BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData = 0);
BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id, const QString& text, ULONG_PTR itemData = 0);
// Takes the item out; a popup survives RemoveMenu and is destroyed by DeleteMenu.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous state (MF_GRAYED/MF_DISABLED, MF_CHECKED), or 0xFFFFFFFF.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT CheckMenuItem(HMENU menu, UINT item, UINT check);
// Checks item and gives it the radio dot, unchecking the other items from
// first to last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT item, UINT flags);
// Gives the item the radio-style checked-state picture (or takes it away).
BOOL SetMenuItemRadio(HMENU menu, UINT item, UINT flags, bool radio);
bool IsMenuItemRadio(HMENU menu, UINT item, UINT flags);
// The owner-draw data of the item, or 0.
ULONG_PTR GetMenuItemData(HMENU menu, UINT item, UINT flags);

// The item's action and the menu that holds it (by command: searched
// depth-first through the submenus).
QAction* FindMenuItem(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr);
// The command id an action of these menus carries (0 for none).
UINT CommandIdOf(const QAction* action);

// What a menu keeps of an item: its MF_ state, id (a popup's handle for a
// popup item), owner-draw data and whether a check shows as a radio mark.
// All zero for an action that is no menu item.
struct MenuItemRecord {
    UINT flags = 0;
    UINT_PTR id = 0;
    ULONG_PTR data = 0;
    bool radio = false;
};
const MenuItemRecord& MenuItemRecordOf(const QAction* action);

// Shows the popup at (x, y) of the screen. Returns the chosen command with
// TPM_RETURNCMD; otherwise posts WM_COMMAND with it to owner and returns
// whether something was chosen.
UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
// Puts the items of a top-level menu into a menu bar.
void FillMenuBar(QMenuBar* bar, HMENU menu);

struct MEASUREITEMSTRUCT {
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    ULONG_PTR itemData = 0;
};

class QPainter;
struct DRAWITEMSTRUCT {
    QPainter* dc = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    UINT itemID = 0;
    UINT itemState = 0;  // ODS_*
    ULONG_PTR itemData = 0;
    HMENU menu = nullptr;
    bool radio = false;  // the item has the radio-style checked picture
};

class CMenu {
public:
    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;

    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    virtual BOOL DestroyMenu();
    // The permanent object attached to a handle, or nullptr.
    static CMenu* FromHandle(HMENU menu);

    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    int GetMenuString(UINT item, QString& text, UINT flags) const
    {
        return ::GetMenuString(m_hMenu, item, text, flags);
    }
    HMENU GetSubMenu(int pos) const { return ::GetSubMenu(m_hMenu, pos); }
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const QString& text = {})
    {
        return ::AppendMenu(m_hMenu, flags, id, text);
    }
    BOOL InsertMenu(UINT item, UINT flags, UINT_PTR id = 0, const QString& text = {})
    {
        return ::InsertMenu(m_hMenu, item, flags, id, text);
    }
    BOOL ModifyMenu(UINT item, UINT flags, UINT_PTR id = 0, const QString& text = {})
    {
        return ::ModifyMenu(m_hMenu, item, flags, id, text);
    }
    virtual BOOL RemoveMenu(UINT item, UINT flags) { return ::RemoveMenu(m_hMenu, item, flags); }
    virtual BOOL DeleteMenu(UINT item, UINT flags) { return ::DeleteMenu(m_hMenu, item, flags); }
    UINT EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
    UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }

    // Owner-drawn items are measured and drawn by the menu object.
    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
};
